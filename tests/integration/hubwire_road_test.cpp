// The server client's road end to end through the real libraries (hubwire,
// relaywire, streamio) against the platform simulator: in-process, in hostile
// mode, and as the fleetsim program.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "hubwire/client/HubwireApi.h"
#include "FleetsimProcess.h"
#include "platform/core/Tick.h"
#include "sim/platform/FleetFeed.h"
#include "sim/platform/PlatformServer.h"

// RunRoad takes one Host through login, subscriptions, commands and a status poll, and three tests
// call it under different conditions. The library's callbacks reach the Host through their user
// pointer and store what arrives under its mutex, while RunRoad polls the same fields under that
// lock. Two tests pass a simulator, which RunRoad feeds itself; the third passes null and relies
// on the separate program for records. Each test scales the clock before calling RunRoad and
// resets it at the end.
extern char** environ;

namespace {
using fleetsim::Is;
using fleetsim::Transport;

// The mutex guards all the other fields. A Host is registered by address, so it has to outlive the
// session; the tests own it and RunRoad shuts the library down before it returns.
struct Host {
    std::mutex mutex;
    std::vector<int> loginMsgs;
    std::set<std::string> running;
    int alarms = 0;
    int statusRecords = 0;
    std::vector<int> normal;
    std::vector<uint32_t> mng;
};

void OnLogin(int m, void* u) {
    auto* h = static_cast<Host*>(u);
    std::lock_guard<std::mutex> l(h->mutex);
    h->loginMsgs.push_back(m);
}
void OnRunning(const _GPSVehicleState* r, void* u) {
    auto* h = static_cast<Host*>(u);
    std::lock_guard<std::mutex> l(h->mutex);
    // Reads the start of the record as a zero-terminated string. Being a set, it grows only with a
    // new string, so its size can be compared with the number of vehicles however often each one
    // reports.
    h->running.insert(reinterpret_cast<const char*>(r));
}
void OnAlarm(const _GPSVehicleAlarm*, int, void* u) {
    auto* h = static_cast<Host*>(u);
    std::lock_guard<std::mutex> l(h->mutex);
    h->alarms++;
}
void OnStatus(const _GPSVehicleState*, const void*, int count, void* u) {
    auto* h = static_cast<Host*>(u);
    std::lock_guard<std::mutex> l(h->mutex);
    // Adds up the counts, so a status reply may arrive over several calls.
    h->statusRecords += count;
}
void OnNormal(int m, const char*, void* u) {
    auto* h = static_cast<Host*>(u);
    std::lock_guard<std::mutex> l(h->mutex);
    h->normal.push_back(m);
}
void OnMng(_tagMngCmdMsg* m, void* u) {
    auto* h = static_cast<Host*>(u);
    {
        std::lock_guard<std::mutex> l(h->mutex);
        // The code is copied out before the message is released below, since the message must not
        // be read after that.
        h->mng.push_back(m->nMsgCode);
    }
    // This handler releases each message it is given, after its own lock is dropped so the library
    // is not called with the mutex held.
    HUBWIRE_MCReleaseMsg(m);
}

template <typename F>
bool WaitUntil(F done, int realMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (!done()) {
        // The condition is tested before the deadline in each round, so one that comes true during
        // the last sleep still counts.
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The host's main road: login, subscriptions, a command of each kind, a
// status poll; returns when every result is in.
void RunRoad(const std::string& address, uint16_t port, Host& host, fleetsim::PlatformServer* sim, int vehicles,
             int statusWanted) {
    HUBWIRE_Initialize(0);
    HUBWIRE_RegLoginMsg(&host, &OnLogin);
    // A failed ASSERT here or below returns from RunRoad only; the calling test goes on with its
    // own checks and clean-up.
    ASSERT_EQ(HUBWIRE_LoginDirSvr(address.c_str(), port, "co", "user", "Hw-pass-Q7v2x", 1), 0);
    ASSERT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> l(host.mutex); return !host.loginMsgs.empty(); }, 5000));
    ASSERT_EQ(host.loginMsgs[0], 0);
    ASSERT_EQ(HUBWIRE_MCStartWork(), 0);

