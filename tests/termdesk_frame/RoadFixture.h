// Shared fixture of the command-road tests: the platform simulator on
// 127.0.0.1, the real hubwire logged in to it, the scaled test clock, a test
// dialog whose targets are a list, a result sink that keeps its rows, and a
// command port that forwards to hubwire while counting what the dialog calls.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hubwire/client/HubwireApi.h"
#include "platform/core/Tick.h"
#include "sim/platform/PlatformServer.h"
#include "termdesk/frame/BaseDlg.h"

namespace roadtest {

// The test clock runs this many times faster than real time. ThreadSanitizer
// makes every HTTP exchange several times slower, and at 20x that slowness
// would count as seconds of pacing time, so its build runs the clock slower.
#if defined(__SANITIZE_THREAD__)
constexpr double kScale = 4.0;
#else
constexpr double kScale = 20.0;
#endif

// Pumps the UI thread's events until cond holds or realMs pass.
inline bool PumpUntil(const std::function<bool()>& cond, int realMs = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
// Pumps for `ticks` of the scaled clock.
inline void PumpTicks(uint32_t ticks) {
    uint32_t start = platform::GetTickCount();
    PumpUntil([&] { return platform::GetTickCount() - start >= ticks; }, 30000);
}

class RowSink : public CResultRowSink {
public:
    void SetColumns(const std::vector<ResultColumn>& c, int data, int state) override {
        columns = c;
        dataColumn = data;
        stateColumn = state;
    }
    int RowCount() const override { return int(rows.size()); }
    void InsertTopRow(const std::vector<std::wstring>& texts) override { rows.insert(rows.begin(), texts); }

    std::vector<ResultColumn> columns;
    int dataColumn = -1;
    int stateColumn = -1;
    std::vector<std::vector<std::wstring>> rows;  // top first
};

// Forwards to hubwire and counts per handle (UI thread and workers).
struct PortCounts {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> opened;  // (DevIDNO, body) in open order
    std::map<CIHttpCmd*, int> stops, closes;
    std::atomic<int> live{0};
};
inline PortCounts& Counts() {
    static PortCounts counts;
    return counts;
}
inline void InstallCountingPort() {
    CommandPort port;
    port.open = [](CIHttpCmd** h, const char* dev, const char* query, const char* body) {
        int r = HUBWIRE_MNOpenNormalCmd(h, dev, query, body);
        std::lock_guard<std::mutex> l(Counts().mutex);
        Counts().opened.emplace_back(dev, body);
        if (r == 0 && *h) ++Counts().live;
        return r;
    };
    port.stop = [](CIHttpCmd* h) {
        {
            std::lock_guard<std::mutex> l(Counts().mutex);
            ++Counts().stops[h];
        }
        return HUBWIRE_MNStopNormalCmd(h);
    };
    port.close = [](CIHttpCmd* h) {
        {
            std::lock_guard<std::mutex> l(Counts().mutex);
            ++Counts().closes[h];
        }
        --Counts().live;
        return HUBWIRE_MNCloseNormalCmd(h);
    };
    SetCommandPort(port);
}
inline void ResetCounts() {
    std::lock_guard<std::mutex> l(Counts().mutex);
    Counts().opened.clear();
    Counts().stops.clear();
    Counts().closes.clear();
    Counts().live = 0;
}

// A command dialog whose targets are a list; it records what the base calls.
class ListDlg : public CBaseDlg {
public:
    ListDlg() : CBaseDlg(9000) { CreateDialog(); }
    void SetPerPacket(int count) {
        m_bPerPacket = true;
        m_nPacketCount = count;
    }
    void SetExpectAnswer(bool on) { m_bExpectAnswer = on; }

    void EnableControls(bool enable) override {
        if (enable) {
            ++enables;
            enableTick = platform::GetTickCount();
        } else {
            ++disables;
        }
    }
    Json::Value BuildParam() override {
        Json::Value v;
        if (m_bPerPacket) v["Packet"] = m_nPacketIndex;
        else v["Text"] = "x";
        return v;
    }
    void CollectTargets(std::vector<std::string>* out) override { *out = targets; }
    void OnReplyPacket(const CommandContext* c) override {
        replies.push_back(*c);
        replyTexts.push_back(ReplyText());
        lastReplyTick = platform::GetTickCount();
    }
    void OnDeviceAnswer(const CommandContext* c) override { answers.push_back(*c); }
    void UpdateSendProgress() override { progress.push_back(OutstandingCount()); }

    std::vector<std::string> targets;
    std::vector<CommandContext> replies, answers;
    std::vector<std::string> replyTexts;  // ReplyText() in each OnReplyPacket
    std::vector<int> progress;
    int enables = 0, disables = 0;
    uint32_t enableTick = 0, lastReplyTick = 0;
};

inline void OnLoginMsg(int message, void* user) {
    if (message == 0) static_cast<std::atomic<int>*>(user)->fetch_add(1);
}

class Road : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testclock::SetScale(kScale);
        ASSERT_TRUE(sim.Start());
        HUBWIRE_Initialize(0);
        HUBWIRE_RegLoginMsg(&loggedIn, &OnLoginMsg);
        ASSERT_EQ(HUBWIRE_LoginDirSvr("127.0.0.1", sim.Port(), "co", "user", "password", 0), 0);
        ASSERT_TRUE(PumpUntil([&] { return loggedIn.load() > 0; }, 5000));
        InstallCountingPort();
        ResetCounts();
    }
    void TearDown() override {
        sim.SetHttpHold(false);
        HUBWIRE_UnInitialize();
        sim.Stop();
        SetCommandPort(CommandPort{});
        platform::testclock::Reset();
    }
    std::vector<fleetsim::Received> Requests() { return sim.Log().Select(fleetsim::Is(fleetsim::Transport::Http)); }

    fleetsim::PlatformServer sim;
    std::atomic<int> loggedIn{0};
};

}  // namespace roadtest
