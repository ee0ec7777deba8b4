// The login link through the real library against the device-side simulator,
// with the kit's clock scaled so that rules of seconds to minutes run fast.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>

#include "devicelink_sim.h"
#include "sim_net.h"
#include "unitlink.h"
#include "tests/common/KeptLogs.h"

namespace {

// Waits are given in kit time and divided by this: Real(60000) waits up to 600 ms. Tests that set
// another scale cannot use Real() for their waits.
constexpr int kScale = 100;  // 1 s of kit time is 10 ms
// Lower bounds of the timing checks allow 1 s of kit time (10 ms real) for a
// loaded machine to deliver a packet late; the rules they check are 15 s and more.

size_t Occurrences(const std::string &text, const std::string &part) {
    size_t n = 0;
    // The search goes on one character after each hit, so overlapping matches would count too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string ReadAll(const std::string &path) {
    // A file that cannot be opened reads as an empty string, which callers see as "nothing there
    // yet".
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Stands in for the device program: the kit calls it, and it records what it was told. The calls
// may come on a thread of the kit while the test reads, so the records are touched under the
// mutex.
class Device : public CKVONetWork {
public:
    struct LoginCall {
        bool login, exists;
    };
    void DoLoginMsg(bool login, bool exists) override {
        std::lock_guard<std::mutex> g(m);
        logins.push_back({login, exists});
    }
    bool DoAuthentication(const char *challenge, char *answer, int size) override {
        std::lock_guard<std::mutex> g(m);
        challenges.push_back(challenge);
        // The answer contains the challenge, so a test can tell both that the right challenge
        // arrived and that this very answer was sent back.
        snprintf(answer, size_t(size), "ANSWER-%s-77", challenge);
        return true;
    }
    void SyncTime(struct tm &t) override {
        std::lock_guard<std::mutex> g(m);
        syncs.push_back(t);
    }
    // Returns a copy taken under the lock, so the caller can walk through it while further calls
    // come in.
    std::vector<LoginCall> Logins() {
        std::lock_guard<std::mutex> g(m);
        return logins;
    }
    // Public because tests lock it themselves to read the challenges and syncs in place.
    std::mutex m;
    std::vector<LoginCall> logins;
    std::vector<std::string> challenges;
    std::vector<struct tm> syncs;
};

class KvoLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/unitlink_link_XXXXXX";
        dir = mkdtemp(tmpl);
        // Set anew for each test, since some tests switch to a slower scale and the setting is
        // held by the library, not by the fixture.
        KVONET_SetTimeScale(kScale);
        KVONET_Initialize();
        KVONET_SetLogParam(false, true, 0, dir.c_str(), 5);
        // The simulator stamps its packets and connections with the kit's own tick. Differences
        // between those stamps are therefore kit milliseconds and can be held against the kit's
        // rules without scaling.
        sim.SetClock([] { return int64_t(KVONET_GetTick()); });
        ASSERT_TRUE(sim.Start());
        // With interval 0 no periodic status reports are sent, so tests that count reports see
        // just the ones they caused.
        dev.SetGpsInterval(0);
    }
    void TearDown() override {
        // The kit stops first, because it holds a pointer to dev and a link to the simulator.
        // After a test that never started it, this only returns -1.
        KVONET_StopWork();
        KVONET_InInitialize();
        sim.Stop();
        // The logs lie in the folder removed below, so they have to be kept before that.
        fleettest::KeepLogs(dir);
        std::string cmd = "rm -rf '" + dir + "'";
        (void)!system(cmd.c_str());
    }
    // Sets everything up before StartWork, which is refused with -2 when it is called without
    // these steps.
    int StartDevice(int authenticated = 0, bool dataPath = true) {
        KVONET_SetDeviceInfo(4, 0, "Bus-7", 1, 0, 0, "text");
        if (dataPath) KVONET_SetDataPath((dir + "/data").c_str(), 64, 64);
        mkdir((dir + "/data").c_str(), 0700);
        KVONET_SetNetAdapter(&dev);
        return KVONET_StartWork("ID1", "127.0.0.1", sim.Port(), false, 0, true, false, authenticated);
    }
    // The limit is in real time, unlike most waits here: 5000 ms are 500 s of kit time at the
    // usual scale. KVONET_IsLoginSuc gives 0 for a login that stands.
    bool WaitLogin(int ms = 5000) {
        return sim.WaitFor([] { return KVONET_IsLoginSuc() == 0; }, ms);
    }
    // Real milliseconds for a span of kit time.
    static int Real(int kitMs) { return kitMs / kScale; }
    std::string LogText() {
        std::string all;
        // The joined file is written beside the log folder and not into it, so the pattern cannot
        // pick it up. With no logs yet the result is an empty text.
        std::string cmd = "cat '" + dir + "'/kvonetlog/*.log 2>/dev/null > '" + dir + "/all.txt'";
        (void)!system(cmd.c_str());
        return ReadAll(dir + "/all.txt");
    }

