// The push-to-talk client through the real library against the simulator's
// talk and information servers, with the kit's clock scaled.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <set>

#include "ptt/kvoptt.h"
#include "ptt_sim.h"
#include "unitlink.h"
#include "tests/common/KeptLogs.h"

namespace {

constexpr int kScale = 20;   // 1 s of kit time is 50 ms
constexpr int kWait = 8000;  // real ms a test waits for something at most

using pttsim::InfoServer;
using pttsim::TalkPacket;
using pttsim::TalkServer;

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadAll(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
// Times in these tests are read from the kit's own clock, so they compare directly with the kit's
// intervals however fast the clock is scaled.
int64_t Tick() { return int64_t(KVONET_GetTick()); }
// Takes kit milliseconds and sleeps the scaled real time: 3000 become 150 real ms.
void KitSleep(int ms) { usleep(useconds_t(ms * 1000 / kScale)); }

// One adapter call as recorded by Ptt: its name, its numbers in argument order and up to two
// texts. The one name serves calls with different signatures, so tests can compare the numbers as
// a single vector.
struct Call {
    Call(std::string w, std::vector<long long> v, std::string x = "", std::string y = "")
        : what(std::move(w)), n(std::move(v)), a(std::move(x)), b(std::move(y)) {}
    std::string what;
    std::vector<long long> n;
    std::string a, b;
    // Kit time of the call, set by Ptt::Add and not by the constructor.
    int64_t at = 0;
};

// Adapter that turns each callback into a Call and stores it. The library calls it while the test
// is running, so the list is touched under the mutex, and tests wait for a call to appear instead
// of expecting it at once.
class Ptt : public CKVOPttWork {
public:
    void Add(Call c) {
        // The time is taken before the lock, so a wait for the mutex does not make the call look
        // later than it was.
        c.at = Tick();
        std::lock_guard<std::mutex> g(m);
        calls.push_back(std::move(c));
    }
    // The first number is 1 for a login and 0 for a failure, and the last holds the error code,
    // such as 202 after silence.
    void DoLogin(bool ok, int a, int b, int c) override { Add({"login", {ok, a, b, c}}); }
    void DoTalk(int a, int b, bool c) override { Add({"talk", {a, b, c}}); }
    void DoRecvAudio(int a, int b, int c, const char *d, int len, kvo_uint64_t ts) override {
        // The bytes are copied with their length, because audio may hold zero bytes. Number 2 is
        // the frame index, 3 the length and 4 the timestamp.
        Add({"audio", {a, b, c, len, (long long)ts}, std::string(d, size_t(len))});
    }
    void DoSwitchGroup(int a, int b, int c, int d) override { Add({"switch", {a, b, c, d}}); }
    void DoUpdateGroupInfo(int a, const char *b, const char *c) override { Add({"info", {a}, b, c}); }
    void DoUpdateGroupMember(int a) override { Add({"member", {a}}); }
    void DoAppendToGroup(int a, int b) override { Add({"append", {a, b}}); }
    void DoRemoveFromGroup(int a, int b, int c) override { Add({"remove", {a, b, c}}); }
    void DoTts(int a, int b, int c, int d, const char *t) override { Add({"tts", {a, b, c, d}, t}); }
    void DoFile(const struct tm *t, int a, int b, int c, int d, int e, const char *text) override {
        // struct tm counts years from 1900 and months from 0, so both are shifted here and the
        // rows can hold plain dates: 124 and 1 become 2024 and 2.
        Add({"file",
             {t->tm_year + 1900, t->tm_mon + 1, t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec, a, b, c, d, e},
             text});
    }
    std::vector<Call> Of(const std::string &w) {
        std::lock_guard<std::mutex> g(m);
        // Returns copies, so a test can go through them while further calls are being added.
        std::vector<Call> r;
        for (auto &c : calls)
            if (c.what == w) r.push_back(c);
        return r;
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(m);
        return calls.size();
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m);
        calls.clear();
    }
    std::mutex m;
    std::vector<Call> calls;
};

// One ADTS AAC frame at 8 kHz (header and filler bytes), with its 12-byte head.
std::string AudioFrame(uint16_t index, int bytes = 20) {
    // The frame needs at least 8 bytes, since byte 7 is written below.
    std::string f(size_t(bytes), '\x11');
    f[0] = '\xFF';
    f[1] = '\xF1';
    // Index 11 in the ADTS header is 8 kHz, so a frame lasts 1024 / 8000 s, which is 128 ms. The
    // time limits in the audio tests are worked out from that.
    f[2] = char((1 << 6) | (11 << 2));
    f[7] = ',';   // binary audio may hold commas
    std::string h(12, '\0');
    h[0] = char(bytes & 0xFF);
    h[1] = char(bytes >> 8);
    h[2] = char(index & 0xFF);
    h[3] = char(index >> 8);
    uint64_t ts = 1000 + index;
    // Stores the timestamp in eight bytes, low byte first. Frame 0 has 1000, which is 0x3E8, so
    // its bytes are E8 03 and six zeros.
    for (int i = 0; i < 8; ++i) h[size_t(4 + i)] = char((ts >> (8 * i)) & 0xFF);
    return h + f;
}

// Gives each test a fresh log folder, both simulated servers and the kit at scaled time. The talk
// client is set up but not started; a test starts it with StartAndLogin() or KVOPTT_StartWork().
class PttTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/unitlink_ptt_XXXXXX";
        dir = mkdtemp(tmpl);
        KVONET_SetTimeScale(kScale);
        KVONET_Initialize();
        KVONET_SetLogParam(false, true, 0, dir.c_str(), 5);
        // The servers stamp packets with the same clock as Ptt, so the times of a packet and of a
        // callback can be subtracted from one another.
        talk.SetClock(Tick);
        info.SetClock(Tick);
        // Both servers start first because their ports are needed below, one for the login reply
        // and one as the platform port.
        ASSERT_TRUE(talk.Start());
        ASSERT_TRUE(info.Start());
        talk.SetLogin(true, 0, 7, 9, "10.0.0.1|127.0.0.1|10.0.0.2", info.Port());
        // The device id and server come from the main link's start; its
        // login itself stays off.
        KVONET_SetNetAdapter(&net);
        KVONET_StartWork("ID1", "127.0.0.1", talk.Port(), false, 0, false, false, 0);
        KVONET_SetDevicePwd("Pw-9f3k2");
        // Set here for tests that do not care about heartbeats; the heartbeat test lowers it to 2
        // before it logs in.
        ptt.SetPttHeartInterval(10);
        KVOPTT_SetPttAdapter(&ptt);
        KVOPTT_SetRequireTimeout(5000);
    }
    void TearDown() override {
        // The client stops before the link it took its device id from, and the simulators stop
        // last, so they are still there for the traffic of the stop.
        KVOPTT_StopWork();
        KVONET_StopWork();
        KVONET_InInitialize();
        talk.Stop();
        info.Stop();
        // With this variable set the folder stays where it is, for looking at the logs by hand.
        // Otherwise KeepLogs() gets to them before the folder is deleted.
        if (getenv("PTT_TEST_KEEP")) return;
        fleettest::KeepLogs(dir);
        std::string cmd = "rm -rf '" + dir + "'";
        (void)!system(cmd.c_str());
    }
    bool StartAndLogin() {
        if (KVOPTT_StartWork() != 0) return false;
        // KVOPTT_IsLoginSuc() returns 0 once logged in, like the other calls that use 0 for
        // success. The login call to the adapter may come slightly later, so tests that need it
        // wait for it separately.
        return talk.WaitFor([] { return KVOPTT_IsLoginSuc() == 0; }, kWait);
    }
    std::string LogText() {
        std::string all;
        // Joins the logs of the folder and of the folders one level below. The joined file does
        // not end in .log, so a second call does not read the first one's result again.
        std::string cmd = "cat '" + dir + "'/*.log '" + dir + "'/*/*.log 2>/dev/null > '" + dir + "/all.txt'";
        (void)!system(cmd.c_str());
        return ReadAll(dir + "/all.txt");
    }
    // Device answers (100) to the notice with this sequence.
    std::vector<TalkPacket> RepliesTo(int seq) {
        std::vector<TalkPacket> r;
        for (auto &p : talk.PacketsOf(100))
            if (p.sequence == seq) r.push_back(p);
        return r;
    }
    std::string dir;
    TalkServer talk;
    InfoServer info;
    Ptt ptt;
    CKVONetWork net;
};

