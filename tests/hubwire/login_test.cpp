// Directory login against the simulator: request bytes, reply table, redirect,
// notifications, keep-alive, silence and log-out, the one-shot requests, and
// hostile replies.
#include "HubwireFixture.h"

#include <arpa/inet.h>
#include <unistd.h>

#include "platform/core/Debug.h"
#include "streamio/StreamioApi.h"
#include "tests/common/SilentRedirect.h"

using namespace hwtest;
using fleetsim::Is;
using fleetsim::Transport;

namespace {
// Filter for the simulator's log. Counting with it shows how many login attempts were sent, so a
// count of 1 after a long wait means no retry.
auto LoginReq = Is(Transport::Udp, 1, 1);

// What the media library was handed: the server its requests go to and the session.
struct MediaServer {
    std::string addr;
    unsigned short port = 0;
    std::string session;
};
// Uses EXPECT because an ASSERT cannot return from a function that gives a value. If the call
// fails, the zeroed buffers still yield empty texts, and the caller's own comparisons report the
// rest.
MediaServer StreamioServer() {
    char addr[80] = {}, session[40] = {};
    MediaServer m;
    EXPECT_EQ(STREAMIO_GetDirSvr(addr, sizeof(addr), &m.port, session, sizeof(session)), 0);
    m.addr = addr;
    m.session = session;
    return m;
}
}

TEST_F(HubwireSim, LoginSendsExactRequestAndTakesLongReply) {
    fleetsim::LoginScript s;
    s.session = "S-1";
    s.serverVersion = 2;
    s.workMode = 7;
    s.dispatch = 1;
    s.modifyPwdByte = 1;
    sim.SetLogin(s);
    Login();

    auto reqs = sim.Log().Select(LoginReq);
    ASSERT_EQ(reqs.size(), 1u);
    const auto& b = reqs[0].bytes;
    ASSERT_EQ(b.size(), 468u);
    // The whole request is compared, so each byte not set below must be zero, including the unused
    // tail of every text field.
    std::vector<uint8_t> expect(468, 0);
    expect[0] = 0x23;
    expect[1] = 0x08;
    expect[2] = 1;  // sequence 1
    expect[5] = 1;
    expect[6] = 1;
    uint32_t total = 468;
    // 468 is 0x1D4, so the length at offset 8 goes out as D4 01 00 00, low byte first. It counts
    // the 48-byte head as well.
    std::memcpy(&expect[8], &total, 4);
    // Sixteen bytes are the 15 characters and the closing zero. The company at 112 and the user at
    // 144 are fields of 32 bytes each.
    std::memcpy(&expect[48], "V3.0.1.2 120109", 16);
    std::memcpy(&expect[112], "co", 2);
    std::memcpy(&expect[144], "user", 4);
    // The digest travels as 32 hex characters, not as 16 raw bytes. Its field runs from 176 to
    // 432, where the login type follows.
    std::memcpy(&expect[176], "a632b3fb0120af6adb6106d3d9b0f4dd", 32);
    expect[432] = 1;  // login type 0 is sent as 1
    EXPECT_EQ(b, expect);

    char session[40] = {};
    HUBWIRE_GetSession(session, sizeof(session));
    EXPECT_STREQ(session, "S-1");
    EXPECT_EQ(HUBWIRE_GetSvrVersion(), 2);
    EXPECT_EQ(HUBWIRE_GetSvrWorkMode(), 7);
    EXPECT_EQ(HUBWIRE_IsDispatch(), 1);
    // The sense is reversed: the reply byte 1 set above reads back as 0. Without a long reply the
    // getter gives 1, as the next test shows.
    EXPECT_EQ(HUBWIRE_IsModifyPwd(), 0);
    char addr[80];
    unsigned short port = 0;
    ASSERT_EQ(HUBWIRE_GetDirSvr(addr, sizeof(addr), &port, session, sizeof(session)), 0);
    EXPECT_STREQ(addr, "127.0.0.1");
    EXPECT_EQ(port, sim.Port());
}