    CIVRVehiRun* run = nullptr;
    CIVAVehiAlarm* alarm = nullptr;
    CIVSVehiStatus* status = nullptr;
    HUBWIRE_VROpenVehiRun(&run);
    HUBWIRE_VAOpenVehiAlarm(&alarm);
    HUBWIRE_VSOpenVehiStatus(&status);
    ASSERT_TRUE(run && alarm && status);
    HUBWIRE_VRSetRunningCB(run, &host, &OnRunning);
    HUBWIRE_VASetAlarmInfoCB(alarm, &host, &OnAlarm);
    HUBWIRE_VSSetStatusCB(status, &host, &OnStatus);
    // One flat array with 32 bytes per vehicle, so vehicle 2 starts at byte 64. The zero fill ends
    // each number, which therefore has to be shorter than 32 characters.
    std::vector<char> numbers(32 * size_t(vehicles), 0);
    for (int i = 0; i < vehicles; ++i) {
        std::string idno = fleetsim::FleetFeed::DeviceNumber(i);
        HUBWIRE_VRAddDevice(run, i, idno.c_str());
        std::memcpy(&numbers[32 * size_t(i)], idno.c_str(), idno.size());
    }
    HUBWIRE_VASetAlarmDevice(alarm, numbers.data(), vehicles);
    HUBWIRE_VSSetStatusDevice(status, numbers.data(), vehicles);
    ASSERT_EQ(HUBWIRE_VRStartVRChan(run), 0);
    ASSERT_EQ(HUBWIRE_VAStartVAChan(alarm), 0);
    ASSERT_EQ(HUBWIRE_VSStartVSChan(status), 0);

    CIHttpCmd* cmd = nullptr;
    ASSERT_EQ(HUBWIRE_MNOpenNormalCmd(&cmd, "SIM00000", "{\"Command\":1}\n", "{\"Text\":\"hi\"}\n"), 0);
    HUBWIRE_MNSetNormalCmdCB(cmd, &host, &OnNormal);
    HUBWIRE_MNStartNormalCmd(cmd);
    // All 20 texts are sent without waiting for results, so many can be outstanding together.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(HUBWIRE_MCSendText("SIM00000", "hello", &host, &OnMng), 0);

    if (sim) {
        fleetsim::FleetFeed feed(*sim, vehicles);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Keeps feeding until each vehicle has been seen and at least one alarm has arrived, or 5
        // real seconds have passed. Running out of time is not a failure here; the waits below
        // decide.
        while (std::chrono::steady_clock::now() < until) {
            feed.Tick();
            sim->PushRecord(3, fleetsim::FleetFeed::AlarmItem(0, 2));
            // Taken after the pushes and freed at the end of each round, so the callbacks can get
            // the mutex while the feed runs.
            std::lock_guard<std::mutex> l(host.mutex);
            if (int(host.running.size()) == vehicles && host.alarms > 0) break;
        }
    }
    EXPECT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> l(host.mutex); return int(host.running.size()) == vehicles; }, 8000));
    // Compares for equality, so a result delivered twice can fail the test just as a lost one
    // does.
    EXPECT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> l(host.mutex); return host.mng.size() == 20 && host.normal.size() == 1; }, 8000));
    // This limit is given in ticks and converted to real time, so it depends on the scale set by
    // the test.
    EXPECT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> l(host.mutex); return host.statusRecords >= statusWanted; },
                          int(platform::TicksToRealMs(320000))));

    // Handles are closed before the library is shut down, the subscriptions in the reverse of the
    // order they were opened.
    HUBWIRE_MNCloseNormalCmd(cmd);
    HUBWIRE_VSCloseVehiStatus(status);
    HUBWIRE_VACloseVehiAlarm(alarm);
    HUBWIRE_VRCloseVehiRun(run);
    HUBWIRE_MCStopWork();
    EXPECT_EQ(HUBWIRE_UnInitialize(), 0);
    std::lock_guard<std::mutex> l(host.mutex);
    EXPECT_EQ(host.normal[0], 0);
    for (uint32_t code : host.mng) EXPECT_EQ(code, 0u);
}
}  // namespace