// ---------------------------------------------------------------- login
TEST_F(PttTest, LoginDatagramReplyAndInformationServer) {
    ASSERT_TRUE(StartAndLogin());
    auto logins = talk.PacketsOf(101);
    ASSERT_EQ(logins.size(), 1u);
    const auto &f = logins[0].fields;
    ASSERT_EQ(f.size(), 9u);
    EXPECT_EQ(f[1], "V101");
    EXPECT_EQ(f[2], "ID1");
    EXPECT_EQ(f[3], "");
    EXPECT_EQ(f[4].size(), 13u);
    // The time field has six digits for the date, a space and six for the time, 13 characters in
    // all.
    EXPECT_EQ(f[5], "A1.0.0.1");
    EXPECT_EQ(f[6], "V6.1.5 20180613");
    EXPECT_EQ(f[7], "Pw-9f3k2");
    EXPECT_EQ(f[8], "");
    EXPECT_EQ(logins[0].raw.back(), '#');
    ASSERT_TRUE(talk.WaitFor([&] { return !ptt.Of("login").empty(); }, kWait));
    auto l = ptt.Of("login")[0];
    EXPECT_EQ(l.n, (std::vector<long long>{1, 7, 9, 0}));

    // The information server chosen is the list entry equal to the platform
    // server; the port is the login reply's.
    info.SetRoute("/8/1", {200, "{\"groups\":[]}"});
    KVOPTT_HANDLE h = nullptr;
    // The callback does nothing; what counts is that the request reaches `info`, which proves both
    // the chosen address and the port.
    ASSERT_EQ(KVOPTT_ReadGroupList(&h, 0, [](int, void *, int) {}), 0);
    ASSERT_TRUE(info.WaitFor([&] { return !info.Requests().empty(); }, kWait));
    KVOPTT_CloseReadHandle(h);

    KVOPTT_StopWork();
    EXPECT_EQ(LogText().find("Pw-9f3k2"), std::string::npos);
    // Guards the check above: without a logged login, an empty or unread log would also hold no
    // password.
    EXPECT_NE(LogText().find("LoginSuc"), std::string::npos);
    // Logout on stop.
    EXPECT_TRUE(talk.WaitFor([&] { return talk.Count(110) == 1; }, kWait));
}

TEST_F(PttTest, HeartbeatSilenceAnd500) {
    ptt.SetPttHeartInterval(2);
    ASSERT_TRUE(StartAndLogin());
    ASSERT_TRUE(talk.WaitFor([&] { return talk.Count(109) >= 3; }, kWait));
    auto beats = talk.PacketsOf(109);
    for (size_t i = 1; i < beats.size(); ++i) {
        // The interval is 2 s. The lower bound allows 100 ms of jitter, and the upper one leaves
        // room for a late turn of the sending thread.
        EXPECT_GE(beats[i].at - beats[i - 1].at, 1900);
        EXPECT_LE(beats[i].at - beats[i - 1].at, 3500);
    }
    // Silence for three intervals: a link failure with 202, then a login at once.
    talk.SetSilent(true);
    int64_t quiet = Tick();
    ASSERT_TRUE(talk.WaitFor([&] { return ptt.Of("login").size() >= 2; }, kWait));
    // Entry 0 is the successful login, so entry 1 is the first call after the silence began.
    auto fail = ptt.Of("login")[1];
    EXPECT_EQ(fail.n[0], 0);
    EXPECT_EQ(fail.n[3], 202);
    // Three intervals are 6 s from the last answer. That answer may be up to one interval older
    // than the start of the silence, so the failure can come after 4 s; 100 ms are taken off for
    // jitter.
    EXPECT_GE(fail.at - quiet, 3900);
    EXPECT_LE(fail.at - quiet, 7500);
    // Packet and callback are stamped on different threads, so the new login may look up to 50 ms
    // earlier than the failure it follows. The loop below uses the same margin and keeps the first
    // such packet, as later ones may be repeats during the silence.
    ASSERT_TRUE(talk.WaitFor([&] { return talk.PacketsOf(101).back().at >= fail.at - 50; }, kWait));
    int64_t relogin = 0;
    for (auto &p : talk.PacketsOf(101))
        if (p.at >= fail.at - 50 && !relogin) relogin = p.at;
    EXPECT_LE(relogin - fail.at, 1000);
    talk.SetSilent(false);
    ASSERT_TRUE(talk.WaitFor([&] { return KVOPTT_IsLoginSuc() == 0; }, kWait));
    // Lets the login call of the new link arrive before the calls are counted for the next part.
    KitSleep(200);

    // 500 from a foreign port is dropped; from the server it fails the link with 0.
    size_t n = ptt.Of("login").size();
    // The last argument sends the notice from another port than the server's. The same notice
    // without it must take effect.
    talk.SendNotice(500, 4000, ",", true);
    KitSleep(1000);
    EXPECT_EQ(ptt.Of("login").size(), n);
    talk.SendNotice(500, 4001, ",");
    // Two further calls are expected: the failure, then the success of the login that follows by
    // itself.
    ASSERT_TRUE(talk.WaitFor([&] { return ptt.Of("login").size() >= n + 2; }, kWait));
    EXPECT_EQ(ptt.Of("login")[n].n[0], 0);
    EXPECT_EQ(ptt.Of("login")[n].n[3], 0);
    EXPECT_EQ(ptt.Of("login")[n + 1].n[0], 1);
}

TEST_F(PttTest, StartTwiceReportsFailure) {
    EXPECT_EQ(KVOPTT_RequestTalk(true), KVOPTT_ERR_NOT_ANSWERED);   // not logged in
    EXPECT_EQ(KVOPTT_SendAudio("x", 1, 0, 0), KVOPTT_ERR_NOT_ANSWERED);
    ASSERT_EQ(KVOPTT_StartWork(), 0);
    // The second start is refused with -3 while the first one is still running.
    EXPECT_EQ(KVOPTT_StartWork(), -3);
}

TEST_F(PttTest, LoginNotSentWhenLoginToServersIsOff) {
    KVONET_SetIsLoginSvr(false);
    ASSERT_EQ(KVOPTT_StartWork(), 0);
    KitSleep(4000);
    EXPECT_EQ(talk.Count(101), 0u);
    // The client is already running and must log in by itself once this is switched on, without a
    // second start.
    KVONET_SetIsLoginSvr(true);
    EXPECT_TRUE(talk.WaitFor([] { return KVOPTT_IsLoginSuc() == 0; }, kWait));
}