    std::string dir;
    devsim::DeviceLinkSim sim;
    Device dev;
};

TEST_F(KvoLinkTest, ExportsRefuseWrongOrder) {
    EXPECT_EQ(KVONET_StopWork(), -1);
    // Nothing has been configured yet, which gives -2; a second start while working gives -3.
    EXPECT_EQ(KVONET_StartWork("ID1", "127.0.0.1", sim.Port(), false, 0, true, false, 0), -2);
    EXPECT_EQ(StartDevice(), 0);
    EXPECT_EQ(KVONET_StartWork("ID1", "127.0.0.1", sim.Port(), false, 0, true, false, 0), -3);
    EXPECT_EQ(KVONET_StopWork(), 0);
    // A stop puts the kit back to the state before the start, so stopping again is refused as it
    // was at first.
    EXPECT_EQ(KVONET_StopWork(), -1);
}

// The port-binding table goes in and out whole: all 136 bytes, no byte more.
TEST_F(KvoLinkTest, PortBindingTableIsCopiedWhole) {
    unsigned char table[136];
    // Steps of 3 modulo 256 give 136 different values, so a table shifted or cut by even one byte
    // cannot compare equal.
    for (int i = 0; i < 136; ++i) table[i] = static_cast<unsigned char>(i * 3 + 1);
    EXPECT_EQ(KVONET_SetSessPortBind(table), 0);
    unsigned char out[140];
    memset(out, 0xEE, sizeof(out));
    // The table is read into the middle of the buffer: bytes 2 to 137 are its own, and two bytes
    // on each side keep 0xEE to show a write outside it.
    EXPECT_EQ(KVONET_GetSessPortBind(out + 2), -1);  // -1 although it copies
    EXPECT_EQ(memcmp(out + 2, table, 136), 0);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(out[1], 0xEE);
    EXPECT_EQ(out[138], 0xEE) << "nothing written after the table";
    EXPECT_EQ(out[139], 0xEE);
    EXPECT_EQ(KVONET_SetSessPortBind(nullptr), 0);
    EXPECT_EQ(KVONET_GetSessPortBind(nullptr), -1);
    memset(out, 0, sizeof(out));
    KVONET_GetSessPortBind(out);
    EXPECT_EQ(memcmp(out, table, 136), 0) << "a null table changes nothing";
    unsigned char zero[136] = {};
    // Takes the test pattern out of the table again, so that it is not left behind as port
    // bindings.
    KVONET_SetSessPortBind(zero);
}

