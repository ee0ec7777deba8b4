// The result list's two heavy paths, each against a baseline in the same run:
//   sorting 100,000 rows of mixed kinds through CXListCtrl::SortColumn (keys made
//   per row, stable sort, rows moved in the model) against std::stable_sort of the
//   same precomputed keys alone;
//   exporting 100,000 rows x 5 columns to .xlsx (CExportDataBase::WriteSpreadsheet)
//   against writing the same cells as CSV. Counters: rows/s and the peak memory the
//   write added (VmHWM after the write less VmRSS before it, the peak reset first).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include <QApplication>
#include <QTemporaryDir>

#include "basekit/foundation/storage/ExportDataBase.h"
#include "termdesk/controls/ListSortKey.h"
#include "termdesk/controls/XListCtrl.h"

namespace {

// Generated cell texts feed two pairs of benchmarks: a list widget's column sort beside a bare
// sort of ready-made keys, and a spreadsheet export beside a CSV writer. Fixed random seeds make
// both sides of the sort pair work on the same rows. The export pair shares one template and one
// table builder, and reads the process's memory figures from /proc around each write, so those
// counters need Linux.
constexpr int kRows = 100000;

QApplication* App() {
    // QApplication keeps references to argc and argv, so they must live as long as it does. The
    // platform variable has to be set before construction, which is when Qt picks its platform.
    static int argc = 1;
    static char name[] = "bench_termdesk_list";
    static char* argv[] = {name, nullptr};
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// Draws one of four kinds with equal odds: empty, a number, a date with time, or text with digits,
// so a column never settles on a single kind.
std::wstring Mixed(std::mt19937& rng) {
    wchar_t buf[48];
    switch (rng() % 4) {
        case 0: return L"";
        case 1: std::swprintf(buf, 48, L"%u.%u", unsigned(rng() % 100000), unsigned(rng() % 100)); break;
        case 2:
            // Days stop at 28 so that every month drawn gives a valid date.
            std::swprintf(buf, 48, L"%02u-%02u-%02u %02u:%02u:%02u", unsigned(rng() % 100), unsigned(rng() % 12 + 1),
                          unsigned(rng() % 28 + 1), unsigned(rng() % 24), unsigned(rng() % 60), unsigned(rng() % 60));
            break;
        default: std::swprintf(buf, 48, L"粤B%05u 终端%u", unsigned(rng() % 100000), unsigned(rng() % 9)); break;
    }
    return buf;
}

// The key must include the colon. For "VmRSS:   51200 kB" atol skips the blanks, stops at the unit
// and gives 51200; a key that is not found gives 0.
long ProcKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
    return 0;
}

// Writing 5 sets the peak (VmHWM) back to the current resident size. The temporary stream is
// closed at the end of the statement, so the reset is done before the caller reads anything.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_ListSortColumn(benchmark::State& state) {
    App();
    CXListCtrl list;
    list.InsertColumnEx(0, L"a", 0, 100);
    list.InsertColumnEx(1, L"b", 0, 100);
    std::mt19937 rng(5);
    for (int r = 0; r < kRows; ++r) {
        // Column 0 is drawn before column 1 for each row; the baseline draws in the same order
        // from the same seed, so its keys match these cells.
        list.InsertItem(r, Mixed(rng));
        list.SetItemText(r, 1, Mixed(rng));
    }
    int column = 0;
    for (auto _ : state) {
        list.SortColumn(column, 1);  // alternate columns, so no sort starts from its own order
        column ^= 1;
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_StableSortOfKeys(benchmark::State& state) {
    std::mt19937 rng(5);
    std::vector<std::wstring> a, b;
    for (int r = 0; r < kRows; ++r) {
        a.push_back(Mixed(rng));
        b.push_back(Mixed(rng));
    }
    // Keys are made once, outside the timed loop, whereas SortColumn makes its own on each call.
    const std::vector<ListSortKey> keys[2] = {MakeListSortKeys(a), MakeListSortKeys(b)};
    int column = 0;
    for (auto _ : state) {
        // The keys are const and only an order is returned, so each pass starts from the unsorted
        // input, unlike the list, whose rows stay where the last sort put them.
        benchmark::DoNotOptimize(StableOrderByKeys(keys[column], true));
        column ^= 1;
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

ExportTable Table() {
    ExportTable t;
    t.header = {L"车牌", L"终端号", L"结果", L"时间", L"备注"};
    std::mt19937 rng(9);
    for (int r = 0; r < kRows; ++r)
        t.rows.push_back({L"粤B" + std::to_wstring(10000 + r), std::to_wstring(13800000000LL + r), L"Online",
                          L"24-01-05 10:00:" + std::to_wstring(r % 60), Mixed(rng)});
    return t;
}

struct Writer : CExportDataBase {
    std::wstring GetExcelLang(enumExcelLangusge) override { return {}; }
};

// Every cell is converted to UTF-8 and quoted, with inner quotes doubled: a"b becomes "a""b". Rows
// end in CR LF.
void WriteCsv(const std::string& path, const ExportTable& t) {
    std::ofstream out(path, std::ios::binary);
    const auto cell = [&](const std::wstring& w) {
        const QByteArray u = QString::fromStdWString(w).toUtf8();
        out << '"';
        for (char c : u) {
            if (c == '"') out << '"';
            out << c;
        }
        out << '"';
    };
    // The conditional puts a comma before every cell but the first, and the comma operator then
    // writes the cell after it.
    for (size_t c = 0; c < t.header.size(); ++c) (c ? out << ',' : out), cell(t.header[c]);
    out << "\r\n";
    for (const auto& row : t.rows) {
        for (size_t c = 0; c < row.size(); ++c) (c ? out << ',' : out), cell(row[c]);
        out << "\r\n";
    }
}

template <bool kXlsx>
void BM_Export(benchmark::State& state) {
    const ExportTable table = Table();
    QTemporaryDir dir;
    const std::string path = (dir.path() + (kXlsx ? "/out.xlsx" : "/out.csv")).toStdString();
    Writer writer;
    long peak = 0;
    for (auto _ : state) {
        // The reset must come before both readings, or a higher peak from an earlier pass or
        // benchmark would be charged to this write.
        ResetPeak();
        const long before = ProcKb("VmRSS:");
        if (kXlsx) {
            if (writer.WriteSpreadsheet(QString::fromStdString(path).toStdWString(), L"操作结果", table) != kExportOk)
                state.SkipWithError("export failed");
        } else {
            WriteCsv(path, table);
        }
        // Keeps the largest growth over all passes: 60,000 kB resident before and a peak of 95,000
        // kB count as 35,000.
        peak = std::max(peak, ProcKb("VmHWM:") - before);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["rows/s"] = benchmark::Counter(double(state.iterations()) * kRows, benchmark::Counter::kIsRate);
    state.counters["peak_kB"] = double(peak);
}

}  // namespace

BENCHMARK(BM_ListSortColumn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortOfKeys)->Unit(benchmark::kMillisecond);
// The explicit names keep the template arguments out of the report.
BENCHMARK(BM_Export<true>)->Name("BM_ExportXlsx")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export<false>)->Name("BM_ExportCsv")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