TEST_F(HubwireSim, ShortSuccessReplyKeepsFlagsAndEmptyPasswordSendsNoDigest) {
    fleetsim::LoginScript s;
    s.longForm = false;
    s.serverVersion = 1;
    sim.SetLogin(s);
    Login("");
    auto reqs = sim.Log().Select(LoginReq);
    ASSERT_EQ(reqs.size(), 1u);
    // An empty password leaves the digest field all zero. HUBWIRE_CheckLogin differs: it sends the
    // MD5 of the empty text, as OneShotRequests checks.
    EXPECT_TRUE(AllZero(reqs[0].bytes.data() + 176, 256));
    EXPECT_EQ(HUBWIRE_GetSvrVersion(), 0);
    // Work mode and the modify-password flag are not taken from a short reply, so they read 0 and
    // 1 here.
    EXPECT_EQ(HUBWIRE_GetSvrWorkMode(), 0);
    EXPECT_EQ(HUBWIRE_IsModifyPwd(), 1);
}

// One row of the refusal table: the result byte the server sends and the message the host's
// callback must get for it.
struct FailureCase {
    int result;
    int message;
    bool bare = false;  // the refusal is a bare 48-byte head
};
// GoogleTest finds this by argument lookup and uses it to name the failing row instead of dumping
// its bytes. It must stay in the namespace of the type.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << "result " << c.result << (c.bare ? " bare" : ""); }


class LoginFailure : public HubwireSim, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoginFailure, ResultByteGivesMessageAndEndsFirstLogin) {
    fleetsim::LoginScript s;
    s.result = uint8_t(GetParam().result);
    s.bareRefusal = GetParam().bare;
    sim.SetLogin(s);
    ASSERT_EQ(HUBWIRE_LoginDirSvr("127.0.0.1", sim.Port(), "co", "user", "pw", 1), 0);
    ASSERT_TRUE(loginMsgs.WaitCount(1, 5000));
    EXPECT_EQ(loginMsgs.Items()[0], GetParam().message);
    // The host can tell a refusal from a silent server, whatever the message.
    HUBWIRE_LOGINEND end{};
    ASSERT_EQ(HUBWIRE_GetLoginEnd(&end), 0);
    EXPECT_EQ(end.reason, HUBWIRE_LOGINEND_ANSWERED);
    // The message can fold several results into one, but the raw result is kept: 99 gives message
    // 1 and still reads 99 here.
    EXPECT_EQ(end.result, GetParam().result);
    EXPECT_STREQ(end.server, "127.0.0.1");
    EXPECT_EQ(end.port, sim.Port());
    EXPECT_EQ(end.dirPort, sim.Port());
    // The first login of a thread ends it: no further attempt.
    std::this_thread::sleep_for(std::chrono::milliseconds(RealMs(30000)));
    EXPECT_EQ(sim.Log().Count(LoginReq), 1u);
    char addr[80], session[40];
    unsigned short port;
    // A refused login leaves the hubwire side without a server to hand out, while the media
    // library keeps the one it was given.
    EXPECT_EQ(HUBWIRE_GetDirSvr(addr, 80, &port, session, 40), 1);
    // The media library was given the directory server when the login started.
    EXPECT_EQ(StreamioServer().addr, "127.0.0.1");
    EXPECT_EQ(StreamioServer().port, sim.Port());
}

// Message numbers are not result numbers: 4 gives 6 and 15 gives 16. Results 3 and 99 have no
// message of their own and fall to 1. The last three rows repeat 1, 2 and 4 as a bare head, which
// must be read the same way.
INSTANTIATE_TEST_SUITE_P(Table, LoginFailure,
                         ::testing::Values(FailureCase{1, 3}, FailureCase{2, 4}, FailureCase{4, 6}, FailureCase{6, 9},
                                           FailureCase{9, 10}, FailureCase{13, 13}, FailureCase{14, 14},
                                           FailureCase{15, 16}, FailureCase{3, 1}, FailureCase{99, 1}, FailureCase{1, 3, true},
                                           FailureCase{2, 4, true}, FailureCase{4, 6, true}));