TEST_F(KvoLinkTest, PlainLoginBytes) {
    devsim::DeviceLinkSim::Options o;
    // Without an answer the login stays open, and the first packet can be studied alone.
    o.answerLogin = false;
    sim.SetOptions(o);
    ASSERT_EQ(StartDevice(), 0);
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Count(101) >= 1; }, 3000));
    devsim::Packet p = sim.PacketsOf(101)[0];
    EXPECT_EQ(p.marker, "$$dc");
    // The length digits stand after the 4-byte marker and count neither the marker, nor
    // themselves, nor the closing "#", which makes 9 bytes.
    EXPECT_EQ(std::stoi(p.raw.substr(4, 4)), int(p.raw.size()) - 9);
    // Entry i is compared with field i + 1. Field 0 is the packet's running number and is not
    // listed, hence the one extra field in the size check.
    const std::vector<std::string> want = {
        "V101", "ID1", "", "*time*", "V0000", "-0", "0", "0", "-0", "0", "0", "0.00", "0", "0000000000007383",
        "0000000000000000", "0.00", "0.00", "0.00", "0", "0.00", "0", "0|0.00|0|0|0|0|0|0|0|0.00", "",
        "V1.0.0.1", "4108", "", "0", "0", "0", "Bus-7", "0", "", "1", "1", "0", "0", "", "text",
        "V6.1.48 20180122", "", "0", "4", "0", ""};
    ASSERT_EQ(p.fields.size(), want.size() + 1) << p.raw;
    for (size_t i = 0; i < want.size(); ++i) {
        if (want[i] == std::string("*time*"))
            EXPECT_TRUE(std::regex_match(p.f(4), std::regex("\\d{6} \\d{6}"))) << p.f(4);
        else
            EXPECT_EQ(p.f(i + 1), want[i]) << "field " << i + 1 << " of " << p.raw;
    }
}

TEST_F(KvoLinkTest, AuthenticatedLoginAnswersTheChallengeAndLogsNoSecret) {
    devsim::DeviceLinkSim::Options o;
    o.challenge = "CHAL8812";
    sim.SetOptions(o);
    ASSERT_EQ(StartDevice(1), 0);
    ASSERT_TRUE(WaitLogin());
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Count(122) >= 1; }, 3000));
    // The authenticated login has two steps: packet 999 opens it and brings the challenge, and 122
    // carries the answer made by Device.
    devsim::Packet req = sim.PacketsOf(999)[0];
    EXPECT_EQ(req.marker, "tkvo");
    EXPECT_EQ(req.f(24), "A1.0.0.1");
    devsim::Packet ans = sim.PacketsOf(122)[0];
    EXPECT_EQ(ans.f(24), "ANSWER-CHAL8812-77");
    {
        std::lock_guard<std::mutex> g(dev.m);
        ASSERT_EQ(dev.challenges.size(), 1u);
        EXPECT_EQ(dev.challenges[0], "CHAL8812");
    }
    KVONET_StopWork();
    std::string log = LogText();
    // This has to be found first of all: it shows that the log was really read. On an empty log
    // the two checks for absent text would pass without meaning anything.
    EXPECT_NE(log.find("DoAuthentication Suc"), std::string::npos);
    EXPECT_EQ(log.find("CHAL8812"), std::string::npos);
    EXPECT_EQ(log.find("ANSWER-"), std::string::npos);
}

TEST_F(KvoLinkTest, AuthenticatedLoginWithoutChallengeFailsAndWaits) {
    ASSERT_EQ(StartDevice(1), 0);
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Connections() >= 2; }, Real(60000)));
    auto t = sim.AcceptTimes();
    // The failed attempt is followed by the 15 s pause; accept times are in kit milliseconds.
    EXPECT_GE(t[1] - t[0], 15000 - 1000);
    EXPECT_NE(KVONET_IsLoginSuc(), 0);
}

TEST_F(KvoLinkTest, HeartbeatOnlyTrafficAtItsInterval) {
    // At 10x the 200 ms of kit time allowed around the 2 s interval are 20 ms real; at 100x they
    // would be only 2 ms.
    KVONET_SetTimeScale(10);
    dev.SetHeartInterval(2);
    ASSERT_EQ(StartDevice(), 0);
    ASSERT_TRUE(WaitLogin());
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Count(109) >= 5; }, 4000));
    auto logins = dev.Logins();
    ASSERT_GE(logins.size(), 1u);
    EXPECT_TRUE(logins[0].login);
    EXPECT_TRUE(logins[0].exists);
    auto all = sim.Packets();
    std::vector<devsim::Packet> beats;
    for (const auto &p : all) {
        // The login and the query for server-requested uploads (141, once a
        // minute) are the only other messages.
        if (p.number() == 101 || p.number() == 141) continue;
        EXPECT_EQ(p.number(), 109) << p.raw;
        if (p.number() == 109) beats.push_back(p);
    }
    ASSERT_GE(beats.size(), 5u);
    int64_t sum = 0;
    for (size_t i = 1; i < beats.size(); ++i) {
        int64_t gap = beats[i].at - beats[i - 1].at;
        EXPECT_GE(gap, 1800) << i;
        sum += gap;
        EXPECT_EQ(beats[i].fields.size(), 5u) << beats[i].raw;
    }
    // The upper limit is held against the mean, because one late beat stretches a single gap
    // without the interval being wrong. Five beats over 8000 ms give 8000 / 4 = 2000.
    double mean = double(sum) / double(beats.size() - 1);
    EXPECT_LT(mean, 2200.0);
}

