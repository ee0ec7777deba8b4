// The host's window under load: 1,000 simulated vehicles reporting every
// second and four live panes of the simulator's 25 pictures a second, on the
// offscreen platform, for FLEET_HOST_WINDOW_BENCH_SECONDS (default 10) after
// a warm-up of 3 s. Counters: the UI thread's CPU time per second of the
// run (ui_ms_per_s: taking in the records, the model, the tree's icons, the
// alarm list, the panes' paints), the pictures each pane drew per second
// (shown_fps_per_pane) and that rate against the source's 25 a second
// (shown_ratio), and the records the window took per second.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <QApplication>
#include <QEventLoop>

#include "basekit/model/VehicleBaseMgr.h"
#include "host/HostApp.h"
#include "host/gui/MainWindow.h"
#include "host/gui/VideoArea.h"
#include "host/gui/VideoPane.h"

namespace {

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

void Pump(int realMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void BM_WindowThousandVehiclesFourPanes(benchmark::State& state) {
    const char* env = std::getenv("FLEET_HOST_WINDOW_BENCH_SECONDS");
    const int seconds = env && std::atoi(env) > 0 ? std::atoi(env) : 10;
    for (auto _ : state) {
        fleethost::Options o;
        o.vehicles = 1000;
        o.periodMs = 1000;
        o.quiet = true;
        o.password = "bench-secret";
        o.videoSeconds = seconds + 30;
        fleethost::MainWindow window;
        o.view = &window;
        double uiMs = 0, shown = 0, records = 0;
        window.onStarted = [&](fleethost::MainWindow& w) {
            for (int i = 1; i <= 4; ++i) {
                const std::string plate = "FV-0000" + std::to_string(i);
                w.OpenChannel(CVehicleBaseMgr::GetInstance()->FindVehicleByIDNO(plate.c_str()).GetID(), 0);
            }
            Pump(3000);
            uint64_t shown0 = 0;
            for (int i = 0; i < 4; ++i) shown0 += w.Video()->Pane(i)->PicturesShown();
            const uint64_t records0 = w.Counts().records;
            const double cpu0 = ThreadCpuMs();
            Pump(seconds * 1000);
            uiMs = (ThreadCpuMs() - cpu0) / seconds;
            uint64_t shown1 = 0;
            for (int i = 0; i < 4; ++i) shown1 += w.Video()->Pane(i)->PicturesShown();
            shown = double(shown1 - shown0) / 4.0 / seconds;
            records = double(w.Counts().records - records0) / seconds;
            w.close();
        };
        fleethost::Summary s;
        std::FILE* sink = std::fopen("/dev/null", "w");
        const int rc = fleethost::Run(o, sink, &s);
        if (sink) std::fclose(sink);
        if (rc != 0) {
            state.SkipWithError(s.error.c_str());
            return;
        }
        state.counters["ui_ms_per_s"] = uiMs;
        state.counters["shown_fps_per_pane"] = shown;
        state.counters["shown_ratio"] = shown / 25.0;
        state.counters["records_per_s"] = records;
    }
}
BENCHMARK(BM_WindowThousandVehiclesFourPanes)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