TEST(HubwireRoad, InProcessSimulator) {
    platform::testclock::SetScale(100);
    fleetsim::PlatformServer sim;
    ASSERT_TRUE(sim.Start());
    Host host;
    RunRoad("127.0.0.1", sim.Port(), host, &sim, 25, 25);
    EXPECT_GE(host.alarms, 1);
    // The log-out, twice: the datagrams are sent when HUBWIRE_UnInitialize
    // returns, but the simulator logs them when its own thread reads them.
    EXPECT_TRUE(WaitUntil([&] { return sim.Log().Count(Is(Transport::Udp, 1, 3)) >= 2; }, 3000));
    // The wait accepts two or more; this also fails if a third has been logged.
    EXPECT_EQ(sim.Log().Count(Is(Transport::Udp, 1, 3)), 2u);
    sim.Stop();
    platform::testclock::Reset();
}

TEST(HubwireRoad, HostileSimulatorLosesNoResult) {
    platform::testclock::SetScale(100);
    fleetsim::PlatformServer sim;
    ASSERT_TRUE(sim.Start());
    sim.CorruptReplies(1, 1, fleetsim::Corruption::Spoof, 5);
    sim.CorruptReplies(2, 5, fleetsim::Corruption::Spoof, 5);
    // Oversized, truncated and mis-sized replies to the commands, in turn.
    std::atomic<int> n{0};
    sim.SetUdpHandler(2, 5, [&](const fleetsim::Received& r) {
        // The bad reply goes out ahead of a good one built from the same sequence number, so each
        // command can still get its result if the client survives the first.
        fleetsim::Bytes good = fleetsim::MakeMessage(2, 6, r.head.sequence, 0, "S-1", nullptr, 0);
        fleetsim::Bytes bad = good;
        switch (n++ % 3) {
        // The first reply is padded to 4000 bytes with the value at byte 8 set to match, the
        // second is cut to 30 bytes with that value left alone, and the third keeps its size but
        // claims 49. The fourth starts over.
        case 0: bad.resize(4000, 0x41); fleetsim::PutU32(&bad[8], 4000); break;
        case 1: bad.resize(30); break;
        default: fleetsim::PutU32(&bad[8], 49); break;
        }
        return std::vector<fleetsim::Bytes>{bad, good};
    });
    fleetsim::StatusScript shortReply;
    shortReply.missingRecords = 3;
    sim.SetStatus(shortReply);
    std::thread garbage([&] {
        // Broken framing on the subscription links now and then: relaywire
        // drops the link and subscribes again.
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // Sent about 300, 600 and 900 ms after the thread starts, while the road is normally
            // under way.
            sim.PushRaw(2, fleetsim::Bytes(60, 0x7E));
        }
    });
    Host host;
    RunRoad("127.0.0.1", sim.Port(), host, &sim, 10, 7);  // three records left out of the reply
    // The thread uses sim by reference, so it is joined before sim is stopped.
    garbage.join();
    {
        std::lock_guard<std::mutex> l(host.mutex);
        // The broken links must not show up as further login messages.
        EXPECT_EQ(host.loginMsgs.size(), 1u);
        EXPECT_EQ(host.mng.size(), 20u);
    }
    sim.Stop();
    platform::testclock::Reset();
}

TEST(HubwireRoad, FleetsimProgram) {
    FleetsimProcess program(3);
    ASSERT_NE(program.Port(), 0) << program.FirstLine();
    const uint16_t port = program.Port();
    platform::testclock::SetScale(100);  // the program runs in real time; only our waits are scaled
    Host host;
    // The program answers the status poll too; the road waits for it.
    RunRoad("127.0.0.1", port, host, nullptr, 3, 3);
    // Stop returns a wait status: the exit code may be read from it only if the program exited by
    // itself and was not killed by a signal.
    const int status = program.Stop();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    platform::testclock::Reset();
}