TEST_F(KvoLinkTest, UnknownDeviceIsReported) {
    devsim::DeviceLinkSim::Options o;
    // The login itself still succeeds with this flag; only the "exists" part of the result
    // changes, both in the callback and in KVONET_IsServerDeviceExist.
    o.existFlag = 2;
    sim.SetOptions(o);
    ASSERT_EQ(StartDevice(), 0);
    ASSERT_TRUE(WaitLogin());
    EXPECT_EQ(KVONET_IsServerDeviceExist(), -1);
    auto logins = dev.Logins();
    ASSERT_GE(logins.size(), 1u);
    EXPECT_TRUE(logins[0].login);
    EXPECT_FALSE(logins[0].exists);
}

TEST_F(KvoLinkTest, SplitAndCrowdedLoginAnswersAreReassembled) {
    devsim::DeviceLinkSim::Options o;
    o.splitReplies = true;
    o.splitDelayMs = 30;
    o.garbageBeforeReplies = true;
    o.twoPacketsInOneWrite = true;
    sim.SetOptions(o);
    ASSERT_EQ(StartDevice(), 0);
    ASSERT_TRUE(WaitLogin());
    // A single connection shows that the answer was put together from its pieces and did not end
    // in a fresh attempt.
    EXPECT_EQ(sim.Connections(), 1);
}

// A login answer whose last byte (its "#") comes in a write of its own is
// complete only then: it waits, and is neither skipped nor taken early.
TEST_F(KvoLinkTest, LoginAnswerOneByteShortWaitsForItsLastByte) {
    devsim::DeviceLinkSim::Options o;
    o.splitReplies = true;
    o.splitDelayMs = 60;
    o.splitLastBytes = 1;
    sim.SetOptions(o);
    ASSERT_EQ(StartDevice(), 0);
    ASSERT_TRUE(WaitLogin());
    EXPECT_EQ(sim.Connections(), 1);
    EXPECT_EQ(sim.Count(101), 1) << "the first answer was taken, no second login was needed";
}

TEST_F(KvoLinkTest, ReloginOnCommand500) {
    ASSERT_EQ(StartDevice(), 0);
    ASSERT_TRUE(WaitLogin());
    ASSERT_TRUE(sim.SendCommand(500, {}));
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Count(101) >= 2; }, 3000));
    auto logins = sim.PacketsOf(101);
    // The relogin is made over a new connection, not over the one that carried the command.
    EXPECT_EQ(logins[1].conn, 2);
    EXPECT_LT(logins[1].at - logins[0].at, 15000);  // at once, not after the reconnect pause
    EXPECT_TRUE(WaitLogin());
}

TEST_F(KvoLinkTest, SilentServerDropsAfter180Seconds) {
    // Far longer than the 180 s being measured, so the heartbeat stays out of the test.
    dev.SetHeartInterval(1000);
    ASSERT_EQ(StartDevice(), 0);
    ASSERT_TRUE(WaitLogin());
    int64_t loggedIn = int64_t(KVONET_GetTick());
    sim.SetSilent(true);
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Connections() >= 2; }, Real(400000)));
    int64_t gap = sim.AcceptTimes()[1] - loggedIn;
    // The tick is read a little after the last data came in, so the measured gap can be slightly
    // shorter than the rule; this allows 1.5 s for it.
    EXPECT_GE(gap, 180000 - 1500);
    EXPECT_LT(gap, 200000);
    // The second connection alone does not restart this count: the silent server has sent nothing
    // on it, so the time since the last data is still above 100 s.
    EXPECT_GT(GetTimeNoRecvData(), 100000u);
}