// ---------------------------------------------------------------- requests
TEST_F(PttTest, RequestResultsResendAndTimeouts) {
    ASSERT_TRUE(StartAndLogin());
    // The call returns after the answer has come, so the request can be looked up right away
    // without waiting.
    EXPECT_EQ(KVOPTT_RequestTalk(true), 0);
    auto req = talk.PacketsOf(801);
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].fields.size(), 9u);
    EXPECT_EQ(req[0].fields[5], "1");
    EXPECT_EQ(req[0].fields[6], "0");

    // The first value keeps the server from answering, the second is the result and the third an
    // extra text. The result comes back to the caller unchanged, as the 7 below shows.
    talk.SetAnswer(802, {false, 7, ""});
    EXPECT_EQ(KVOPTT_SwitchGroup(3, 4, 5), 7);
    auto sw = talk.PacketsOf(802);
    ASSERT_EQ(sw.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(sw[0].fields.begin() + 5, sw[0].fields.begin() + 8),
              (std::vector<std::string>{"3", "4", "5"}));

    // The extra text carries the group number. It is handed out although the result is 1 and not
    // 0.
    talk.SetAnswer(804, {false, 1, "55"});
    int group = 0;
    EXPECT_EQ(KVOPTT_CreateTempGroup("crew", 11, 22, &group), 1);
    EXPECT_EQ(group, 55);
    auto cg = talk.PacketsOf(804);
    ASSERT_EQ(cg.size(), 1u);
    // On the wire the last number of the call comes first: 22 and then 11.
    EXPECT_EQ(cg[0].fields[5], "22");
    EXPECT_EQ(cg[0].fields[6], "11");

    int members[3] = {31, 32, 33};
    EXPECT_EQ(KVOPTT_AddTempGroupMember(8, members, 3), 0);
    auto am = talk.PacketsOf(805);
    ASSERT_EQ(am.size(), 1u);
    EXPECT_NE(am[0].raw.find(",8,3,31|32|33#"), std::string::npos);
    // An empty member list is refused before sending, so the server sees no 806.
    EXPECT_EQ(KVOPTT_DelTempGroupMember(8, members, 0), -1);
    EXPECT_EQ(talk.Count(806), 0u);

    EXPECT_EQ(KVOPTT_SendTts(1, 2, 3, "hello, bus"), 0);
    // The text is sent with its length, 10, so the comma inside it does not end the field.
    EXPECT_NE(talk.PacketsOf(808)[0].raw.find(",1,2,3,10,hello, bus#"), std::string::npos);
    // A text that does not fit one datagram is refused without sending.
    EXPECT_EQ(KVOPTT_SendTts(1, 2, 3, std::string(2000, 't').c_str()), -1);
    EXPECT_EQ(talk.Count(808), 1u);

    // No answer: 213 after the time-out, the request sent again every 1200 ms.
    talk.SetAnswer(807, {true, 0, ""});
    int64_t t0 = Tick();
    EXPECT_EQ(KVOPTT_RemoveTempGroup(9), KVOPTT_ERR_NOT_ANSWERED);
    int64_t took = Tick() - t0;
    EXPECT_GE(took, 5000);
    EXPECT_LE(took, 6500);
    auto rm = talk.PacketsOf(807);
    // With a time-out of 5000 ms the request goes out at 0, 1200, 2400, 3600 and 4800 ms. The last
    // one may miss the end, so four are accepted as well.
    ASSERT_GE(rm.size(), 4u);
    EXPECT_LE(rm.size(), 5u);
    // Arrival times carry the simulator's receive delay: one late arrival
    // shortens the next gap, so each gap gets that slack and their mean
    // holds the 1200 ms period.
    for (size_t i = 1; i < rm.size(); ++i) {
        // A repeat keeps its sequence number; that is how a single answer can settle any of the
        // copies.
        EXPECT_EQ(rm[i].sequence, rm[0].sequence);
        EXPECT_GE(rm[i].at - rm[i - 1].at, 1100);
    }
    EXPECT_GE((rm.back().at - rm[0].at) / int64_t(rm.size() - 1), 1150);
    // A late answer to it finds nothing pending and is dropped.
    talk.SendNotice(100, rm[0].sequence, ",V807,0,0,1,,");
    KitSleep(500);
    // The link must still be up after the answer that nobody waits for.
    EXPECT_EQ(KVOPTT_IsLoginSuc(), 0);

    // Time-out 0: 213 right after sending once.
    KVOPTT_SetRequireTimeout(0);
    t0 = Tick();
    EXPECT_EQ(KVOPTT_RemoveTempGroup(10), KVOPTT_ERR_NOT_ANSWERED);
    EXPECT_LE(Tick() - t0, 300);
    ASSERT_TRUE(talk.WaitFor([&] { return talk.Count(807) == rm.size() + 1; }, kWait));
}

// A request that fills one datagram exactly (1,440 bytes) is sent; one byte more
// is refused without sending.
TEST_F(PttTest, RequestOfExactlyOneDatagramIsSentAndOneByteMoreIsNot) {
    ASSERT_TRUE(StartAndLogin());
    // The size is chosen with four digits, as the length of the text is itself part of the packet.
    // The text that fills the datagram has four digits too, so the length field does not grow.
    const std::string probe(1000, 'p');
    ASSERT_EQ(KVOPTT_SendTts(1, 2, 3, probe.c_str()), 0);
    const auto sent = talk.PacketsOf(808);
    ASSERT_EQ(sent.size(), 1u);
    // The next request's sequence number may be one digit longer.
    const std::string seq = sent[0].fields[0];
    // Going from 9 to 10 adds a byte to the packet, from 10 to 11 none.
    const size_t grow = std::to_string(std::stoi(seq) + 1).size() - seq.size();
    // Adds the unused room to the probe. If the probe's packet had 1060 bytes, the text may grow
    // by 380 to 1380, less one if the sequence number gets longer.
    const size_t fill = probe.size() + (1440 - sent[0].raw.size()) - grow;
    ASSERT_EQ(KVOPTT_SendTts(1, 2, 3, std::string(fill, 'f').c_str()), 0);
    ASSERT_EQ(talk.Count(808), 2u);
    EXPECT_EQ(talk.PacketsOf(808)[1].raw.size(), 1440u);
    const size_t grow2 = std::to_string(std::stoi(seq) + 2).size() - std::to_string(std::stoi(seq) + 1).size();
    // The text is one byte too long for the sequence number this request would get; a further
    // digit in that number is taken off again, so the excess is exactly one byte.
    EXPECT_EQ(KVOPTT_SendTts(1, 2, 3, std::string(fill + 1 - grow2, 'f').c_str()), -1);
    EXPECT_EQ(talk.Count(808), 2u);
}

TEST_F(PttTest, ConcurrentRequestsGetTheirOwnAnswers) {
    ASSERT_TRUE(StartAndLogin());
    // The two commands get different results, so an answer handed to the wrong waiting thread
    // shows up as a wrong return value.
    talk.SetAnswer(802, {false, 7, ""});
    talk.SetAnswer(807, {false, 9, ""});
    std::atomic<int> bad{0};
    std::vector<std::thread> th;
    for (int i = 0; i < 4; ++i)
        th.emplace_back([&, i] {
            for (int k = 0; k < 10; ++k) {
                // Odd threads send 802 and even ones 807, so both kinds are pending at the same
                // time.
                int r = (i % 2) ? KVOPTT_SwitchGroup(1, 2, 3) : KVOPTT_RemoveTempGroup(4);
                if (r != ((i % 2) ? 7 : 9)) bad++;
            }
        });
    for (auto &t : th) t.join();
    EXPECT_EQ(bad, 0);
    // Counts distinct sequence numbers and not packets, since a request sent again carries the
    // number it had. Four threads with ten requests each must give 40.
    std::set<int> seqs;
    for (auto &p : talk.Packets())
        if (p.command == 802 || p.command == 807) seqs.insert(p.sequence);
    EXPECT_EQ(seqs.size(), 40u);
}

