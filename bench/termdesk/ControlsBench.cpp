// Repaint cost of the skinned buttons: a dialog of 50 CCxTextButtons (four JPEG
// state pictures stretched, text in the theme colours) against the same dialog of
// 50 QPushButtons, each frame a full repaint into an offscreen picture (the time per
// iteration is the time per frame). Runs on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include "termdesk/controls/ControlsLibrary.h"
#include "termdesk/controls/CxTextButton.h"

namespace {

constexpr int kButtons = 50;

QApplication* App() {
    static int argc = 1;
    static char name[] = "bench_termdesk_controls";
    static char* argv[] = {name, nullptr};
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// A theme with the button pictures: a light vertical gradient per state.
struct Theme {
    QTemporaryDir dir;
    Theme() {
        QDir(dir.path()).mkpath("Theme/Default");
        const struct {
            const char* name;
            QColor top, bottom;
        } skins[] = {{"btn_bk.jpg", QColor(250, 250, 250), QColor(220, 224, 230)},
                     {"btn_bk_over.jpg", QColor(235, 244, 255), QColor(190, 215, 245)},
                     {"btn_bk_unenable.jpg", QColor(240, 240, 240), QColor(240, 240, 240)}};
        for (const auto& s : skins) {
            QImage image(75, 24, QImage::Format_RGB32);
            QPainter p(&image);
            QLinearGradient g(0, 0, 0, 24);
            g.setColorAt(0, s.top);
            g.setColorAt(1, s.bottom);
            p.fillRect(image.rect(), g);
            p.end();
            image.save(dir.path() + "/Theme/Default/" + s.name, nullptr, 95);
        }
        TD_SetAppFolder((dir.path() + "/").toStdWString().c_str());
    }
};

template <class MakeButton>
std::unique_ptr<QWidget> Dialog(MakeButton make) {
    auto dialog = std::make_unique<QWidget>();
    auto* grid = new QGridLayout(dialog.get());
    for (int i = 0; i < kButtons; ++i) grid->addWidget(make(dialog.get(), i), i / 5, i % 5);
    dialog->resize(5 * 90, 10 * 32);
    dialog->show();
    return dialog;
}

void Repaint(benchmark::State& state, QWidget* dialog) {
    QImage frame(dialog->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        dialog->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
}

void BM_SkinnedButtons(benchmark::State& state) {
    App();
    Theme theme;
    auto dialog = Dialog([](QWidget* parent, int i) {
        auto* b = new CCxTextButton(parent);
        b->SetSkin();
        b->setMinimumSize(75, 24);
        b->SetText(QString("Send %1").arg(i).toStdWString().c_str());
        return b;
    });
    Repaint(state, dialog.get());
}
BENCHMARK(BM_SkinnedButtons)->Unit(benchmark::kMillisecond);

void BM_PlainButtons(benchmark::State& state) {
    App();
    auto dialog = Dialog([](QWidget* parent, int i) {
        auto* b = new QPushButton(QString("Send %1").arg(i), parent);
        b->setMinimumSize(75, 24);
        return b;
    });
    Repaint(state, dialog.get());
}
BENCHMARK(BM_PlainButtons)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