TEST_F(KvoLinkTest, MissingLoginAnswerRetriesAfter30Seconds) {
    devsim::DeviceLinkSim::Options o;
    o.answerLogin = false;
    sim.SetOptions(o);
    ASSERT_EQ(StartDevice(), 0);
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Count(101) >= 2; }, Real(120000)));
    auto p = sim.PacketsOf(101);
    EXPECT_GE(p[1].at - p[0].at, 30000 - 1000);
    // 45 s would be the 30 s wait plus a full 15 s pause, so the retry has to follow the missing
    // answer without that pause added on top.
    EXPECT_LT(p[1].at - p[0].at, 45000);
}

TEST_F(KvoLinkTest, ClosedLinkIsSeenAtOnceAndReconnectsArePaced) {
    sim.SetRefuse(true);  // accept, then close at once
    ASSERT_EQ(StartDevice(), 0);
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Connections() >= 3; }, Real(120000)));
    auto t = sim.AcceptTimes();
    for (size_t i = 1; i < t.size(); ++i) {
        EXPECT_GE(t[i] - t[i - 1], 15000 - 1000) << i;
        // A closed link is a failure at once, not a 30 s wait for an answer.
        EXPECT_LT(t[i] - t[i - 1], 25000) << i;
    }
}

// A server that cannot be reached is an attempt that failed, with its reason
// for the device program; it is not a link that came and was lost, and the
// attempts keep their 15 s pace.  Once connected, the reason is cleared.
TEST_F(KvoLinkTest, UnreachableServerIsAFailedAttemptWithItsReason) {
    devsim::RefusingPort refusing;
    ASSERT_GT(refusing.Port(), 0);
    // A label over 63 characters is refused by the resolver itself, without
    // asking a name server.
    const std::string unresolved = std::string(64, 'n') + ".invalid";
    const std::string refusedPort = std::to_string(refusing.Port());
    struct Case {
        std::string server;
        int port;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", refusing.Port(), "cannot connect to 127.0.0.1:" + refusedPort + ": Connection refused"},
        {unresolved, 6608, "cannot resolve the name " + unresolved},
    };
    // StartDevice always connects to the simulator, so the setup is done here for a server of the
    // test's choosing.
    KVONET_SetDeviceInfo(4, 0, "Bus-7", 1, 0, 0, "text");
    KVONET_SetNetAdapter(&dev);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.server);
        // The log keeps growing over both cases, so each one counts only what was added since its
        // start.
        const size_t attemptsBefore = Occurrences(LogText(), "CNvqConnect::TcpConn2Svr()");
        ASSERT_EQ(KVONET_StartWork("ID1", c.server.c_str(), c.port, false, 0, true, false, 0), 0);
        char why[512] = {0};
        EXPECT_TRUE(sim.WaitFor([&] { return KVONET_GetLinkError(why, sizeof(why)) == 1; }, Real(20000)));
        EXPECT_EQ(std::string(why), c.reason);
        usleep(Real(50000) * 1000);  // 50 s of kit time: attempts at 0, 15, 30 and 45 s
        const size_t attempts = Occurrences(LogText(), "CNvqConnect::TcpConn2Svr()") - attemptsBefore;
        EXPECT_GE(attempts, 3u);
        // Four attempts fit into the 50 s; three are accepted in case the last one comes late.
        EXPECT_LE(attempts, 4u);
        // DoLoginMsg must not be called, since no link was ever up that could be lost.
        EXPECT_TRUE(dev.Logins().empty()) << "told as a lost link";
        EXPECT_EQ(KVONET_StopWork(), 0);
    }
    ASSERT_EQ(StartDevice(), 0);
    ASSERT_TRUE(WaitLogin());
    // Filled beforehand, so the empty text below proves that the call wrote to the buffer.
    char why[64] = "x";
    EXPECT_EQ(KVONET_GetLinkError(why, sizeof(why)), 0);
    EXPECT_STREQ(why, "");
}