TEST_F(PttTest, ReorderedAndDuplicatedAnswers) {
    ASSERT_TRUE(StartAndLogin());
    talk.SetAnswer(802, {false, 7, ""});
    talk.SetAnswer(807, {false, 9, ""});
    // Answers to 802 are held back and go out after the next datagram (the
    // 807 answer, itself sent twice): the device sees them out of order.
    talk.SetOutboundScript([](const std::string &d) {
        // The held answer goes out after the next datagram, so the 802 answer arrives behind the
        // 807 answer although its request came first.
        if (d.find(",V802,") != std::string::npos) return TalkServer::kHold;
        if (d.find(",V807,") != std::string::npos) return TalkServer::kDuplicate;
        return TalkServer::kSend;
    });
    std::atomic<int> sw{-1};
    // Runs on its own thread because the call blocks until its answer comes, and that is held back
    // until the second request has been answered.
    std::thread t([&] { sw = KVOPTT_SwitchGroup(1, 2, 3); });
    // The 802 must have reached the server before the 807 is sent, or there would be no held
    // answer to overtake.
    ASSERT_TRUE(talk.WaitFor([&] { return talk.Count(802) >= 1; }, kWait));
    EXPECT_EQ(KVOPTT_RemoveTempGroup(4), 9);
    t.join();
    EXPECT_EQ(sw, 7);
    EXPECT_EQ(KVOPTT_IsLoginSuc(), 0);
}

// ---------------------------------------------------------------- audio out
TEST_F(PttTest, AudioPacketLayoutAndRelease) {
    ASSERT_TRUE(StartAndLogin());
    ASSERT_EQ(KVOPTT_RequestTalk(true), 0);
    std::string frame(300, 'a');
    for (int i = 0; i < 3; ++i) {
        // The first byte marks the frame, A, B or C, so the checks can tell which frame a packet
        // holds.
        frame[0] = char('A' + i);
        ASSERT_EQ(KVOPTT_SendAudio(frame.data(), int(frame.size()), 100u + unsigned(i), 1u), 0);
    }
    ASSERT_TRUE(talk.WaitFor([&] { return talk.Count(803) >= 1; }, kWait));
    // Leaves time for a second packet, which would show here. The third frame must still be
    // waiting in a half-filled one.
    KitSleep(300);
    auto a = talk.PacketsOf(803);
    ASSERT_EQ(a.size(), 1u);
    const std::string &raw = a[0].raw;
    // Slot 0 with two frames of 12 + 300 bytes, 624 in all. The data starts 8 characters further
    // on, after this very text.
    size_t body = raw.find(",0,0624,");
    ASSERT_NE(body, std::string::npos);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(raw.data() + body + 8);
    for (int k = 0; k < 2; ++k) {
        const unsigned char *q = p + k * 312;
        EXPECT_EQ(q[0] | (q[1] << 8), 300);
        EXPECT_EQ(q[2] | (q[3] << 8), k);
        uint64_t ts = 0;
        for (int i = 7; i >= 0; --i) ts = (ts << 8) | q[4 + i];
        // The call takes the timestamp in two halves, low and then high: 100 + k and 1 come out as
        // one number of 64 bits, stored with the low byte first.
        EXPECT_EQ(ts, (1ull << 32) | uint64_t(100 + k));
        EXPECT_EQ(q[12], 'A' + k);
    }
    EXPECT_EQ(raw.size(), body + 8 + 624 + 1);
    EXPECT_EQ(raw.back(), '#');

    // The release carries the half-filled packet: slot 1, one frame.
    EXPECT_EQ(KVOPTT_RequestTalk(false), 0);
    auto rel = talk.PacketsOf(801);
    ASSERT_EQ(rel.size(), 2u);
    std::string expect = ",0,1,0312,";
    size_t at = rel[1].raw.find(expect);
    ASSERT_NE(at, std::string::npos);
    // Skips the 12-byte frame head to reach the first audio byte. The C shows that the release
    // carried the third frame, which no 803 had sent.
    EXPECT_EQ(rel[1].raw[at + expect.size() + 12], 'C');
    EXPECT_EQ(rel[1].raw.size(), at + expect.size() + 312 + 1);
}

TEST_F(PttTest, EmptyAudioFramesGoOutAndRefusedFramesAreReported) {
    ASSERT_TRUE(StartAndLogin());
    ASSERT_EQ(KVOPTT_RequestTalk(true), 0);
    std::string frame(300, 'a');
    // A frame of 0 bytes is a frame head alone; it shares the packet.
    ASSERT_EQ(KVOPTT_SendAudio("", 0, 7u, 0u), 0);
    ASSERT_EQ(KVOPTT_SendAudio(frame.data(), int(frame.size()), 8u, 0u), 0);
    ASSERT_TRUE(talk.WaitFor([&] { return talk.Count(803) >= 1; }, kWait));
    const std::string first = talk.PacketsOf(803)[0].raw;
    // 12 bytes for the empty frame and 312 for the full one.
    size_t body = first.find(",0,0324,");
    ASSERT_NE(body, std::string::npos) << first;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(first.data() + body + 8);
    EXPECT_EQ(p[0] | (p[1] << 8), 0);
    EXPECT_EQ(p[2] | (p[3] << 8), 0);
    // The empty frame has no data, so the second head follows directly at byte 12.
    EXPECT_EQ(p[12] | (p[13] << 8), 300);
    EXPECT_EQ(p[14] | (p[15] << 8), 1);
    // Frames that cannot be sent are refused, not reported as sent; a frame
    // too long for any packet still lets the packet before it go out.
    ASSERT_EQ(KVOPTT_SendAudio(frame.data(), int(frame.size()), 9u, 0u), 0);
    std::string huge(1500, 'h');
    EXPECT_EQ(KVOPTT_SendAudio(huge.data(), int(huge.size()), 10u, 0u), -1);
    ASSERT_TRUE(talk.WaitFor([&] { return talk.Count(803) >= 2; }, kWait));
    // The frame before the oversize one goes out alone in slot 1, with 300 + 12 bytes.
    EXPECT_NE(talk.PacketsOf(803)[1].raw.find(",1,0312,"), std::string::npos);
    EXPECT_EQ(KVOPTT_SendAudio(nullptr, 4, 11u, 0u), -1);
    EXPECT_EQ(KVOPTT_SendAudio(frame.data(), -1, 12u, 0u), -1);
    KitSleep(300);
    // None of the refused calls may have produced a packet of its own.
    EXPECT_EQ(talk.Count(803), 2u);
}

// Frames at the pace of 8 kHz AAC (128 ms each) for `seconds` of audio.
void Speak(int seconds, int bytes = 200) {
    std::string frame(size_t(bytes), 'z');
    // Whole frames only: 9 s give 70 frames, 8 s give 62 and 4 s give 31. The sleep after each
    // keeps them at the speed of real speech, which the resend rules depend on.
    for (int i = 0; i < seconds * 1000 / 128; ++i) {
        KVOPTT_SendAudio(frame.data(), int(frame.size()), unsigned(i), 0);
        KitSleep(128);
    }
}

// Returns the index of the first frame in an audio packet and serves as the packet's name, since
// it stays the same when the packet is sent again. The packet must hold at least one frame.
uint16_t FirstFrame(const TalkPacket &p) {
    size_t c = 0;
    int commas = 0;
    // ",seq,V803,id,,time,slot,len," : the frames start after the 8th comma of the text.
    for (c = 8; c < p.raw.size() && commas < 8; ++c)
        if (p.raw[c] == ',') commas++;
    const unsigned char *q = reinterpret_cast<const unsigned char *>(p.raw.data() + c);
    return uint16_t(q[2] | (q[3] << 8));
}