TEST_F(HubwireSim, RedirectGoesToTheNamedServer) {
    fleetsim::PlatformServer second("127.0.0.2");
    ASSERT_TRUE(second.Start());
    sim.SetLogin(RedirectTo(second));
    fleetsim::LoginScript ok;
    ok.session = "S-2";
    second.SetLogin(ok);
    Login();
    // Exactly one request reaches the second server, so the redirect was followed once and its
    // answer taken at the first try.
    EXPECT_EQ(second.Log().Count(LoginReq), 1u);
    char addr[80], session[40];
    unsigned short port;
    ASSERT_EQ(HUBWIRE_GetDirSvr(addr, 80, &port, session, 40), 0);
    EXPECT_STREQ(addr, "127.0.0.2");
    EXPECT_EQ(port, second.Port());
    EXPECT_STREQ(session, "S-2");
    // The media library asks the server logged in to, with the new session.
    const MediaServer media = StreamioServer();
    EXPECT_EQ(media.addr, "127.0.0.2");
    EXPECT_EQ(media.port, second.Port());
    EXPECT_EQ(media.session, "S-2");
    // Log out while the second server still runs. It is a local of this test, and the client would
    // otherwise stay logged in to a server that is gone.
    HUBWIRE_LogoutDirSvr();
    second.Stop();
}

// A name that does not resolve ends the attempt before any request, with its
// reason; a redirect to a silent server names where the request went.
TEST_F(HubwireSim, UnresolvedNameAndSilentRedirectSayWhatHappened) {
    // A label longer than 63 characters is refused by the resolver itself, so
    // no name server is asked.
    const std::string unresolved = std::string(64, 'n') + ".invalid";
    // "::1" is a valid IPv6 address but counts as unresolved here, like the overlong label.
    for (const std::string& name : {unresolved, std::string("::1")}) {
        // The count is taken before the login starts, because the callback may run before the call
        // returns. It is also the index of the new message.
        const size_t seen = loginMsgs.Size();
        ASSERT_EQ(HUBWIRE_LoginDirSvr(name.c_str(), sim.Port(), "co", "user", "pw", 1), 0);
        ASSERT_TRUE(loginMsgs.WaitCount(seen + 1, 5000)) << name;
        EXPECT_EQ(loginMsgs.Items()[seen], 1);
        HUBWIRE_LOGINEND end{};
        ASSERT_EQ(HUBWIRE_GetLoginEnd(&end), 0);
        EXPECT_EQ(end.reason, HUBWIRE_LOGINEND_UNRESOLVED) << name;
        // The name comes back as the caller gave it. At 64 + 8 = 72 characters the long one still
        // fits whole.
        EXPECT_EQ(end.server, name);
    }
    EXPECT_EQ(sim.Log().Count(LoginReq), 0u);

    // Nothing listens on 127.0.0.2 at the redirect's port.
    fleetsim::LoginScript redirect;
    ASSERT_TRUE(fleettest::RedirectToSilentPort(&redirect));
    const uint16_t silentPort = redirect.redirectPort;
    sim.SetLogin(redirect);
    const size_t seen = loginMsgs.Size();
    ASSERT_EQ(HUBWIRE_LoginDirSvr("127.0.0.1", sim.Port(), "co", "user", "pw", 1), 0);
    // The wait is long because the attempt fails only after its unanswered requests have run out.
    ASSERT_TRUE(loginMsgs.WaitCount(seen + 1, 60000));
    EXPECT_EQ(loginMsgs.Items()[seen], 1);
    HUBWIRE_LOGINEND end{};
    ASSERT_EQ(HUBWIRE_GetLoginEnd(&end), 0);
    EXPECT_EQ(end.reason, HUBWIRE_LOGINEND_NO_ANSWER);
    EXPECT_STREQ(end.server, "127.0.0.2");
    // port is where the last request went, the redirect's target, while dirPort stays the port the
    // caller passed in.
    EXPECT_EQ(end.port, silentPort);
    EXPECT_EQ(end.dirPort, sim.Port());
}

