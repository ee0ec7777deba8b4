// Management commands through the exports against the simulator: payloads of
// the kinds, replies and kept data, resend and give-up timing, result 22,
// TCP exchange, refused arguments and hostile replies.
#include "HubwireFixture.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "hubwire/netcommon/Md5Digest.h"

using namespace hwtest;
using fleetsim::Is;
using fleetsim::Transport;

namespace {
// A copy of one delivered message. The callback releases the message itself, so whatever a test
// wants to read behind a pointer value has to be copied here first; value1 and value2 stay as bare
// numbers and must not be followed afterwards.
struct Msg {
    uint32_t kind;
    uint32_t code;
    std::string text1;            // value 1 read as a text (when it is one)
    std::vector<uint8_t> data2;   // first bytes behind value 2 (when it points somewhere)
    uintptr_t value1, value2;
    uint32_t tick;
};

// Passed as the user pointer of a command. The fields tell OnMsg which values to treat as
// addresses, so they must fit the kind being sent: asking for text1 or bytes on a kind whose value
// is a plain number would make it read from that number. It has to outlive the delivery.
struct Catch {
    Recorder<Msg> rec;
    bool text1 = false;
    size_t data2 = 0;
    size_t data1 = 0;
    std::vector<uint8_t> data1Bytes;
};

// Copies first, then releases, then records. Releasing before Add means that a test woken by
// WaitCount finds the message already given back. The tick is taken inside the callback, so timing
// tests measure delivery and not the moment the test thread wakes.
void OnMsg(_tagMngCmdMsg* m, void* user) {
    auto* c = static_cast<Catch*>(user);
    Msg out{m->nCmdType, m->nMsgCode, {}, {}, m->nValue1, m->nValue2, platform::GetTickCount()};
    if (c->text1) out.text1 = reinterpret_cast<const char*>(m->nValue1);
    if (c->data2) out.data2.assign(reinterpret_cast<const uint8_t*>(m->nValue2),
                                   reinterpret_cast<const uint8_t*>(m->nValue2) + c->data2);
    // These bytes land in the same data2 vector and replace what value 2 supplied, so a test sets
    // either data1 or data2, not both.
    if (c->data1) out.data2.assign(reinterpret_cast<const uint8_t*>(m->nValue1),
                                   reinterpret_cast<const uint8_t*>(m->nValue1) + c->data1);
    HUBWIRE_MCReleaseMsg(m);
    c->rec.Add(out);
}

// The commands differ in letter case for the same password: "pw" goes out in upper case with
// HUBWIRE_MCSendCtrl and unchanged from ToString with HUBWIRE_MCCheckCtrlUsr.
std::string Md5(const char* t, bool upper) {
    netcommon::CMd5Digest d(t);
    std::string s = d.ToString();
    if (upper)
        for (auto& ch : s) ch = char(toupper(ch));
    return s;
}

// Logs in before the manager starts, so commands are accepted from the first line of a test. The
// second start has to answer 1, which shows that starting twice is reported and not repeated as a
// success.
class MngCmd : public HubwireSim {
protected:
    void SetUp() override {
        HubwireSim::SetUp();
        Login();
        ASSERT_EQ(HUBWIRE_MCStartWork(), 0);
        EXPECT_EQ(HUBWIRE_MCStartWork(), 1);
    }
    // Waits for at least one matching datagram and returns the newest one. On a timeout the
    // expectation fails but the test goes on with an empty record, so callers assert the payload
    // size before they read any offset.
    fleetsim::Received Last(int main, int sub) {
        EXPECT_TRUE(sim.Log().WaitFor(Is(Transport::Udp, main, sub), 1, 3000));
        auto v = sim.Log().Select(Is(Transport::Udp, main, sub));
        return v.empty() ? fleetsim::Received{} : v.back();
    }
};

// One row of the payload table: the call to make, the main and sub type it should appear under,
// the exact payload size, and a check that reads fixed offsets.
struct PayloadCase {
    const char* name;
    std::function<int()> send;
    int main, sub;
    size_t size;
    std::function<void(const uint8_t*)> check;
};
// Found by GoogleTest through the argument's namespace, so a failing row is shown by its name and
// not as a dump of the object's bytes.
void PrintTo(const PayloadCase& c, std::ostream* os) { *os << c.name; }


// Each row becomes a test of its own with a new fixture, so a datagram from one row is not picked
// up by Last in another.
class MngPayload : public MngCmd, public ::testing::WithParamInterface<PayloadCase> {};

// The size is asserted before check runs, because the checks index into the payload without
// testing its length. The total in the head must count the whole datagram, head included, and not
// just the payload.
TEST_P(MngPayload, Table) {
    const PayloadCase& c = GetParam();
    ASSERT_EQ(c.send(), 0);
    fleetsim::Received r = Last(c.main, c.sub);
    ASSERT_EQ(r.payloadSize(), c.size);
    EXPECT_EQ(r.head.session, "S-1");
    EXPECT_EQ(r.head.total, r.bytes.size());
    c.check(r.payload());
}

// Reads up to the first zero byte, so comparing a field this way also proves that the text is
// terminated right after the expected characters.
std::string At(const uint8_t* p) { return reinterpret_cast<const char*>(p); }

INSTANTIATE_TEST_SUITE_P(
    Kinds, MngPayload,
    ::testing::Values(
        PayloadCase{"TextMoreEx2", [] { return HUBWIRE_MCSendTextMoreEx2("D1", "hi", 3, 7, nullptr, nullptr); }, 2, 68,
                    1068,
                    [](const uint8_t* p) {
                        // The device text fills bytes 0 to 31 and the message text bytes 32 to
                        // 1059. The two 16-bit arguments follow at 1060 and 1062, then a byte that
                        // is 1 here; the payload ends at 1068.
                        EXPECT_EQ(At(p), "D1");
                        EXPECT_EQ(At(p + 32), "hi");
                        EXPECT_EQ(U16(p + 1060), 3);
                        EXPECT_EQ(U16(p + 1062), 7);
                        EXPECT_EQ(p[1064], 1);
                    }},
        PayloadCase{"TextMoreExLongTextKeeps1023",
                    [] {
                        static const std::string text(1200, 'x');
                        return HUBWIRE_MCSendTextMoreEx2("D1", text.c_str(), 0, 0, nullptr, nullptr);
                    },
                    2, 68, 1068,
                    [](const uint8_t* p) {
                        // Of the 1200 characters 1023 are kept. They end at 32 + 1023 = 1055, and
                        // the five bytes from there to 1060 must be zero, so the text stays
                        // terminated and does not run into the numbers behind it.
                        EXPECT_EQ(At(p + 32), std::string(1023, 'x'));
                        EXPECT_TRUE(std::all_of(p + 32 + 1023, p + 1060, [](uint8_t b) { return b == 0; }));
                    }},
        PayloadCase{"TransparentData300",
                    [] {
                        static uint8_t data[300];
                        // Each byte holds its own index modulo 256, so byte 255 is 255 and byte
                        // 256 is 0 again. A shifted copy would show at once.
                        for (int i = 0; i < 300; ++i) data[i] = uint8_t(i);
                        return HUBWIRE_MCTransparentPortData("D1", 9, data, 300, nullptr, nullptr, nullptr);
                    },
                    2, 36, 296,
                    [](const uint8_t* p) {
                        EXPECT_EQ(U32(p + 32), 9u);
                        // The data starts at 36 and has room for 256 bytes, so index 255 is the
                        // last one carried. The length behind it, at 36 + 256 = 292, reports the
                        // shortened 256 and not the 300 passed in.
                        EXPECT_EQ(p[36 + 255], 255);
                        EXPECT_EQ(U32(p + 292), 256u);
                    }},
        PayloadCase{"AlarmShieldEmpty", [] { return HUBWIRE_MCSetUsrAlarmShield(nullptr, 0, nullptr, nullptr, nullptr); },
                    6, 1, 4, [](const uint8_t* p) { EXPECT_EQ(U32(p), 0u); }},
        PayloadCase{"Sms", [] { return HUBWIRE_MCSendSMS("D1", 4, "A", "B"); }, 2, 3, 216,
                    [](const uint8_t* p) {
                        // The first number is 0 although the call passes 4, so that argument is
                        // not what is sent here. The texts follow in fields of 32 bytes at 4, 36
                        // and 68.
                        EXPECT_EQ(U32(p), 0u);
                        EXPECT_EQ(At(p + 4), "D1");
                        EXPECT_EQ(At(p + 36), "A");
                        EXPECT_EQ(At(p + 68), "B");
                    }},
        PayloadCase{"SmsEx", [] { return HUBWIRE_MCSendSMSEx("D1", 4, "A", "B"); }, 2, 62, 216, [](const uint8_t*) {}},
        PayloadCase{"CtrlDigestUpper", [] { return HUBWIRE_MCSendCtrl("D1", 12, "reboot", "pw"); }, 2, 7, 548,
                    [](const uint8_t* p) {
                        EXPECT_EQ(U32(p + 32), 12u);
                        EXPECT_EQ(At(p + 36), "reboot");
                        // The command text has 256 bytes from offset 36, which puts the digest at
                        // 292. This is the upper-case form.
                        EXPECT_EQ(At(p + 292), Md5("pw", true));
                    }},
        PayloadCase{"ChangePwdDigests", [] { return HUBWIRE_MCChangeUsrPwd("old", "", nullptr, nullptr, nullptr); }, 1,
                    9, 512,
                    [](const uint8_t* p) {
                        // Two fields of 256 bytes make up the 512. The old password is sent as a
                        // digest in the case ToString gives, and the whole second field is
                        // expected to be zero.
                        EXPECT_EQ(At(p), Md5("old", false));
                        EXPECT_TRUE(AllZero(p + 256, 256));
                    }},
        PayloadCase{"CheckCtrlUsr", [] { return HUBWIRE_MCCheckCtrlUsr("op", "pw"); }, 2, 17, 288,
                    [](const uint8_t* p) {
                        EXPECT_EQ(At(p), "op");
                        EXPECT_EQ(At(p + 32), Md5("pw", false));
                    }},
        PayloadCase{"Ptz", [] { return HUBWIRE_MCSendPtz("D1", 1, 2, 3, 4, nullptr, nullptr); }, 2, 9, 48,
                    [](const uint8_t* p) { EXPECT_EQ(U32(p + 44), 4u); }},
        PayloadCase{"DelMarker", [] { return HUBWIRE_MCDelMapMarker(5, nullptr, nullptr, nullptr); }, 6, 23, 8,
                    [](const uint8_t* p) {
                        EXPECT_EQ(U32(p), 5u);
                        EXPECT_EQ(U32(p + 4), 0u);
                    }},
        PayloadCase{"UserText", [] { return HUBWIRE_MCSendUserText(6, "t", 1, 2, nullptr, nullptr, nullptr); }, 6, 94,
                    280,
                    [](const uint8_t* p) {
                        EXPECT_EQ(U32(p), 6u);
                        EXPECT_EQ(At(p + 4), "t");
                        EXPECT_EQ(U16(p + 260), 1);
                        EXPECT_EQ(U16(p + 262), 2);
                    }},
        PayloadCase{"FtpTaskCtrl", [] {
                        // The call takes no length, so the array has to be as large as the record:
                        // 36 bytes in front plus 444 give the payload of 480. Only the first byte
                        // is 7, which marks where the record begins.
                        static uint8_t rec[444] = {7};
                        return HUBWIRE_MCSendFtpTaskCtrl("D1", 0, rec, nullptr, nullptr, nullptr);
                    },
                    2, 85, 480,
                    [](const uint8_t* p) {
                        EXPECT_EQ(At(p + 4), "D1");
                        EXPECT_EQ(p[36], 7);
                    }},
        PayloadCase{"VideoColor", [] {
                        // The five numbers start at 36, behind the device text and one 32-bit
                        // field, so the fifth is at 36 + 4 * 4 = 52 and closes the payload of 56.
                        static int five[5] = {1, 2, 3, 4, 5};
                        return HUBWIRE_MCSetVideoColor("D1", 2, five, nullptr, nullptr, nullptr);
                    },
                    2, 50, 56, [](const uint8_t* p) { EXPECT_EQ(U32(p + 52), 5u); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MngCmd, ReplyIsDeliveredOnceWithKeptData) {
    Catch c;
    c.text1 = true;
    c.data2 = 380;
    ASSERT_EQ(HUBWIRE_MCReadDevStatus("D7", &c, &OnMsg), 0);
    ASSERT_TRUE(c.rec.WaitCount(1, 3000));
    Msg m = c.rec.Items()[0];
    EXPECT_EQ(m.kind, 5u);
    EXPECT_EQ(m.code, 0u);
    EXPECT_EQ(m.text1, "D7");
    // The simulator fills its answer with index plus the request's sub type, here 11, cut to a
    // byte: index 244 gives 255 and index 245 gives 0.
    for (size_t i = 0; i < 380; ++i) ASSERT_EQ(m.data2[i], uint8_t(i + 11)) << i;
    // Stays well past the time at which an unanswered command is sent again (at most 16000 ticks
    // in the next test). An answer that failed to end the command would show as a second datagram
    // or a second message.
    std::this_thread::sleep_for(std::chrono::milliseconds(RealMs(25000)));
    EXPECT_EQ(c.rec.Size(), 1u);
    EXPECT_EQ(sim.Log().Count(Is(Transport::Udp, 2, 11)), 1u);
}

// With a silent server a command is sent twice and then ends with a message of code 101, so the
// caller hears about the failure through the same callback as a success.
TEST_F(MngCmd, NoAnswerResendsOnceAndGivesUp) {
    fleetsim::MngScript silent;
    silent.mode = fleetsim::MngScript::Mode::Silent;
    sim.SetMng(silent);
    Catch c;
    // Taken before the send, so the measured time cannot come out shorter than the command's real
    // life. It uses the same platform tick as OnMsg, which makes the two comparable.
    uint32_t start = platform::GetTickCount();
    ASSERT_EQ(HUBWIRE_MCSendText("D1", "hi", &c, &OnMsg), 0);
    ASSERT_TRUE(c.rec.WaitCount(1, RealMs(60000)));
    Msg m = c.rec.Items()[0];
    EXPECT_EQ(m.code, 101u);
    uint32_t after = platform::TickDiff(m.tick, start);
    EXPECT_GE(after, 30000u);
    EXPECT_LE(after, 45000u);
    auto sends = sim.Log().Select(Is(Transport::Udp, 2, 5));
    ASSERT_EQ(sends.size(), 2u);
    uint32_t gap = platform::TickDiff(sends[1].tick, sends[0].tick);
    EXPECT_GE(gap, 9500u);
    EXPECT_LE(gap, 16000u);
    // The resend repeats the sequence number of the first datagram: it is the same command again,
    // not a new one.
    EXPECT_EQ(sends[0].head.sequence, sends[1].head.sequence);
}

// Some kinds are not resent. The same silence then yields one datagram, and code 101 may come from
// 20500 ticks on, earlier than the 30000 that a command with two sends needs at least.
TEST_F(MngCmd, SingleTryKindIsSentOnce) {
    fleetsim::MngScript silent;
    silent.mode = fleetsim::MngScript::Mode::Silent;
    sim.SetMng(silent);
    Catch c;
    uint32_t start = platform::GetTickCount();
    static uint8_t rec[144] = {};
    ASSERT_EQ(HUBWIRE_MCSetUsrMapConfig(rec, &c, &OnMsg, nullptr), 0);
    ASSERT_TRUE(c.rec.WaitCount(1, RealMs(60000)));
    EXPECT_EQ(c.rec.Items()[0].code, 101u);
    uint32_t after = platform::TickDiff(c.rec.Items()[0].tick, start);
    EXPECT_GE(after, 20500u);
    EXPECT_LE(after, 35000u);
    EXPECT_EQ(sim.Log().Count(Is(Transport::Udp, 6, 34)), 1u);
}

namespace {
void OnGlobal(_tagMngCmdMsg* m, void* user) { OnMsg(m, user); }
}

// A busy answer does not end the command. The message arrives only after the second send and
// carries that answer's code 0, so result 22 is not passed on to the callback.
TEST_F(MngCmd, BusyOnFirstSendWaitsForTheResend) {
    fleetsim::MngScript busy;
    busy.mode = fleetsim::MngScript::Mode::Busy22ThenAnswer;
    sim.SetMng(busy, 3);
    Catch c;
    // HUBWIRE_MCSendSMS has no callback parameter, so its result can only be seen through the
    // manager-wide one.
    HUBWIRE_MCRegMsgCB(&c, &OnGlobal);
    ASSERT_EQ(HUBWIRE_MCSendSMS("D1", 1, "a", "b"), 0);
    ASSERT_TRUE(c.rec.WaitCount(1, RealMs(40000)));
    EXPECT_EQ(c.rec.Items()[0].kind, 1u);
    EXPECT_EQ(c.rec.Items()[0].code, 0u);
    EXPECT_EQ(sim.Log().Count(Is(Transport::Udp, 2, 3)), 2u);
    // The manager still holds the address of c, which ends with this test, so the registration is
    // removed first.
    HUBWIRE_MCRegMsgCB(nullptr, nullptr);
}

TEST_F(MngCmd, ManagerCallbackWithUserZeroCountsAsAbsent) {
    HUBWIRE_MCRegMsgCB(nullptr, &OnGlobal);  // would crash if called with user 0
    ASSERT_EQ(HUBWIRE_MCSendSMS("D1", 1, "a", "b"), 0);
    ASSERT_TRUE(sim.Log().WaitFor(Is(Transport::Udp, 2, 3), 1, 2000));
    // Leaves the answer time to arrive while the callback is still registered. There is no
    // expectation to check afterwards; the test passes by not following the null user pointer in
    // OnMsg.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    HUBWIRE_MCRegMsgCB(nullptr, nullptr);
}

TEST_F(MngCmd, ReplyTypesOutsideTheTableAreDropped) {
    // 2/64 is answered with 2/65, which the manager does not take.
    Catch c;
    ASSERT_EQ(HUBWIRE_MCSendTextEx("D1", "hi", &c, &OnMsg), 0);
    // The long limit is needed because the dropped answer leaves the command waiting until it
    // gives up, just as with a silent server.
    ASSERT_TRUE(c.rec.WaitCount(1, RealMs(60000)));
    EXPECT_EQ(c.rec.Items()[0].code, 101u);
}

TEST_F(MngCmd, TransparentConfigExGoesOverTcp) {
    Catch c;
    // The kept reply is behind value 1 for this kind; OnMsg stores it in data2 all the same.
    c.data1 = 2052;
    static uint8_t rec[2052];
    rec[0] = 0xAB;
    CIMngCmd* handle = nullptr;
    ASSERT_EQ(HUBWIRE_MCTransparentConfigEx("D1", 3, rec, &c, &OnMsg, &handle), 0);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(c.rec.WaitCount(1, 5000));
    EXPECT_EQ(c.rec.Items()[0].kind, 25u);
    EXPECT_EQ(c.rec.Items()[0].code, 0u);
    const std::vector<uint8_t> d = c.rec.Items()[0].data2;
    ASSERT_EQ(d.size(), 2052u);
    for (size_t i = 0; i < d.size(); ++i) ASSERT_EQ(d[i], uint8_t(i + 83)) << i;
    auto reqs = sim.Log().Select(Is(Transport::Tcp, 2, 83));
    ASSERT_EQ(reqs.size(), 1u);
    // The record of 2052 bytes starts at 36, behind the device text and a 32-bit number, and ends
    // at 2088; four more bytes complete the 2092.
    ASSERT_EQ(reqs[0].payloadSize(), 2092u);
    EXPECT_EQ(reqs[0].payload()[36], 0xAB);
    EXPECT_EQ(sim.Log().Count(Is(Transport::Udp, 2, 83)), 0u);
    // Asking for a handle makes the caller responsible for giving it back, even after the reply
    // has been delivered. Tests that pass null for it have nothing to release.
    EXPECT_EQ(HUBWIRE_MCReleaseHandle(handle), 0);
}

// A TCP command delivers on its own worker: a callback that is running when
// the work stops has ended when HUBWIRE_MCStopWork returns, so the receiver
// may go away then.
TEST_F(MngCmd, StopWorkWaitsForATcpCallbackInProgress) {
    // Lives on the test's stack and is written by the worker thread, hence the atomics. If the
    // stop returned early, the callback would write into it after it is gone.
    struct Slow {
        std::atomic<bool> entered{false}, left{false};
    } slow;
    static uint8_t rec[2052];
    auto onMsg = [](_tagMngCmdMsg* m, void* user) {
        auto* s = static_cast<Slow*>(user);
        s->entered = true;
        // Keeps the callback busy long enough for the stop below to fall in the middle of it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        HUBWIRE_MCReleaseMsg(m);
        s->left = true;
    };
    ASSERT_EQ(HUBWIRE_MCTransparentConfigEx("D1", 3, rec, &slow, onMsg, nullptr), 0);
    // Waits up to 500 * 10 ms for the callback to begin. Stopping before that would not exercise
    // the wait for a running callback.
    for (int i = 0; i < 500 && !slow.entered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(slow.entered);
    HUBWIRE_MCStopWork();
    EXPECT_TRUE(slow.left);
}

// The list limit is tested on both sides: 718 entries and a negative count are refused with 1,
// while 717 are accepted and give 4 + 4 * 717 = 2872 payload bytes, a count followed by the
// entries.
TEST_F(MngCmd, RefusedArguments) {
    std::vector<int> many(718, 1);
    EXPECT_EQ(HUBWIRE_MCSetUsrAlarmShield(many.data(), 718, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(HUBWIRE_MCSetUsrAlarmShield(many.data(), -1, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(HUBWIRE_MCTransparentPortData("D1", 0, many.data(), -5, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(HUBWIRE_MCSetUsrAlarmShield(many.data(), 717, nullptr, nullptr, nullptr), 0);
    fleetsim::Received r = Last(6, 1);
    EXPECT_EQ(r.payloadSize(), 4u + 4u * 717u);
}

TEST_F(MngCmd, HostileRepliesAreRefusedAndTheResultArrives) {
    for (auto bad : {fleetsim::Corruption::Truncate, fleetsim::Corruption::Oversize, fleetsim::Corruption::WrongLength,
                     fleetsim::Corruption::Spoof}) {
        // Set anew for each kind of damage, for the 2/9 request that HUBWIRE_MCSendPtz sends. The
        // genuine result must still get through, so the command may not end on the damaged reply.
        sim.CorruptReplies(2, 9, bad);
        Catch c;
        ASSERT_EQ(HUBWIRE_MCSendPtz("D1", 1, 2, 3, 4, &c, &OnMsg), 0);
        ASSERT_TRUE(c.rec.WaitCount(1, 3000)) << int(bad);
        EXPECT_EQ(c.rec.Items()[0].code, 0u) << int(bad);  // the forged result 99 never shows
        // A short extra wait, so that a second delivery would be counted by the next check.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(c.rec.Size(), 1u);
    }
}

// Uses the plain fixture because MngCmd would log in. The manager itself starts without a login;
// only the commands are refused, by their return value of 101.
TEST_F(HubwireSim, ManagementCommandsNeedALogin) {
    ASSERT_EQ(HUBWIRE_MCStartWork(), 0);
    Catch c;
    EXPECT_EQ(HUBWIRE_MCSendText("D1", "hi", &c, &OnMsg), 101);
    // A marker value that is never followed. It must come back unchanged, which shows that a
    // refused call does not write to the handle argument, not even a null.
    CIMngCmd* handle = reinterpret_cast<CIMngCmd*>(1);
    EXPECT_EQ(HUBWIRE_MCReadMotionParam("D1", 1, &c, &OnMsg, &handle), 101);
    EXPECT_EQ(handle, reinterpret_cast<CIMngCmd*>(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sim.Log().Count(Is(Transport::Udp)), 0u);
}

}  // namespace