TEST_F(PttTest, ResendRulesWhenEveryAudioPacketIsLost) {
    ASSERT_TRUE(StartAndLogin());
    ASSERT_EQ(KVOPTT_RequestTalk(true), 0);
    // Only the audio is dropped. Heartbeats and their answers still pass, so the link stays up for
    // the whole test.
    talk.SetInboundDrop([](const TalkPacket &p) { return p.command == 803; });
    Speak(9);
    // With true the list includes the packets that the server dropped; without it they would be
    // missing.
    auto all = talk.PacketsOf(803, true);
    ASSERT_GT(all.size(), 30u);
    std::map<int, std::vector<TalkPacket>> byFrame;
    uint16_t newest = 0;
    for (auto &p : all) {
        uint16_t f = FirstFrame(p);
        if (!byFrame[f].empty()) {
            // Resent only below 4 s of audio age, at least 500 ms apart.
            EXPECT_LT((int(newest) + 1 - int(f)) * 128, 4000 + 128) << "frame " << f;
            // Never two copies in one resend round, whatever the arrival jitter.
            EXPECT_GE(p.at - byFrame[f].back().at, 250) << "frame " << f;
        }
        if (f > newest) newest = f;
        byFrame[f].push_back(p);
    }
    size_t most = 0;
    for (auto &kv : byFrame) {
        // 4 s of resending at 500 ms leave room for eight sends at most. The check after the loop
        // wants six for at least one packet, so that a client which hardly repeats does not pass.
        EXPECT_LE(kv.second.size(), 8u);
        most = std::max(most, kv.second.size());
        // Copies are queued at least 500 ms apart. On a loaded machine a single
        // arrival can be late by a scheduling slice of the scaled clock, so the
        // spacing is checked over all copies of a frame, where that jitter only
        // counts at the two ends.
        const auto &copies = kv.second;
        if (copies.size() >= 3) {
            const double mean = double(copies.back().at - copies.front().at) / double(copies.size() - 1);
            EXPECT_GE(mean, 450.0) << "frame " << kv.first;
        }
    }
    EXPECT_GE(most, 6u);
}

TEST_F(PttTest, AcknowledgedPacketsAreNotResent) {
    ASSERT_TRUE(StartAndLogin());
    ASSERT_EQ(KVOPTT_RequestTalk(true), 0);
    Speak(4);
    std::map<int, int> sends;
    // Counted by first frame, so a repeat would raise a count to 2.
    for (auto &p : talk.PacketsOf(803)) sends[FirstFrame(p)]++;
    ASSERT_GT(sends.size(), 10u);
    for (auto &kv : sends) EXPECT_EQ(kv.second, 1) << "frame " << kv.first;
}

TEST_F(PttTest, EveryFrameArrivesUnderLossTheResendRulesCover) {
    ASSERT_TRUE(StartAndLogin());
    ASSERT_EQ(KVOPTT_RequestTalk(true), 0);
    // 30 % loss both ways, never more than three losses of the same packet in
    // a row: every packet must get through.
    std::mt19937 rng(7);
    std::map<std::string, int> lost;
    // Guards the random numbers and the loss counts, which the scripts for both directions share.
    std::mutex lm;
    talk.SetInboundDrop([&](const TalkPacket &p) {
        if (p.command != 803) return false;
        std::lock_guard<std::mutex> g(lm);
        // The key starts at the command and leaves out the sequence number before it, so packets
        // that differ only there share one count of losses.
        int &n = lost[p.raw.substr(p.raw.find(",V803,"))];
        // After three losses the packet passes without a draw, which makes its arrival certain as
        // long as the client keeps repeating it.
        bool drop = n < 3 && (rng() % 100) < 30;
        if (drop) n++;
        return drop;
    });
    talk.SetOutboundScript([&](const std::string &d) {
        std::lock_guard<std::mutex> g(lm);
        // Lost acknowledgements make the client repeat packets that did arrive. The set below
        // absorbs those duplicates.
        return d.find(",V803,") != std::string::npos && (rng() % 100) < 30 ? TalkServer::kDrop : TalkServer::kSend;
    });
    Speak(8);
    KitSleep(2000);
    std::set<int> got;
    for (auto &p : talk.PacketsOf(803)) got.insert(FirstFrame(p));
    int frames = 8 * 1000 / 128;
    // Packets of two frames; the last may be unfinished.
    for (int f = 0; f + 1 < frames - 2; f += 2) EXPECT_TRUE(got.count(f)) << "frame " << f;
}

// ---------------------------------------------------------------- audio in
std::string AudioNotice(int slot, uint16_t firstFrame) {
    // Each slot carries two frames, so slot s normally starts with frame 2 * s. A frame takes 12 +
    // 20 bytes, which makes the audio 64 bytes long.
    std::string audio = AudioFrame(firstFrame) + AudioFrame(uint16_t(firstFrame + 1));
    return "," + std::to_string(slot) + "," + std::to_string(audio.size()) + "," + audio;
}

TEST_F(PttTest, ReceivedAudioPlaysInOrderWithoutDuplicates) {
    ASSERT_TRUE(StartAndLogin());
    talk.SendNotice(851, 500, ",3,4,1,0,0,");
    ASSERT_TRUE(talk.WaitFor([&] { return !ptt.Of("talk").empty(); }, kWait));
    EXPECT_EQ(ptt.Of("talk")[0].n, (std::vector<long long>{3, 4, 1}));
    // Slots 0-9 in a shuffled order, slot 4 twice with the same sequence.
    int order[] = {0, 2, 1, 3, 5, 4, 6, 8, 7, 9};
    for (int s : order) {
        talk.SendNotice(853, 600 + s, AudioNotice(s, uint16_t(2 * s)));
        // The repeat has the same sequence number, as when the server missed the reply. It must be
        // neither played nor answered again.
        if (s == 4) talk.SendNotice(853, 600 + s, AudioNotice(s, uint16_t(2 * s)));
        KitSleep(40);
    }
    ASSERT_TRUE(talk.WaitFor([&] { return ptt.Of("audio").size() >= 20; }, kWait));
    // Twenty calls are already there; the pause gives a wrongly repeated frame time to appear
    // before the exact count.
    KitSleep(500);
    auto au = ptt.Of("audio");
    ASSERT_EQ(au.size(), 20u);
    for (size_t i = 0; i < au.size(); ++i) {
        // The frame index equals the position in the list, which shows both the order and that no
        // frame is missing or doubled.
        EXPECT_EQ(au[i].n[2], (long long)i);
        EXPECT_EQ(au[i].n[0], 3);
        EXPECT_EQ(au[i].n[3], 20);
        EXPECT_EQ(au[i].n[4], 1000 + (long long)i);
        EXPECT_EQ(au[i].a[7], ',');
    }
    // One reply per notice; it names the slot and acknowledges earlier ones.
    EXPECT_EQ(RepliesTo(604).size(), 1u);
    auto r = RepliesTo(609);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].fields[5], "C853");
    EXPECT_EQ(r[0].fields[8], "1");
    // The reply names its own slot first, then earlier slots it has received. Slot 7 came just
    // before slot 9 and must be among them.
    EXPECT_EQ(r[0].fields[9].rfind("9|", 0), 0u) << r[0].fields[9];
    EXPECT_NE(r[0].fields[9].find("|7"), std::string::npos);
}