namespace {
void OnDevChange(int value, void* user) { static_cast<Recorder<int>*>(user)->Add(value); }
}

struct NotifyCase {
    // Number of the notification. In the rows that are acknowledged, the ack is this number plus
    // one, such as 7 and 8.
    int sub;
    int message;   // -1: none
    int ack;       // -1: none
    bool ackFirst; // the ack arrives before the message is reported
    bool staysLoggedIn;
};
void PrintTo(const NotifyCase& c, std::ostream* os) { *os << "sub " << c.sub; }


class LoginNotify : public HubwireSim, public ::testing::WithParamInterface<NotifyCase> {};

TEST_P(LoginNotify, NotificationTable) {
    const NotifyCase c = GetParam();
    Recorder<int> devChanges;
    HUBWIRE_DEVDeviceChangeCB(&devChanges, &OnDevChange);
    Login();
    // The host's callback runs before or after the ack; seen from here, the
    // order of the two arrivals tells which came first.
    std::atomic<size_t> acksAtMessage{SIZE_MAX};
    struct Ctx {
        fleetsim::PlatformServer* sim;
        int ack;
        std::atomic<size_t>* acks;
        Recorder<int>* msgs;
    } ctx{&sim, c.ack, &acksAtMessage, &loginMsgs};
    // Takes the place of the fixture's callback but still feeds loginMsgs. The lambda captures
    // nothing, as it must turn into a plain function pointer, so its state comes through ctx.
    HUBWIRE_RegLoginMsg(&ctx, [](int m, void* u) {
        auto* x = static_cast<Ctx*>(u);
        if (x->ack >= 0) {
            // An ack sent before the callback gets 30 ms to reach the log and is counted as 1. One
            // that is sent after the callback is held back by this sleep, so the count stays 0.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            // The count is stored before the message is added: the test thread wakes on the
            // message and reads the count straight away.
            x->acks->store(x->sim->Log().Count(Is(Transport::Udp, 1, x->ack)));
        }
        x->msgs->Add(m);
    });
    ASSERT_TRUE(sim.Notify(uint16_t(c.sub)));
    if (c.ack >= 0) {
        EXPECT_TRUE(sim.Log().WaitFor(Is(Transport::Udp, 1, c.ack), 1, 3000));
        auto acks = sim.Log().Select(Is(Transport::Udp, 1, c.ack));
        // The notification is acknowledged once, with a bare 48-byte head whose length field says
        // 48.
        ASSERT_EQ(acks.size(), 1u);
        EXPECT_EQ(acks[0].bytes.size(), 48u);
        EXPECT_EQ(U32(acks[0].bytes.data() + 8), 48u);
    }
    if (c.message >= 0) {
        // The first message is the login's own success, so the notification's is the second, at
        // index 1.
        ASSERT_TRUE(loginMsgs.WaitCount(2, 3000));
        EXPECT_EQ(loginMsgs.Items()[1], c.message);
        if (c.ack >= 0) {
            EXPECT_EQ(acksAtMessage.load(), c.ackFirst ? 1u : 0u);
        }
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(loginMsgs.Size(), 1u);
    }
    // Notification 13 reaches the host through the device-change callback, with the value 0, and
    // not as a login message.
    if (c.sub == 13) {
        ASSERT_TRUE(devChanges.WaitCount(1, 2000));
        EXPECT_EQ(devChanges.Items()[0], 0);
    }
    char addr[80], session[40];
    unsigned short port;
    EXPECT_EQ(HUBWIRE_GetDirSvr(addr, 80, &port, session, 40), c.staysLoggedIn ? 0 : 1);
    if (!c.staysLoggedIn && c.sub != 6) {
        // No further login attempts after these.
        std::this_thread::sleep_for(std::chrono::milliseconds(RealMs(25000)));
        EXPECT_EQ(sim.Log().Count(LoginReq), 1u);
    }
    // ctx lives on this test's stack, so the callback must be gone before the function returns.
    HUBWIRE_RegLoginMsg(nullptr, nullptr);
}