TEST_F(KvoLinkTest, HardwareStatusTimeSyncAndLogout) {
    sim.SetClock([] { return int64_t(KVONET_GetTick()); });
    int64_t start = int64_t(KVONET_GetTick());
    ASSERT_EQ(StartDevice(), 0);
    ASSERT_TRUE(WaitLogin());
    // Asks for one time request, packet 140; the server's time then arrives through
    // Device::SyncTime.
    KVONET_SetSyncTime();
    ASSERT_TRUE(sim.WaitFor([&] {
        std::lock_guard<std::mutex> g(dev.m);
        return !dev.syncs.empty();
    }, 3000));
    {
        std::lock_guard<std::mutex> g(dev.m);
        // tm_year counts from 1900 and tm_mon from 0, so 125 means 1900 + 125 and 0 means January.
        EXPECT_EQ(dev.syncs[0].tm_year, 125);
        EXPECT_EQ(dev.syncs[0].tm_mon, 0);
        EXPECT_EQ(dev.syncs[0].tm_mday, 2);
        EXPECT_EQ(dev.syncs[0].tm_hour, 3);
        EXPECT_EQ(dev.syncs[0].tm_sec, 5);
    }
    EXPECT_EQ(sim.Count(140), 1u);
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Count(142) >= 1; }, Real(120000)));
    devsim::Packet hw = sim.PacketsOf(142)[0];
    // Measured from before the start, so connecting and logging in are part of the 60 s to 70 s.
    EXPECT_GE(hw.at - start, 60000 - 1000);
    EXPECT_LT(hw.at - start, 70000);
    EXPECT_EQ(hw.f(24), "1");
    EXPECT_EQ(hw.f(25), "ID1");
    EXPECT_EQ(hw.f(26), "4108");
    EXPECT_EQ(KVONET_StopWork(), 0);
    // The logout packet may reach the simulator after StopWork has returned, so it is waited for.
    EXPECT_TRUE(sim.WaitFor([&] { return sim.Count(110) == 1; }, 2000));
}

TEST_F(KvoLinkTest, PeriodicAndInitiativeStatusReports) {
    ASSERT_EQ(StartDevice(), 0);
    ASSERT_TRUE(WaitLogin());
    KVONET_InitiativeUploadStatus();
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Count(114) >= 1; }, 2000));
    EXPECT_EQ(sim.PacketsOf(114)[0].f(23), "1");
    dev.SetGpsInterval(1);
    int64_t from = int64_t(KVONET_GetTick());
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Count(114) >= 6; }, Real(20000)));
    auto r = sim.PacketsOf(114);
    // One report came from the explicit call, so five periodic ones at 1 s each have to arrive
    // within 8 s of the change.
    EXPECT_LT(r[5].at - from, 8000);
    // Each report waits its interval. A loaded machine may deliver one report
    // late, which brings the next one closer, so three intervals are measured
    // together with the usual 1 s of slack.
    EXPECT_GE(r[5].at - r[2].at, 3 * 1000 - 1000);
}

TEST_F(KvoLinkTest, ReportsKeepTheirIntervalAcrossARelogin) {
    // A login does not restart the report timer: the report due 10 s after the
    // last one comes then, not 10 s after the new login. The 1 s of slack below
    // is 40 ms of real time at 25x (10 ms at the suite's 100x, too little for a
    // sanitizer build under load).
    constexpr int kSlowScale = 25;
    KVONET_SetTimeScale(kSlowScale);
    // Real() divides by the suite's scale of 100 and would make these waits four times too short.
    const auto real = [](int kitMs) { return kitMs / kSlowScale; };
    ASSERT_EQ(StartDevice(), 0);
    ASSERT_TRUE(WaitLogin());
    dev.SetGpsInterval(10);
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Count(114) >= 2; }, real(40000)));
    const int64_t last = sim.PacketsOf(114)[1].at;
    ASSERT_TRUE(sim.SendCommand(501, {}));  // cleared: the relogin resends nothing
    // The relogin is placed 6 s into the 10 s interval. If it restarted the timer, the gap would
    // grow to about 6 + 10 = 16 s, well over the 11.1 s allowed below.
    ASSERT_TRUE(sim.WaitFor([&] { return int64_t(KVONET_GetTick()) - last >= 6000; }, real(20000)));
    ASSERT_TRUE(sim.SendCommand(500, {}));
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Count(101) >= 2; }, 3000));
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Count(114) >= 5; }, real(60000)));
    auto r = sim.PacketsOf(114);
    EXPECT_EQ(sim.Count(101), 2u);
    for (size_t i = 1; i < r.size(); ++i) {
        // These two characters read "00" for a report made while logged in and "04" for one made
        // offline.
        EXPECT_EQ(r[i].f(14).substr(8, 2), "00") << "report " << i << " was made offline";
        // The interval plus one 100 ms check, and 1 s for a loaded machine.
        EXPECT_LE(r[i].at - r[i - 1].at, 10000 + 100 + 1000) << "gap before report " << i;
    }
}