TEST_F(PttTest, GapIsSkippedAfterThreeSecondsOfNewerAudio) {
    ASSERT_TRUE(StartAndLogin());
    talk.SendNotice(851, 500, ",3,4,1,0,0,");
    ASSERT_TRUE(talk.WaitFor([&] { return !ptt.Of("talk").empty(); }, kWait));
    for (int s = 0; s <= 17; ++s) {
        // Slot 5 with frames 10 and 11 is left out. Playing stops after slot 4, with 10 frames
        // played.
        if (s == 5) continue;
        talk.SendNotice(853, 700 + s, AudioNotice(s, uint16_t(2 * s)));
        KitSleep(20);
    }
    ASSERT_TRUE(talk.WaitFor([&] { return ptt.Of("audio").size() >= 10; }, kWait));
    KitSleep(800);
    // Slot 6 (1.536 s) is not yet 3 s older than the newest audio (slot 17, 4.352 s).
    EXPECT_EQ(ptt.Of("audio").size(), 10u);
    // Slot 18 starts at 36 * 128 ms = 4.608 s, which is 3.072 s after slot 6. That passes the
    // limit, so the client gives up on slot 5 and plays on.
    talk.SendNotice(853, 718, AudioNotice(18, 36));
    // 10 frames from slots 0 to 4 and 26 from slots 6 to 18.
    ASSERT_TRUE(talk.WaitFor([&] { return ptt.Of("audio").size() >= 36; }, kWait));
    auto au = ptt.Of("audio");
    // Playing goes from frame 9 straight to frame 12.
    EXPECT_EQ(au[10].n[2], 12);
    EXPECT_EQ(au.back().n[2], 37);
}

TEST_F(PttTest, TalkEndPlaysPendingAudioAndTalkTimesOut) {
    ASSERT_TRUE(StartAndLogin());
    talk.SendNotice(851, 500, ",3,4,1,0,0,");
    ASSERT_TRUE(talk.WaitFor([&] { return ptt.Of("talk").size() == 1; }, kWait));
    // Slot 0 missing: slot 1 waits; the talk end (with audio for slot 2) plays both.
    talk.SendNotice(853, 501, AudioNotice(1, 2));
    KitSleep(300);
    EXPECT_TRUE(ptt.Of("audio").empty());
    std::string audio = AudioFrame(4) + AudioFrame(5);
    // The fields are 3 and 4, then 0 for the end of the talk, slot 2, the length 64 and the audio
    // itself.
    talk.SendNotice(851, 502, ",3,4,0,2," + std::to_string(audio.size()) + "," + audio);
    ASSERT_TRUE(talk.WaitFor([&] { return ptt.Of("talk").size() == 2; }, kWait));
    auto au = ptt.Of("audio");
    ASSERT_EQ(au.size(), 4u);
    EXPECT_EQ(au[0].n[2], 2);
    EXPECT_EQ(au[3].n[2], 5);
    // The last audio must be handed over before the end of the talk is reported, so that an
    // adapter can close its player on that call.
    EXPECT_LE(au[3].at, ptt.Of("talk")[1].at);
    EXPECT_EQ(ptt.Of("talk")[1].n[2], 0);

    // 30 s without an 851 ends the talk.
    talk.SendNotice(851, 503, ",3,4,1,0,0,");
    ASSERT_TRUE(talk.WaitFor([&] { return ptt.Of("talk").size() == 3; }, kWait));
    int64_t began = ptt.Of("talk")[2].at;
    // The wait is in real time: 30 s of the kit's clock are 1500 ms, plus the usual reserve.
    ASSERT_TRUE(talk.WaitFor([&] { return ptt.Of("talk").size() == 4; }, 30000 / kScale + kWait));
    EXPECT_GE(ptt.Of("talk")[3].at - began, 29500);
    EXPECT_EQ(ptt.Of("talk")[3].n[2], 0);
}

// ---------------------------------------------------------------- notices
TEST_F(PttTest, NoticeTable) {
    ASSERT_TRUE(StartAndLogin());
    // A notice and the adapter call it must lead to. In the 859 rows the fifth number sent is the
    // first number after the date in the call. The rows also cover dates with four and with two
    // digits for the year.
    struct Row {
        int command;
        std::string body;
        std::string call;
        std::vector<long long> n;
        std::string a = "", b = "";
    } rows[] = {
        {852, ",1,2,3,4", "switch", {1, 2, 3, 4}},
        {854, ",5,Night shift,Depot", "info", {5}, "Night shift", "Depot"},
        {855, ",6", "member", {6}},
        {856, ",7,8", "append", {7, 8}},
        {857, ",9,10,11", "remove", {9, 10, 11}},
        {858, ",1,2,3,4,11,turn, left!", "tts", {1, 2, 3, 4}, "turn, left!"},
        {859, ",20240229 101112,1,2,3,4,5,7,a,b|c.d", "file", {2024, 2, 29, 10, 11, 12, 5, 1, 2, 3, 4}, "a,b|c.d"},
        {859, ",240301 080910,1,2,3,4,5,3,xyz", "file", {2024, 3, 1, 8, 9, 10, 5, 1, 2, 3, 4}, "xyz"},
    };
    int seq = 900;
    for (auto &r : rows) {
        ptt.Clear();
        talk.SendNotice(r.command, ++seq, r.body);
        // The call is checked as soon as the reply is seen, so this expects the adapter to have
        // been called by then.
        ASSERT_TRUE(talk.WaitFor([&] { return RepliesTo(seq).size() == 1; }, kWait)) << r.command;
        auto c = ptt.Of(r.call);
        ASSERT_EQ(c.size(), 1u) << r.command;
        EXPECT_EQ(c[0].n, r.n) << r.command;
        EXPECT_EQ(c[0].a, r.a) << r.command;
        EXPECT_EQ(c[0].b, r.b) << r.command;
        auto rep = RepliesTo(seq)[0];
        EXPECT_EQ(rep.fields[5], "C" + std::to_string(r.command));
        EXPECT_EQ(rep.fields[8], "1");
    }
    // Too few fields, or a length past the packet: result 0, no call.
    for (auto body : {std::string(",1,2,3"), std::string(",1,2,3,4,50,short"), std::string(",")}) {
        ptt.Clear();
        // Picks the command by the body: "," stands for an 855 sent with no fields, the long one
        // is an 858 whose length 50 exceeds its 5 characters, and the short one is an 852 with
        // three of its four numbers.
        int cmd = body == "," ? 855 : (body.size() > 8 ? 858 : 852);
        talk.SendNotice(cmd, ++seq, body == "," ? "" : body);
        ASSERT_TRUE(talk.WaitFor([&] { return RepliesTo(seq).size() == 1; }, kWait)) << body;
        EXPECT_EQ(RepliesTo(seq)[0].fields[8], "0");
        EXPECT_EQ(ptt.Count(), 0u);
    }
    // Unknown: no answer.
    talk.SendNotice(870, ++seq, ",1,2,3");
    KitSleep(1000);
    EXPECT_TRUE(RepliesTo(seq).empty());
    // A duplicate within 60 s is ignored; after the sweep it is handled again.
    ptt.Clear();
    talk.SendNotice(855, 990, ",44");
    talk.SendNotice(855, 990, ",44");
    ASSERT_TRUE(talk.WaitFor([&] { return RepliesTo(990).size() == 1; }, kWait));
    KitSleep(3000);
    EXPECT_EQ(RepliesTo(990).size(), 1u);
    EXPECT_EQ(ptt.Of("member").size(), 1u);
    // 121 s are about 6 real seconds. They are longer than two periods of 60 s, so the remembered
    // number is gone whatever the moment of the sweep was.
    KitSleep(121000);
    talk.SendNotice(855, 990, ",44");
    ASSERT_TRUE(talk.WaitFor([&] { return RepliesTo(990).size() == 2; }, kWait));
    EXPECT_EQ(ptt.Of("member").size(), 2u);
}

