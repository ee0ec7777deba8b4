// Commands to 1,000 targets against a simulator that answers at once: the
// command road (CBaseDlg: paced passes, the hand-over to the UI thread, one
// row per reply) against the same requests sent by a plain loop of hubwire's
// normal commands that keeps at most 100 outstanding, with no pacing and no UI.
// Each iteration is one whole run; "per_second" is commands per second and the
// iteration time is the time to the last row (the last callback for the loop).
// The road runs on the real clock (its passes are 500 ms apart) and, as
// BM_CommandRoadScaled, with the clock 50 times faster, which leaves the cost
// of the road itself.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hubwire/client/HubwireApi.h"
#include "platform/core/Tick.h"
#include "sim/platform/PlatformServer.h"
#include "termdesk/frame/BaseDlg.h"

namespace {

constexpr int kTargets = 1000;

QApplication* App() {
    static int argc = 1;
    static char name[] = "bench_termdesk_road";
    static char* argv[] = {name, nullptr};
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

std::atomic<int> g_loggedIn{0};
void OnLogin(int message, void*) {
    if (message == 0) ++g_loggedIn;
}

// One simulator and one login for the whole program.
fleetsim::PlatformServer& Server() {
    static fleetsim::PlatformServer* server = [] {
        auto* s = new fleetsim::PlatformServer();
        s->Start();
        HUBWIRE_Initialize(0);
        HUBWIRE_RegLoginMsg(nullptr, &OnLogin);
        HUBWIRE_LoginDirSvr("127.0.0.1", s->Port(), "co", "user", "password", 0);
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!g_loggedIn && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return s;
    }();
    return *server;
}

std::vector<std::string> Targets() {
    std::vector<std::string> t;
    for (int i = 0; i < kTargets; ++i) t.push_back("B" + std::to_string(i));
    return t;
}

class RowCounter : public CResultRowSink {
public:
    void SetColumns(const std::vector<ResultColumn>&, int, int) override {}
    int RowCount() const override { return rows; }
    void InsertTopRow(const std::vector<std::wstring>&) override { ++rows; }
    int rows = 0;
};

class BenchDlg : public CBaseDlg {
public:
    BenchDlg() : CBaseDlg(9001) { CreateDialog(); }
    void EnableControls(bool enable) override { done = enable; }
    Json::Value BuildParam() override {
        Json::Value v;
        v["Text"] = "x";
        return v;
    }
    void CollectTargets(std::vector<std::string>* out) override { *out = Targets(); }
    bool done = false;
};

void RunRoad(benchmark::State& state, double scale) {
    App();
    Server();
    platform::testclock::SetScale(scale);
    for (auto _ : state) {
        RowCounter rows;
        BenchDlg dlg;
        dlg.AttachTreeAndList(nullptr, &rows);
        dlg.SendCommand(0x8300);
        while (rows.rows < kTargets) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (rows.rows != kTargets) state.SkipWithError("rows missing");
    }
    platform::testclock::Reset();
    state.counters["per_second"] = benchmark::Counter(double(kTargets) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

void BM_CommandRoad(benchmark::State& state) { RunRoad(state, 1.0); }
void BM_CommandRoadScaled(benchmark::State& state) { RunRoad(state, 50.0); }

struct LoopState {
    std::mutex mutex;
    std::condition_variable cond;
    int outstanding = 0;
    int done = 0;
};
void OnLoopReply(int, const char*, void* user) {
    auto* s = static_cast<LoopState*>(user);
    std::lock_guard<std::mutex> l(s->mutex);
    --s->outstanding;
    ++s->done;
    s->cond.notify_all();
}

void BM_PlainLoop(benchmark::State& state) {
    Server();
    std::vector<std::string> targets = Targets();
    for (auto _ : state) {
        LoopState s;
        std::vector<CIHttpCmd*> handles;
        handles.reserve(kTargets);
        for (const auto& dev : targets) {
            {
                std::unique_lock<std::mutex> l(s.mutex);
                s.cond.wait(l, [&] { return s.outstanding < 100; });
                ++s.outstanding;
            }
            std::string head = "{\"Command\":33536,\"DevIDNO\":\"" + dev + "\",\"Session\":\"S-1\"}\n";
            CIHttpCmd* h = nullptr;
            HUBWIRE_MNOpenNormalCmd(&h, dev.c_str(), head.c_str(), "{\"Text\":\"x\"}\n");
            HUBWIRE_MNSetNormalCmdCB(h, &s, &OnLoopReply);
            HUBWIRE_MNStartNormalCmd(h);
            handles.push_back(h);
        }
        {
            std::unique_lock<std::mutex> l(s.mutex);
            s.cond.wait(l, [&] { return s.done == kTargets; });
        }
        for (CIHttpCmd* h : handles) HUBWIRE_MNCloseNormalCmd(h);
    }
    state.counters["per_second"] = benchmark::Counter(double(kTargets) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CommandRoad)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CommandRoadScaled)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