TEST_F(KvoLinkTest, OfflineReportsWaitInTheCacheAndArriveInOrder) {
    sim.StopListening();
    dev.SetGpsInterval(1);
    ASSERT_EQ(StartDevice(), 0);
    std::string cache = dir + "/data/cache_status";
    // Reads the 32-bit write index at byte 8 of the cache file's 44-byte header. A file that is
    // missing or still shorter than the header gives -1, so the wait below simply goes on.
    auto writeIndex = [&] {
        std::string b = ReadAll(cache);
        if (b.size() < 44) return -1;
        int32_t w;
        memcpy(&w, b.data() + 8, 4);
        return int(w);
    };
    ASSERT_TRUE(sim.WaitFor([&] { return writeIndex() >= 25; }, Real(60000)));
    dev.SetGpsInterval(0);
    // Wait until the status thread has seen the change: the index stays put.
    int stored = writeIndex();
    for (int i = 0; i < 50; ++i) {
        // 40 ms are 4 s of kit time, several report intervals, so an index that does not move in
        // this time means no more reports are being stored.
        usleep(40000);
        int now = writeIndex();
        if (now == stored) break;
        stored = now;
    }
    // The file has its full size of 44 + 19200 = 19244 bytes although not all of that need be in
    // use, so its size says nothing about how many reports wait.
    EXPECT_EQ(ReadAll(cache).size(), 44u + 64u * 300u);
    ASSERT_TRUE(sim.ResumeListening());
    ASSERT_TRUE(sim.WaitFor([&] { return int(sim.Count(114)) >= stored; }, Real(120000)));
    // 20 s more of kit time, so that a report sent twice would show up in the exact count below.
    usleep(Real(20000) * 1000);
    auto r = sim.PacketsOf(114);
    ASSERT_EQ(int(r.size()), stored);
    for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].f(14).substr(8, 2), "04") << "offline flag of report " << i;
        if (i) {
            // Field 0 rises from packet to packet, so the reports must leave the cache in the
            // order they were made.
            EXPECT_GT(std::stoi(r[i].f(0)), std::stoi(r[i - 1].f(0))) << "order at " << i;
        }
    }
}

TEST_F(KvoLinkTest, UnclearedReportsComeBackAfterALinkDropButClearedOnesDoNot) {
    ASSERT_EQ(StartDevice(), 0);
    ASSERT_TRUE(WaitLogin());
    for (int i = 0; i < 5; ++i) KVONET_InitiativeUploadStatus();
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Count(114) >= 5; }, 2000));
    std::set<std::string> first;
    // Whole packets are compared, so a report sent again must match its first sending byte for
    // byte, number and time included.
    for (const auto &p : sim.PacketsOf(114)) first.insert(p.raw);
    sim.CloseClients();
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Count(114) >= 10; }, Real(60000)));
    std::set<std::string> again;
    auto all = sim.PacketsOf(114);
    // The first five entries are the original sendings; from index 5 on come those after the drop.
    for (size_t i = 5; i < all.size(); ++i) again.insert(all[i].raw);
    EXPECT_EQ(again, first);
    // Now the server clears them: a further drop resends nothing.
    ASSERT_TRUE(sim.SendCommand(501, {}));
    // Gives the device 5 s of kit time to act on the clear command before the link goes down.
    usleep(50000);
    sim.CloseClients();
    // The third connection is the one after the second drop; waiting for its login too gives a
    // resend its chance before the count is checked.
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Connections() >= 3 && KVONET_IsLoginSuc() == 0; }, Real(60000)));
    usleep(Real(30000) * 1000);
    EXPECT_EQ(sim.Count(114), 10u);
}