TEST_F(PttTest, NoticesFromAnotherSenderAreDropped) {
    ASSERT_TRUE(StartAndLogin());
    // The last argument makes these come from a foreign port. Their content is well formed, so the
    // sender is the sole reason to drop them.
    talk.SendNotice(851, 10, ",3,4,1,0,0,", true);
    talk.SendNotice(858, 11, ",1,2,3,4,2,hi", true);
    KitSleep(1500);
    EXPECT_TRUE(ptt.Of("talk").empty());
    EXPECT_TRUE(ptt.Of("tts").empty());
    EXPECT_TRUE(RepliesTo(10).empty());
}

// ---------------------------------------------------------------- HTTP
struct HttpCalls {
    // Callbacks arrive on another thread than the test's, so Cb(), Done() and Kinds() take this
    // mutex.
    std::mutex m;
    std::vector<int> kinds;
    std::vector<tagKVOPttGroup> groups;
    std::vector<tagKVOPttMember> members;
    std::string buffer;
    std::vector<int64_t> at;
    static void Cb(int kind, void *data, int user) {
        // The user value is an int and may be too narrow for a pointer, so it is an index into
        // Table(). Entry 0 is null, so a request that can call back must not be started with user
        // 0.
        auto *self = reinterpret_cast<HttpCalls *>(intptr_t(user) == 0 ? nullptr : Table()[size_t(user)]);
        std::lock_guard<std::mutex> g(self->m);
        self->kinds.push_back(kind);
        self->at.push_back(Tick());
        // Copies the record, so the test does not depend on the pointer after the callback has
        // returned.
        if (kind == KVOPTT_HTTP_GROUP) self->groups.push_back(*static_cast<tagKVOPttGroup *>(data));
        if (kind == KVOPTT_HTTP_MEMBER) self->members.push_back(*static_cast<tagKVOPttMember *>(data));
        if (kind == KVOPTT_HTTP_BUFFER) {
            auto *b = static_cast<tagKVOPttBuffer *>(data);
            // Uses the given length, as a download may hold zero bytes.
            self->buffer.assign(b->pData, size_t(b->nLength));
        }
    }
    static std::vector<HttpCalls *> &Table() {
        // Entry 0 is reserved, so the first Register() returns 1.
        static std::vector<HttpCalls *> t(1, nullptr);
        return t;
    }
    int Register() {
        // The entry stays in the table for good, so the object must outlive the request that it
        // was registered for.
        Table().push_back(this);
        return int(Table().size() - 1);
    }
    bool Done() {
        std::lock_guard<std::mutex> g(m);
        // The last callback of a request is either finished or failed; records and buffers come
        // before it.
        return !kinds.empty() && (kinds.back() == KVOPTT_HTTP_FINISHED || kinds.back() == KVOPTT_HTTP_FAILED);
    }
    std::vector<int> Kinds() {
        std::lock_guard<std::mutex> g(m);
        return kinds;
    }
};

TEST_F(PttTest, GroupListByContentLength) {
    ASSERT_TRUE(StartAndLogin());
    InfoServer::Response r;
    // The second group gives its ID as text and has a name of 80 characters, longer than the
    // record holds.
    r.body = "{\"groups\":[{\"ID\":12,\"Name\":\"Night\",\"CompanyID\":3,\"Type\":2,\"Creater\":5,\"Remarks\":\"r\"},"
             "{\"ID\":\"13\",\"Name\":\"" + std::string(80, 'n') + "\"}]}";
    // Sends the body in pieces of 7 bytes, so the client has to collect it over many reads.
    r.pieceBytes = 7;
    info.SetRoute("/8/1", r);
    HttpCalls calls;
    KVOPTT_HANDLE h = nullptr;
    ASSERT_EQ(KVOPTT_ReadGroupList(&h, calls.Register(), &HttpCalls::Cb), 0);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(info.WaitFor([&] { return calls.Done(); }, kWait));
    EXPECT_EQ(calls.Kinds(), (std::vector<int>{3, 3, 1}));
    EXPECT_EQ(calls.groups[0].nID, 12);
    EXPECT_STREQ(calls.groups[0].szName, "Night");
    EXPECT_EQ(calls.groups[0].nCompanyID, 3);
    EXPECT_EQ(calls.groups[0].ucType, 2);
    EXPECT_EQ(calls.groups[0].nCreater, 5);
    EXPECT_STREQ(calls.groups[0].szRemarks, "r");
    EXPECT_EQ(calls.groups[1].nID, 13);
    // The name is cut to 63 characters, with the closing zero still inside the field.
    EXPECT_EQ(strlen(calls.groups[1].szName), 63u);
    auto rq = info.Requests();
    ASSERT_EQ(rq.size(), 1u);
    EXPECT_EQ(rq[0].line, "GET /8/1?DevIDNO=ID1 HTTP/1.1");
    ASSERT_GE(rq[0].headerLines.size(), 5u);
    EXPECT_EQ(rq[0].headerLines[0], "Host: 127.0.0.1");
    EXPECT_EQ(rq[0].headerLines[1], "Connection: keep-alive");
    EXPECT_EQ(rq[0].headers.count("content-length"), 0u);
    EXPECT_EQ(KVOPTT_CloseReadHandle(h), 0);
    EXPECT_EQ(KVOPTT_CloseReadHandle(nullptr), -1);
}

TEST_F(PttTest, MembersInEveryFraming) {
    ASSERT_TRUE(StartAndLogin());
    // The second member has its TerminalID as text and no Name, the third no DevIDNO. Absent texts
    // must come out empty.
    std::string body = "{\"members\":[{\"DispID\":1,\"TerminalID\":21,\"DevIDNO\":\"D1\",\"Name\":\"Ann\",\"Status\":1,"
                       "\"Level\":2,\"TerminalType\":3},{\"DispID\":2,\"TerminalID\":\"22\",\"DevIDNO\":\"D2\"},"
                       "{\"DispID\":3,\"TerminalID\":23,\"Name\":\"Cy\"}]}";
    // The same body is sent in chunks, until the close and with a length, partly with lower-case
    // header names and in small pieces. The result must be the same for each.
    struct Case {
        InfoServer::Framing framing;
        int chunks;
        bool lower;
        size_t piece;
    } cases[] = {{InfoServer::kChunked, 4, false, 0}, {InfoServer::kChunked, 5, true, 3},
                 {InfoServer::kClose, 0, false, 9},   {InfoServer::kLength, 0, true, 0}};
    for (auto &c : cases) {
        InfoServer::Response r;
        r.body = body;
        r.framing = c.framing;
        r.chunks = c.chunks;
        r.lowerCaseHeaders = c.lower;
        r.pieceBytes = c.piece;
        info.SetRoute("/8/3", r);
        HttpCalls calls;
        KVOPTT_HANDLE h = nullptr;
        int groups[2] = {1, 2};
        ASSERT_EQ(KVOPTT_ReadGroupMember(&h, groups, 2, calls.Register(), &HttpCalls::Cb), 0);
        ASSERT_TRUE(info.WaitFor([&] { return calls.Done(); }, kWait)) << int(c.framing);
        EXPECT_EQ(calls.Kinds(), (std::vector<int>{4, 4, 4, 1})) << int(c.framing);
        ASSERT_EQ(calls.members.size(), 3u);
        EXPECT_EQ(calls.members[0].nTerminalID, 21);
        EXPECT_STREQ(calls.members[0].szName, "Ann");
        EXPECT_EQ(calls.members[0].ucTerminalType, 3);
        EXPECT_EQ(calls.members[1].nTerminalID, 22);
        EXPECT_STREQ(calls.members[1].szName, "");
        EXPECT_STREQ(calls.members[2].szDevIDNO, "");
        // The group numbers are joined with "|", which goes into the request line as it is.
        EXPECT_EQ(info.Requests().back().path, "/8/3?GroupIDS=1|2");
        KVOPTT_CloseReadHandle(h);
    }
}