// Rows 7 and 23 acknowledge first and then tell the host; 11, 15 and 17 do it the other way round.
// Rows 25 and 99 cause neither ack nor message and keep the login; ackFirst is not read for them.
INSTANTIATE_TEST_SUITE_P(Table, LoginNotify,
                         ::testing::Values(NotifyCase{7, 7, 8, true, false}, NotifyCase{11, 8, 12, false, false},
                                           NotifyCase{13, -1, 14, true, true}, NotifyCase{15, 11, 16, false, false},
                                           NotifyCase{17, 12, 18, false, false}, NotifyCase{23, 15, 24, true, false},
                                           NotifyCase{25, -1, -1, true, true}, NotifyCase{99, -1, -1, true, true}));

TEST_F(HubwireSim, NotificationSixLogsInAgainAfterTenSeconds) {
    Login();
    uint32_t loginTick = sim.Log().Select(LoginReq)[0].tick;
    ASSERT_TRUE(sim.Notify(6));
    // Three messages in all: 0 for the first login, 1 for the session lost, 0 for the second
    // login. The ten seconds pass on the library's clock, so 5 real seconds are enough.
    ASSERT_TRUE(loginMsgs.WaitCount(3, 5000));
    EXPECT_EQ(loginMsgs.Items()[1], 1);
    EXPECT_EQ(loginMsgs.Items()[2], 0);
    auto reqs = sim.Log().Select(LoginReq);
    ASSERT_EQ(reqs.size(), 2u);
    // Measured from the first login request, not from the notification, with half a second of
    // slack below the ten.
    EXPECT_GE(platform::TickDiff(reqs[1].tick, loginTick), 9500u);
}

TEST_F(HubwireSim, NotificationWithWrongLengthIsIgnored) {
    Login();
    // The table shows that a well-formed 7 is acknowledged and ends the session. With the wrong
    // length it must do neither.
    ASSERT_TRUE(sim.Notify(7, 4));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(sim.Log().Count(Is(Transport::Udp, 1, 8)), 0u);
    EXPECT_EQ(loginMsgs.Size(), 1u);
}