TEST_F(KvoLinkTest, AlarmsAreAcknowledgedOrResentFromTheCache) {
    devsim::DeviceLinkSim::Options o;
    // With acknowledgements held back, each sent alarm stays open, which brings out the limit of
    // 30 open alarms.
    o.ackAlarms = false;
    sim.SetOptions(o);
    ASSERT_EQ(StartDevice(), 0);
    ASSERT_TRUE(WaitLogin());
    std::set<std::string> guids;
    for (int i = 0; i < 35; ++i) {
        _tagKVOAlarmInfo a;
        memset(&a, 0, sizeof(a));
        a.AlarmType = 1;
        a.AlarmInfo = i;
        // 16 hex digits and the closing zero.
        char guid[17] = {0};
        ASSERT_EQ(KVONET_AddAlarmInfo(&a, guid), 0);
        EXPECT_TRUE(std::regex_match(guid, std::regex("[0-9A-F]{16}"))) << guid;
        guids.insert(guid);
    }
    ASSERT_EQ(guids.size(), 35u);
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Count(201) >= 30; }, 3000));
    // Time enough for a 31st alarm to be sent if the limit did not hold.
    usleep(Real(30000) * 1000);
    EXPECT_EQ(sim.Count(201), 30u);  // five wait for acknowledgements
    // An acknowledgement for a GUID that was never sent changes nothing.
    sim.SendAck(201, "00000000DEADBEEF");
    sim.ClearPackets();
    o.ackAlarms = true;
    // Set before the link is dropped, so the alarms sent after the new login are acknowledged from
    // the start.
    sim.SetOptions(o);
    sim.CloseClients();
    ASSERT_TRUE(sim.WaitFor([&] {
        std::set<std::string> seen;
        for (const auto &p : sim.PacketsOf(201)) seen.insert(p.f(25));
        // Equality asks for all 35 alarms, the five never sent before included, and for no GUID
        // that was not handed out.
        return seen == guids;
    }, Real(300000)));
    // Batches of at most 20 between acknowledgements.
    auto packets = sim.Packets();
    // Counts alarms since the last login; 35 is one sending of each alarm.
    int run = 0, maxRun = 0;
    for (const auto &p : packets) {
        if (p.number() == 201) maxRun = std::max(maxRun, ++run);
        if (p.number() == 101) run = 0;
    }
    EXPECT_LE(maxRun, 35);
    std::vector<int64_t> times;
    for (const auto &p : sim.PacketsOf(201)) times.push_back(p.at);
    int maxBurst = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        int n = 0;
        // Counts the alarms in the 5 s from each one on, relying on rising times. Arrivals at 0,
        // 100 and 6000 ms give 2, 1 and 1, so the largest burst is 2.
        for (size_t j = i; j < times.size() && times[j] - times[i] < 5000; ++j) ++n;
        maxBurst = std::max(maxBurst, n);
    }
    EXPECT_LE(maxBurst, 20);
}

TEST_F(KvoLinkTest, TransparentDataQueuedOfflineIsSentAfterLogin) {
    sim.StopListening();
    ASSERT_EQ(StartDevice(), 0);
    char data[4] = {0x0A, 0x0B, 0x0C, 0x0D};
    // Accepted with 0 although there is no link: the data waits in the queue until the login.
    EXPECT_EQ(KVONET_SendTransparentSerial(3, data, 4, false), 0);
    ASSERT_TRUE(sim.ResumeListening());
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Count(600) >= 1; }, Real(600000)));
    devsim::Packet p = sim.PacketsOf(600)[0];
    EXPECT_EQ(p.f(25), "3");
    // The length counts the hex digits sent, 8, not the 4 bytes they stand for.
    EXPECT_EQ(p.f(26), "8");
    EXPECT_EQ(p.f(27), "0A0B0C0D");
}

TEST_F(KvoLinkTest, WatchdogIsNormalWhileTheLoopsRun) {
    ASSERT_EQ(StartDevice(), 0);
    ASSERT_TRUE(WaitLogin());
    usleep(Real(40000) * 1000);
    // Asked several times in a row, since asking must not itself change the answer while the loops
    // go on running.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(KVONET_IsRunningNormal());
}

}  // namespace