TEST_F(PttTest, UploadAndDownload) {
    ASSERT_TRUE(StartAndLogin());
    std::string file = dir + "/talk.aac";
    std::string content;
    // 7 and 256 have no common factor, so the bytes run through all 256 values, zero and line ends
    // included.
    for (int i = 0; i < 5000; ++i) content += char(i * 7);
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // upload reads it.
    std::ofstream(file, std::ios::binary) << content;
    info.SetRoute("/8/5", {200, "{}"});
    HttpCalls up;
    KVOPTT_HANDLE h = nullptr;
    ASSERT_EQ(KVOPTT_UploadFile(&h, 4, 5, 6, file.c_str(), 12, up.Register(), &HttpCalls::Cb), 0);
    ASSERT_TRUE(info.WaitFor([&] { return up.Done(); }, kWait));
    EXPECT_EQ(up.Kinds(), (std::vector<int>{1}));
    auto rq = info.Requests().back();
    EXPECT_EQ(rq.line, "POST /8/5?DevIDNO=ID1&TotalSecond=12&GroupID=4&TerminalID=5&FileType=6 HTTP/1.1");
    EXPECT_EQ(rq.headers["content-length"], "5000");
    EXPECT_EQ(rq.body, content);
    KVOPTT_CloseReadHandle(h);
    // A file that cannot be read is refused rather than uploaded empty.
    EXPECT_EQ(KVOPTT_UploadFile(&h, 4, 5, 6, (dir + "/none.aac").c_str(), 12, 0, &HttpCalls::Cb), -1);
    // The handle still held the closed one from above, so the null shows that a refused call
    // resets it.
    EXPECT_EQ(h, nullptr);

    HttpCalls ub;
    // The length is given as 7, so the zero byte in the middle does not end the upload.
    ASSERT_EQ(KVOPTT_UploadBuffer(&h, 1, 2, 3, "abc\0def", 7, 1, ub.Register(), &HttpCalls::Cb), 0);
    ASSERT_TRUE(info.WaitFor([&] { return ub.Done(); }, kWait));
    EXPECT_EQ(info.Requests().back().body, std::string("abc\0def", 7));
    KVOPTT_CloseReadHandle(h);

    InfoServer::Response d;
    // The hexadecimal escape takes in the "b", so the second byte is 0x1B and the data has 19
    // bytes. It contains what looks like a last chunk, which must be read as data because the
    // chunk sizes cover it.
    d.body = std::string("\x00\x01binary,\r\n0\r\n\r\nrest", 19);
    d.framing = InfoServer::kChunked;
    d.chunks = 3;
    info.SetRoute("/files/a.aac", d);
    HttpCalls db;
    ASSERT_EQ(KVOPTT_DownBuffer(&h, "/files/a.aac", db.Register(), &HttpCalls::Cb), 0);
    ASSERT_TRUE(info.WaitFor([&] { return db.Done(); }, kWait));
    // A download to memory delivers the buffer and then the end. The download to a file below
    // reports the end alone.
    EXPECT_EQ(db.Kinds(), (std::vector<int>{5, 1}));
    EXPECT_EQ(db.buffer, d.body);
    KVOPTT_CloseReadHandle(h);

    HttpCalls df;
    std::string local = dir + "/down.aac";
    ASSERT_EQ(KVOPTT_DownFile(&h, "/files/a.aac", local.c_str(), df.Register(), &HttpCalls::Cb), 0);
    ASSERT_TRUE(info.WaitFor([&] { return df.Done(); }, kWait));
    EXPECT_EQ(df.Kinds(), (std::vector<int>{1}));
    EXPECT_EQ(ReadAll(local), d.body);
    KVOPTT_CloseReadHandle(h);

    // A path that would split the request line is refused before sending.
    size_t before = info.Requests().size();
    EXPECT_EQ(KVOPTT_DownBuffer(&h, "/files/a.aac HTTP/1.1\r\nX-Evil: 1\r\n", 0, &HttpCalls::Cb), -1);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(KVOPTT_DownBuffer(&h, "/files/with space", 0, &HttpCalls::Cb), -1);
    KitSleep(500);
    EXPECT_EQ(info.Requests().size(), before);
}

TEST_F(PttTest, FailedAttemptsRetryThenReportFailure) {
    ASSERT_TRUE(StartAndLogin());
    HttpCalls calls;
    KVOPTT_HANDLE h = nullptr;
    // No route: 404.
    ASSERT_EQ(KVOPTT_DownBuffer(&h, "/missing", calls.Register(), &HttpCalls::Cb), 0);
    ASSERT_TRUE(info.WaitFor([&] { return calls.Done(); }, 45000 / kScale + kWait));
    EXPECT_EQ(calls.Kinds(), (std::vector<int>{2}));
    auto rq = info.Requests();
    // Three attempts about 15 s apart, then a single failure report; the failed attempts in
    // between are not reported.
    ASSERT_EQ(rq.size(), 3u);
    EXPECT_GE(rq[1].at - rq[0].at, 14900);
    EXPECT_GE(rq[2].at - rq[1].at, 14900);
    EXPECT_LE(rq[2].at - rq[0].at, 33000);
    KVOPTT_CloseReadHandle(h);

    // A download file that cannot be written is a failure, not a success.
    info.SetRoute("/f", {200, "data"});
    HttpCalls bad;
    // The server answers this request well, but the folder does not exist, so the failure can come
    // only from writing the file.
    std::string local = dir + "/no/such/folder/x";
    ASSERT_EQ(KVOPTT_DownFile(&h, "/f", local.c_str(), bad.Register(), &HttpCalls::Cb), 0);
    ASSERT_TRUE(info.WaitFor([&] { return bad.Done(); }, 45000 / kScale + kWait));
    EXPECT_EQ(bad.Kinds(), (std::vector<int>{2}));
    KVOPTT_CloseReadHandle(h);
}

TEST_F(PttTest, ClosedHandleGetsNoFurtherCallbacks) {
    ASSERT_TRUE(StartAndLogin());
    HttpCalls calls;
    KVOPTT_HANDLE h = nullptr;
    ASSERT_EQ(KVOPTT_DownBuffer(&h, "/missing", calls.Register(), &HttpCalls::Cb), 0);
    // The first attempt has reached the server, so the handle is closed while the request is still
    // between attempts.
    ASSERT_TRUE(info.WaitFor([&] { return info.Requests().size() == 1; }, kWait));
    EXPECT_EQ(KVOPTT_CloseReadHandle(h), 0);
    // Longer than the 30 s or so that three attempts take, so a retry or a failure report from the
    // closed handle would have come by now.
    KitSleep(50000);
    EXPECT_TRUE(calls.Kinds().empty());
    // One attempt that was already under way at the close is tolerated, but not the full three.
    EXPECT_LE(info.Requests().size(), 2u);
    // Reaped by now: closing it again finds nothing.
    EXPECT_EQ(KVOPTT_CloseReadHandle(h), -1);
}

}  // namespace