TEST_F(HubwireSim, KeepAliveSilenceAndLogout) {
    Login();
    // Keep-alives about every 10 s with the session.
    ASSERT_TRUE(sim.Log().WaitFor(Is(Transport::Udp, 1, 5), 3, RealMs(45000)));
    auto keeps = sim.Log().Select(Is(Transport::Udp, 1, 5));
    EXPECT_EQ(keeps[0].bytes.size(), 48u);
    EXPECT_EQ(keeps[0].head.session, "S-1");
    // The gap is taken between the second and third keep-alive, two sends of the running cycle, so
    // the time since login does not enter it.
    uint32_t gap = platform::TickDiff(keeps[2].tick, keeps[1].tick);
    EXPECT_GE(gap, 9000u);
    EXPECT_LE(gap, 20000u);

    // The server stops answering: message 2 about 120 s after the last datagram, then a new login at once.
    // The last keep-alive is read before the server turns silent: one that arrives after the switch
    // goes unanswered, and timing from it would cut up to one keep-alive interval off the silence.
    uint32_t lastAnswer = sim.Log().Select(Is(Transport::Udp, 1, 5)).back().tick;
    fleetsim::LoginScript quiet;
    quiet.answerKeepAlive = false;
    // Logins must go unanswered too, or the new attempt could succeed before the silence has been
    // checked.
    quiet.mode = fleetsim::LoginScript::Mode::Silent;
    sim.SetLogin(quiet);
    ASSERT_TRUE(loginMsgs.WaitCount(2, RealMs(200000)));
    // Both ends are ticks of the library's clock, so the limits are in its milliseconds, while the
    // wait above is scaled to real time.
    uint32_t silentFor = platform::TickDiff(platform::GetTickCount(), lastAnswer);
    EXPECT_EQ(loginMsgs.Items()[1], 2);
    EXPECT_GE(silentFor, 110000u);
    EXPECT_LE(silentFor, 170000u);
    EXPECT_TRUE(sim.Log().WaitFor(LoginReq, 2, 2000));

    // The default script answers again, so the login attempt already under way succeeds without a
    // new call from the host.
    sim.SetLogin(fleetsim::LoginScript{});
    ASSERT_TRUE(loginMsgs.WaitCount(3, RealMs(60000)));
    EXPECT_EQ(loginMsgs.Items().back(), 0);
    // Emptied before the log-out, so the counts below hold just what the log-out sends.
    sim.Log().Clear();
    EXPECT_EQ(HUBWIRE_LogoutDirSvr(), 0);
    EXPECT_TRUE(sim.Log().WaitFor(Is(Transport::Udp, 1, 3), 2, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The log-out message goes out twice; the short pause would let a third one show up.
    EXPECT_EQ(sim.Log().Count(Is(Transport::Udp, 1, 3)), 2u);
    char session[40] = {};
    HUBWIRE_GetSession(session, sizeof(session));
    // The session text outlives the log-out, though the calls below treat the client as logged
    // out.
    EXPECT_STREQ(session, "S-1");
    // Logged out: commands are refused and the server address is not handed out.
    EXPECT_EQ(HUBWIRE_MCSendText("D1", "hi", nullptr, nullptr), 101);
    char addr[80];
    unsigned short port;
    EXPECT_EQ(HUBWIRE_GetDirSvr(addr, 80, &port, session, 40), 1);
}

TEST_F(HubwireSim, HostileLoginRepliesAreRefusedAndLoginSucceeds) {
    for (auto c : {fleetsim::Corruption::Truncate, fleetsim::Corruption::Oversize, fleetsim::Corruption::WrongLength,
                   fleetsim::Corruption::Spoof}) {
        sim.CorruptReplies(1, 1, c);
        // Ends the login left by the pass before, so that each corruption meets a fresh one. On
        // the first pass there is nothing to end.
        HUBWIRE_LogoutDirSvr();
        // Messages pile up over the passes, so each pass looks at the first one after its own
        // start.
        size_t before = loginMsgs.Size();
        ASSERT_EQ(HUBWIRE_LoginDirSvr("127.0.0.1", sim.Port(), "co", "user", "pw", 0), 0);
        ASSERT_TRUE(loginMsgs.WaitCount(before + 1, 5000)) << int(c);
        EXPECT_EQ(loginMsgs.Items()[before], 0) << int(c);
    }
    // A self-consistent reply too short to hold its fields is refused too.
    sim.SetUdpHandler(1, 1, [](const fleetsim::Received& r) {
        // 100 bytes after the 48-byte head make 148, and the length field agrees with that. Only
        // the check for a minimum size can refuse this reply.
        fleetsim::Bytes p(100, 0);
        return std::vector<fleetsim::Bytes>{fleetsim::MakeMessage(1, 2, r.head.sequence, 0, "X", p)};
    });
    HUBWIRE_LogoutDirSvr();
    size_t before = loginMsgs.Size();
    ASSERT_EQ(HUBWIRE_LoginDirSvr("127.0.0.1", sim.Port(), "co", "user", "pw", 0), 0);
    // Here every reply is too short, so the attempt runs until it gives up and reports 1, which
    // takes far longer than the passes above.
    ASSERT_TRUE(loginMsgs.WaitCount(before + 1, RealMs(60000)));
    EXPECT_EQ(loginMsgs.Items()[before], 1);
}

TEST_F(HubwireSim, OneShotRequests) {
    sim.SetTcpResult(1, 19, 5);
    // The result in the server's answer is the return value as it stands, here 5.
    EXPECT_EQ(HUBWIRE_CheckLogin("user", "", "127.0.0.1", sim.Port()), 5);
    auto checks = sim.Log().Select(Is(Transport::Tcp, 1, 19));
    ASSERT_EQ(checks.size(), 1u);
    const uint8_t* p = checks[0].payload();
    // The payload has the layout of the login request without its head: 468 - 48 = 420. So the
    // user is at 144 - 48 = 96, the digest at 128 and the type at 384.
    ASSERT_EQ(checks[0].payloadSize(), 420u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p)), "V3.0.1.2 120109");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 96)), "user");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 128)), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(U32(p + 384), 1u);
    EXPECT_EQ(checks[0].head.sequence, 0);

    EXPECT_EQ(HUBWIRE_CheckOnline("someone", "127.0.0.1", sim.Port()), 0);
    auto online = sim.Log().Select(Is(Transport::Tcp, 1, 21));
    ASSERT_EQ(online.size(), 1u);
    // The text has a fixed field of 40 bytes, whatever its length.
    EXPECT_EQ(online[0].payloadSize(), 40u);

    sim.SetFreePresetAnswer(77);
    int answer = 0;
    EXPECT_EQ(HUBWIRE_FreePresetGet("D9", 3, "127.0.0.1", sim.Port(), &answer), 0);
    EXPECT_EQ(answer, 77);
    auto fp = sim.Log().Select(Is(Transport::Udp, 2, 48));
    ASSERT_EQ(fp.size(), 1u);
    // 32 bytes of device number and a 4-byte value, the 3 read back at offset 32.
    EXPECT_EQ(fp[0].payloadSize(), 36u);
    EXPECT_EQ(U32(fp[0].payload() + 32), 3u);

    // Nothing listening: failure, not a hang.
    fleetsim::PlatformServer gone;
    // Starting and stopping a server yields a port number that was free a moment ago and now has
    // no listener.
    ASSERT_TRUE(gone.Start());
    uint16_t deadPort = gone.Port();
    gone.Stop();
    EXPECT_EQ(HUBWIRE_CheckLogin("user", "pw", "127.0.0.1", deadPort), 1);
}

