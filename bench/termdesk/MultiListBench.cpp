// The multi-column list with 10,000 rows x 8 columns against a plain QTableWidget
// holding the same texts, both 800 x 600 on the offscreen platform:
//   Fill    a new list filled row by row (InsertItem, then SetItemText for the
//           other columns; the QTableWidget: setRowCount, then setItem per cell),
//           first while the list is hidden, as a dialog fills before it shows, and
//           again while it is shown;
//   Scroll  one page down (wrapping at the end) and the repaint of the viewport into
//           a picture: the time per iteration is the time per page.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTableWidget>

#include "termdesk/controls/MultiListCtrl.h"

namespace {

constexpr int kRows = 10000;
constexpr int kColumns = 8;

QApplication* App() {
    static int argc = 1;
    static char name[] = "bench_termdesk_multilist";
    static char* argv[] = {name, nullptr};
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// The texts of both lists, made once: a parameter name, then numbers and words.
const std::vector<std::vector<std::wstring>>& Texts() {
    static const auto texts = [] {
        std::vector<std::vector<std::wstring>> rows(kRows);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                rows[static_cast<size_t>(r)].push_back(c == 0 ? L"Parameter " + std::to_wstring(r)
                                                              : std::to_wstring(r * 31 + c * 7) + L" units");
        return rows;
    }();
    return texts;
}

std::unique_ptr<CMultiListCtrl> MultiList(bool shown) {
    auto list = std::make_unique<CMultiListCtrl>();
    list->resize(800, 600);
    for (int c = 0; c < kColumns; ++c) list->InsertColumn(c, L"Column " + std::to_wstring(c), 0, 95);
    if (shown) list->show();
    return list;
}

void FillMultiList(CMultiListCtrl* list) {
    const auto& texts = Texts();
    for (int r = 0; r < kRows; ++r) {
        const auto& row = texts[static_cast<size_t>(r)];
        list->InsertItem(r, row[0]);
        for (int c = 1; c < kColumns; ++c) list->SetItemText(r, c, row[static_cast<size_t>(c)]);
    }
}

std::unique_ptr<QTableWidget> Table(bool shown) {
    auto table = std::make_unique<QTableWidget>(0, kColumns);
    table->resize(800, 600);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(18);
    for (int c = 0; c < kColumns; ++c) table->setColumnWidth(c, 95);
    if (shown) table->show();
    return table;
}

void FillTable(QTableWidget* table) {
    const auto& texts = Texts();
    table->setRowCount(kRows);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            table->setItem(r, c, new QTableWidgetItem(QString::fromStdWString(texts[static_cast<size_t>(r)][static_cast<size_t>(c)])));
}

template <class Make, class Filler>
void Fill(benchmark::State& state, Make make, Filler fill) {
    App();
    Texts();
    const bool shown = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto list = make(shown);
        state.ResumeTiming();
        fill(list.get());
        QCoreApplication::processEvents();
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_FillMultiList(benchmark::State& state) {
    Fill(state, MultiList, [](CMultiListCtrl* l) { FillMultiList(l); });
}
BENCHMARK(BM_FillMultiList)->Arg(0)->Arg(1)->ArgName("shown")->Unit(benchmark::kMillisecond);

void BM_FillTableWidget(benchmark::State& state) {
    Fill(state, Table, [](QTableWidget* t) { FillTable(t); });
}
BENCHMARK(BM_FillTableWidget)->Arg(0)->Arg(1)->ArgName("shown")->Unit(benchmark::kMillisecond);

void ScrollPages(benchmark::State& state, QAbstractItemView* view) {
    view->show();
    QCoreApplication::processEvents();
    QScrollBar* bar = view->verticalScrollBar();
    QImage frame(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        view->viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
}

void BM_ScrollMultiList(benchmark::State& state) {
    App();
    auto list = MultiList(false);
    FillMultiList(list.get());
    ScrollPages(state, list.get());
}
BENCHMARK(BM_ScrollMultiList)->Unit(benchmark::kMillisecond);

void BM_ScrollTableWidget(benchmark::State& state) {
    App();
    auto table = Table(false);
    FillTable(table.get());
    ScrollPages(state, table.get());
}
BENCHMARK(BM_ScrollTableWidget)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