TEST_F(HubwireSim, NotificationFromAnotherSenderIsDropped) {
    Login();
    // The client's own port is known from where its login request came, and that is where the
    // forged datagram must go to reach it.
    auto req = sim.Log().Select(LoginReq)[0];
    // A forged "kicked out" notification from a port that is not the server's.
    int fd = fleetsim::OpenUdp("127.0.0.1", 0);
    ASSERT_GE(fd, 0);
    // Number and session are right, so the sender's port is what marks this message as foreign.
    fleetsim::Bytes forged = fleetsim::MakeMessage(1, 7, 0, 0, "S-1", nullptr, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(req.fromPort);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ASSERT_EQ(sendto(fd, forged.data(), forged.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)),
              ssize_t(forged.size()));
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(RealMs(5000)));
    // Still just the login's success: the host was told nothing, no ack went out, and the server
    // address is still handed out.
    EXPECT_EQ(loginMsgs.Size(), 1u);
    EXPECT_EQ(sim.Log().Count(Is(Transport::Udp, 1, 8)), 0u);
    char addr[80], session[40];
    unsigned short port;
    EXPECT_EQ(HUBWIRE_GetDirSvr(addr, 80, &port, session, 40), 0);
    // The same notification from the server ends the session.
    ASSERT_TRUE(sim.Notify(7));
    ASSERT_TRUE(loginMsgs.WaitCount(2, 3000));
    EXPECT_EQ(loginMsgs.Items()[1], 7);
}
