// The edges of the management commands against the simulator: every text
// argument one character longer than its field keeps (the exact payload
// shows the last character kept and the first dropped, and every message
// value is read back), every kept reply at one byte short, exact and one byte
// long, and the counted arguments at their last accepted value.
#include <functional>

#include "LimitsFixture.h"
#include "MngSink.h"
#include "hubwire/netcommon/Md5Digest.h"

using namespace hwtest;
using fleetsim::Bytes;
using fleetsim::Is;
using fleetsim::Transport;

namespace {

// The expected text comes from the library's own digest class, so the row that uses it checks
// where the digest is placed, not how it is computed.
std::string Md5(const char* text) { return netcommon::CMd5Digest(text).ToString(); }

// The first n bytes behind a value: "same" when they equal `want`, "zero"
// when all are zero, else "other".
std::string Behind(uintptr_t v, const Bytes& want) {
    // The value must be an address with at least want.size() readable bytes. Only that many are
    // compared, so extra data behind them goes unnoticed, and a want of all zeros would answer
    // "same" before the zero test is reached.
    const auto* p = reinterpret_cast<const uint8_t*>(v);
    if (std::memcmp(p, want.data(), want.size()) == 0) return "same";
    return AllZero(p, want.size()) ? "zero" : "other";
}
// Low byte first: 0x1234 becomes 34 12.
Bytes U16b(uint16_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8)}; }

// Every text one character over its field; the device number field keeps 31.
const std::string kDev = Over(31, 1);
const std::string kTextA = Over(31, 2);
const std::string kTextB = Over(140, 3);     // the SMS text is cut at 140
const std::string kText255 = Over(255, 4);
const std::string kText1023 = Over(1023, 5);
const std::string kUser = Over(31, 6);
// The field as the payload should carry it. The rows put it at offset 0 or 4, and whatever follows
// starts 32 bytes further on.
const Bytes kDevField = Kept(kDev, 31);
// The calls that take these records get a bare pointer and no length, so each buffer has to be as
// large as the record the call sends. The number in the name is that size, and it also fixes the
// payload: 36 + 44 gives the 80 bytes of the motion parameters.
const Bytes kRec44 = Filled(44, 1);
const Bytes kRec108 = Filled(108, 2);
const Bytes kRec308 = Filled(308, 4);
const Bytes kRec444 = Filled(444, 5);
const Bytes kRec1028 = Filled(1028, 6);
// One byte more than the transparent data call sends, so the row can show the last one being
// dropped.
const Bytes kData257 = Filled(257, 7);
// A fixed-position record whose device number fills all 32 bytes.
const Bytes kFixGps = At(44, {{0, Text(Over(31, 8))}, {32, Filled(12, 9)}});
const int kFive[5] = {11, 12, 13, 14, 15};
// The same five numbers as kFive in payload form, four bytes each at 0, 4, 8, 12 and 16, which
// makes 20 bytes. A change to one constant needs the same change in the other.
const Bytes kFiveBytes = At(20, {{0, U32b(11)}, {4, U32b(12)}, {8, U32b(13)}, {12, U32b(14)}, {16, U32b(15)}});

// A row holds a name, the call, the request's main and sub type, the exact payload, a function
// that turns the message values into text, and the expected message as command type, result code
// and that text. At(216, ...) stands for a payload of 216 bytes with its pieces at the given
// offsets. The unanswered kinds expect code 101, the others 0. Where the function is null the
// expected text is empty.
std::vector<MngRow> Rows() {
    return {
        {"SMS: device, text A at 31, text B cut at 140",
         [](MngSink*) { return HUBWIRE_MCSendSMS(kDev.c_str(), 5, kTextA.c_str(), kTextB.c_str()); }, 2, 3,
         At(216, {{4, kDevField}, {36, Kept(kTextA, 31)}, {68, Kept(kTextB, 140)}}),
         [](const _tagMngCmdMsg* m) {
             // The number 5 is expected in value 2 only; the payload lists no piece for it, and
             // its first one starts at 4. Text B starts at 68, so its 140 characters end at 208 of
             // the 216 bytes.
             return Str(m->nValue1) + "|" + Num(m->nValue2) + "|" + Str(m->nValue3) + "|" + Str(m->nValue4);
         },
         {1, 0, kDev.substr(0, 31) + "|5|" + kTextA.substr(0, 31) + "|" + kTextB.substr(0, 140)}},
        {"SMS, the other form (unanswered kind)",
         [](MngSink*) { return HUBWIRE_MCSendSMSEx(kDev.c_str(), 6, kTextA.c_str(), kTextB.c_str()); }, 2, 62,
         At(216, {{4, kDevField}, {36, Kept(kTextA, 31)}, {68, Kept(kTextB, 140)}}),
         [](const _tagMngCmdMsg* m) { return Num(m->nValue2) + "|" + Str(m->nValue4); },
         {1, 101, "6|" + kTextB.substr(0, 140)}},
        {"text at 255",
         [](MngSink* s) { return HUBWIRE_MCSendText(kDev.c_str(), kText255.c_str(), s, &OnMngMsg); }, 2, 5,
         At(288, {{0, kDevField}, {32, Kept(kText255, 255)}}),
         [](const _tagMngCmdMsg* m) { return Str(m->nValue1) + "|" + Str(m->nValue2); },
         {2, 0, kDev.substr(0, 31) + "|" + kText255.substr(0, 255)}},
        {"text, Ex form (unanswered kind)",
         [](MngSink* s) { return HUBWIRE_MCSendTextEx(kDev.c_str(), kText255.c_str(), s, &OnMngMsg); }, 2, 64,
         At(288, {{0, kDevField}, {32, Kept(kText255, 255)}}),
         [](const _tagMngCmdMsg* m) { return Str(m->nValue2); }, {2, 101, kText255.substr(0, 255)}},
        {"long text at 1023",
         [](MngSink* s) { return HUBWIRE_MCSendTextMoreEx(kDev.c_str(), kText1023.c_str(), s, &OnMngMsg); }, 2, 68,
         At(1068, {{0, kDevField}, {32, Kept(kText1023, 1023)}, {1064, Bytes{1}}}),
         [](const _tagMngCmdMsg* m) { return Str(m->nValue1) + "|" + Str(m->nValue2); },
         {2, 0, kDev.substr(0, 31) + "|" + kText1023.substr(0, 1023)}},
        {"long text with its two values",
         [](MngSink* s) { return HUBWIRE_MCSendTextMoreEx2(kDev.c_str(), kText1023.c_str(), 0x1234, 0x5678, s, &OnMngMsg); },
         2, 68,
         At(1068, {{0, kDevField}, {32, Kept(kText1023, 1023)}, {1060, U16b(0x1234)}, {1062, U16b(0x5678)},
                   {1064, Bytes{1}}}),
         [](const _tagMngCmdMsg* m) { return Str(m->nValue2); }, {2, 0, kText1023.substr(0, 1023)}},
        {"camera steering",
         [](MngSink* s) { return HUBWIRE_MCSendPtz(kDev.c_str(), 21, 22, 23, 24, s, &OnMngMsg); }, 2, 9,
         At(48, {{0, kDevField}, {32, U32b(21)}, {36, U32b(22)}, {40, U32b(23)}, {44, U32b(24)}}),
         [](const _tagMngCmdMsg* m) {
             // All four numbers go into the payload, at 32 to 44, but the message gives back the
             // device and the first three; 24 is checked in the payload alone.
             return Str(m->nValue1) + "|" + Num(m->nValue2) + "|" + Num(m->nValue3) + "|" + Num(m->nValue4);
         },
         {3, 0, kDev.substr(0, 31) + "|21|22|23"}},
        {"device control: text at 255, no password",
         [](MngSink*) { return HUBWIRE_MCSendCtrl(kDev.c_str(), 31, kText255.c_str(), ""); }, 2, 7,
         At(548, {{0, kDevField}, {32, U32b(31)}, {36, Kept(kText255, 255)}}),
         [](const _tagMngCmdMsg* m) {
             // Value 3 must stop at 255 characters although the argument has one more. The
             // brackets mark the ends of value 4, so stray text in it would show.
             return Str(m->nValue1) + "|" + Num(m->nValue2) + "|" + Str(m->nValue3) + "|[" + Str(m->nValue4) + "]";
         },
         {4, 0, kDev.substr(0, 31) + "|31|" + kText255.substr(0, 255) + "|[]"}},
        {"read status", [](MngSink* s) { return HUBWIRE_MCReadDevStatus(kDev.c_str(), s, &OnMngMsg); }, 2, 11,
         At(32, {{0, kDevField}}), [](const _tagMngCmdMsg* m) { return Str(m->nValue1); }, {5, 0, kDev.substr(0, 31)}},
        {"position interval", [](MngSink*) { return HUBWIRE_MCSetGpsInterval(kDev.c_str(), 41, 42, 43, 44); }, 2, 15,
         At(48, {{0, kDevField}, {32, U32b(41)}, {36, U32b(42)}, {40, U32b(43)}, {44, U32b(44)}}),
         [](const _tagMngCmdMsg* m) {
             // Unlike camera steering, which has the same payload layout, this message returns all
             // four numbers, the last in nValue5.
             return Str(m->nValue1) + "|" + Num(m->nValue2) + "|" + Num(m->nValue3) + "|" + Num(m->nValue4) + "|" +
                    Num(m->nValue5);
         },
         {7, 0, kDev.substr(0, 31) + "|41|42|43|44"}},
        {"check a control user: user name at 31", [](MngSink*) { return HUBWIRE_MCCheckCtrlUsr(kUser.c_str(), "pw"); },
         2, 17, At(288, {{0, Kept(kUser, 31)}, {32, Text(Md5("pw"))}}),
         [](const _tagMngCmdMsg* m) { return Str(m->nValue1) + "|" + Str(m->nValue2); },
         {8, 0, kUser.substr(0, 31) + "|" + Md5("pw")}},
        {"read motion parameters",
         [](MngSink* s) { return HUBWIRE_MCReadMotionParam(kDev.c_str(), 51, s, &OnMngMsg, nullptr); }, 2, 19,
         At(36, {{0, kDevField}, {32, U32b(51)}}), [](const _tagMngCmdMsg* m) { return Num(m->nValue1); },
         {9, 0, "51"}},
        {"set motion parameters",
         [](MngSink* s) { return HUBWIRE_MCSetMotionParam(kDev.c_str(), 52, kRec44.data(), s, &OnMngMsg, nullptr); }, 2, 21,
         At(80, {{0, kDevField}, {32, U32b(52)}, {36, kRec44}}),
         [](const _tagMngCmdMsg* m) { return Num(m->nValue1) + "|" + Behind(m->nValue2, kRec44); }, {10, 0, "52|same"}},
        {"read net-flow statistics",
         [](MngSink* s) { return HUBWIRE_MCReadNetFlowStatistics(kDev.c_str(), s, &OnMngMsg, nullptr); }, 6, 38,
         At(32, {{0, kDevField}}), nullptr, {11, 0, ""}},
        {"set net-flow parameters",
         [](MngSink* s) { return HUBWIRE_MCSetNetFlowParam(kDev.c_str(), kRec108.data(), s, &OnMngMsg, nullptr); }, 6, 40,
         At(140, {{0, kDevField}, {32, kRec108}}), [](const _tagMngCmdMsg* m) { return Behind(m->nValue1, kRec108); },
         {12, 0, "same"}},
        {"clear net-flow statistics (unanswered kind)",
         [](MngSink* s) { return HUBWIRE_MCClearNetFlowStatistics(kDev.c_str(), s, &OnMngMsg, nullptr); }, 6, 27,
         At(32, {{0, kDevField}}), [](const _tagMngCmdMsg* m) { return Str(m->nValue1); },
         {13, 101, kDev.substr(0, 31)}},
        {"adjust net-flow statistics",
         [](MngSink* s) { return HUBWIRE_MCAdjustNetFlowStatistics(kDev.c_str(), 53, s, &OnMngMsg, nullptr); }, 2, 29,
         At(36, {{0, kDevField}, {32, U32b(53)}}), [](const _tagMngCmdMsg* m) { return Num(m->nValue1); },
         {14, 0, "53"}},
        {"dispatch command",
         [](MngSink* s) { return HUBWIRE_MCSendDispatchCommand(kDev.c_str(), kRec308.data(), s, &OnMngMsg, nullptr); }, 2,
         34, At(340, {{0, kDevField}, {32, kRec308}}),
         [](const _tagMngCmdMsg* m) { return Behind(m->nValue1, kRec308); }, {18, 0, "same"}},
        {"transparent data: 257 bytes send 256",
         [](MngSink* s) {
             // The call accepts 257 but cuts to 256: the data fills 36 to 291, and the count
             // behind it at 292 reads 256, not the 257 passed in.
             return HUBWIRE_MCTransparentPortData(kDev.c_str(), 54, kData257.data(), 257, s, &OnMngMsg, nullptr);
         },
         2, 36, At(296, {{0, kDevField}, {32, U32b(54)}, {36, Bytes(kData257.begin(), kData257.end() - 1)}, {292, U32b(256)}}),
         [](const _tagMngCmdMsg* m) { return Str(m->nValue1); }, {24, 0, kDev.substr(0, 31)}},
        {"transparent configuration",
         [](MngSink* s) { return HUBWIRE_MCTransparentConfig(kDev.c_str(), 55, kRec1028.data(), s, &OnMngMsg, nullptr); },
         2, 46, At(1068, {{0, kDevField}, {32, U32b(55)}, {36, kRec1028}}), nullptr, {25, 0, ""}},
        {"free preset", [](MngSink* s) { return HUBWIRE_MCFreePresetGet(kDev.c_str(), 56, s, &OnMngMsg, nullptr); }, 2, 48,
         At(36, {{0, kDevField}, {32, U32b(56)}}), nullptr, {26, 0, ""}},
        {"set video colour",
         [](MngSink* s) { return HUBWIRE_MCSetVideoColor(kDev.c_str(), 57, kFive, s, &OnMngMsg, nullptr); }, 2, 50,
         At(56, {{0, kDevField}, {32, U32b(57)}, {36, kFiveBytes}}),
         [](const _tagMngCmdMsg* m) { return Str(m->nValue1); }, {27, 0, kDev.substr(0, 31)}},
        {"read video colour", [](MngSink* s) { return HUBWIRE_MCGetVideoColor(kDev.c_str(), 58, s, &OnMngMsg, nullptr); },
         2, 52, At(36, {{0, kDevField}, {32, U32b(58)}}), nullptr, {28, 0, ""}},
        {"latest snapshot",
         [](MngSink* s) { return HUBWIRE_MCGetLastestSnapshot(kDev.c_str(), 59, s, &OnMngMsg, nullptr); }, 2, 54,
         At(36, {{0, kDevField}, {32, U32b(59)}}), nullptr, {28, 0, ""}},
        {"fixed position: the record whole, its device number at 31",
         [](MngSink* s) { return HUBWIRE_MCSetDevFixGPS(kFixGps.data(), s, &OnMngMsg, nullptr); }, 2, 56, kFixGps,
         [](const _tagMngCmdMsg* m) { return Str(m->nValue1); }, {29, 0, Over(31, 8).substr(0, 31)}},
        {"user text at 255",
         [](MngSink* s) { return HUBWIRE_MCSendUserText(61, kText255.c_str(), 0x0102, 0x0304, s, &OnMngMsg, nullptr); },
         6, 94,
         At(280, {{0, U32b(61)}, {4, Kept(kText255, 255)}, {260, U16b(0x0102)}, {262, U16b(0x0304)}}),
         [](const _tagMngCmdMsg* m) { return "[" + Str(m->nValue1) + "]" + Str(m->nValue2); },
         {34, 0, "[]" + kText255.substr(0, 255)}},
        {"FTP task control",
         [](MngSink* s) { return HUBWIRE_MCSendFtpTaskCtrl(kDev.c_str(), 99, kRec444.data(), s, &OnMngMsg, nullptr); }, 2,
         85, At(480, {{4, kDevField}, {36, kRec444}}),
         [](const _tagMngCmdMsg* m) { return Str(m->nValue1) + "|" + Behind(m->nValue2, kRec444); },
         {35, 0, kDev.substr(0, 31) + "|same"}},
    };
}

// Fixture for commands that end in exactly one message. Exchange runs one command from submission
// to its message and hands back the request as the simulator logged it, while the message itself
// stays in the caller's sink.
class MngLimits : public HubwireSim {
protected:
    void SetUp() override {
        HubwireSim::SetUp();
        Login();
        ASSERT_EQ(HUBWIRE_MCStartWork(), 0);
    }
    // Submits, waits for the one message and returns the first datagram of the kind.
    fleetsim::Received Exchange(const std::function<int(MngSink*)>& send, MngSink* sink, uint8_t mainType,
                                uint16_t subType) {
        // Rows can share a main and sub type, as the two long text forms do, so an old entry would
        // otherwise be taken for this command's request.
        sim.Log().Clear();
        HUBWIRE_MCRegMsgCB(sink, &OnMngMsg);  // the kinds without a callback of their own
        // EXPECT and not ASSERT, since googletest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_EQ(send(sink), 0);
        // The long limit is for the unanswered kinds, which come back with code 101; a command
        // that is answered ends the wait early.
        EXPECT_TRUE(sink->rec.WaitCount(1, RealMs(40000) + 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // nothing further arrives
        // The sink belongs to the caller and may be gone after this function returns, so the
        // registration must not outlive the call.
        HUBWIRE_MCRegMsgCB(nullptr, nullptr);
        // The log can hold several datagrams of one kind, and the first is enough for the payload
        // check. With none, an empty record is returned instead of indexing an empty list.
        auto sent = sim.Log().Select(Is(Transport::Udp, mainType, subType));
        return sent.empty() ? fleetsim::Received{} : sent[0];
    }
};

TEST_F(MngLimits, EveryTextKeepsItsLastCharacterAndDropsTheNextAndEveryValueIsRead) {
    for (const MngRow& row : Rows()) {
        // Puts the row's name into each failure below, since the checks are the same for the whole
        // table.
        SCOPED_TRACE(row.name);
        MngSink sink;
        // Set before the command is sent, because the callback needs it when the message arrives.
        sink.describe = row.describe;
        fleetsim::Received sent = Exchange(row.send, &sink, row.mainType, row.subType);
        // Comparing the whole list also checks the number of messages: a second one fails the row
        // just as a wrong value does.
        EXPECT_EQ(sink.rec.Items(), std::vector<MngGot>{row.expected});
        // Compared as a plain condition, so a failure prints the two sizes and not a dump of up to
        // 1068 bytes.
        EXPECT_TRUE(Bytes(sent.payload(), sent.payload() + sent.payloadSize()) == row.payload)
            << "payload of " << sent.payloadSize() << " bytes, expected " << row.payload.size();
    }
}

// The transparent configuration over TCP keeps its device number the same way.
TEST_F(MngLimits, TcpConfigurationKeepsTheDeviceNumberAt31) {
    // The record starts at 36 and ends at 2088, four bytes before the end of the 2092-byte
    // payload.
    const Bytes rec = Filled(2052, 3);
    MngSink sink;
    // Exchange looks for UDP datagrams only, so this test submits and waits by itself. The call
    // takes its own callback, and no general one has to be registered.
    ASSERT_EQ(HUBWIRE_MCTransparentConfigEx(kDev.c_str(), 62, rec.data(), &sink, &OnMngMsg, nullptr), 0);
    ASSERT_TRUE(sink.rec.WaitCount(1, 10000));
    auto sent = sim.Log().Select(Is(Transport::Tcp, 2, 83));
    // Has to be an ASSERT: the next check indexes sent[0].
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(Bytes(sent[0].payload(), sent[0].payload() + sent[0].payloadSize()) ==
                At(2092, {{0, kDevField}, {32, U32b(62)}, {36, rec}}));
}

// A reply is kept only at exactly its length: one byte short and one byte
// long leave the value pointing at zeros (the free preset at its 0). The
// map-marker ids take the first u32 of any reply that has one.
TEST_F(MngLimits, KeptRepliesAtOneShortExactAndOneLong) {
    // Within this test the name means this struct and hides the helper Kept(text, n) that the rows
    // above use.
    struct Kept {
        const char* name;
        std::function<int(MngSink*)> send;
        uint16_t subType;  // the request's; the reply is sub + 1
        // The one reply length at which the library keeps the data; the loop tries it and its two
        // neighbours.
        size_t size;
        MngDescribe describe;  // of the reply's pattern
    };
    // "same" when value 1 or 2 points at the reply's bytes (the simulator's
    // pattern below), "zero" when at zeros.
    const auto same = [](size_t n, uint16_t sub, int value) -> MngDescribe {
        // Byte i is i + sub, cut to eight bits: with sub 54, byte 327 is 381 - 256 = 125. The loop
        // below fills the replies by the same formula, and the two must stay in step.
        Bytes want(n);
        for (size_t i = 0; i < n; ++i) want[i] = uint8_t(i + sub);
        // Captured by copy, because want is gone once this lambda returns while the describing
        // function lives on in the table.
        return [=](const _tagMngCmdMsg* m) { return Behind(value == 1 ? m->nValue1 : m->nValue2, want); };
    };
    // The last argument of same says which value leads to the reply. Device status has the device
    // number in value 1 and motion parameters the number passed to the call, so their replies are
    // behind value 2; the others use value 1. The free preset has no pattern check: its function
    // reads one 32-bit number behind value 1, which must therefore be readable even when the reply
    // was not kept.
    const std::vector<Kept> kept = {
        {"device status", [](MngSink* s) { return HUBWIRE_MCReadDevStatus("D", s, &OnMngMsg); }, 11, 380, same(380, 11, 2)},
        {"motion parameters", [](MngSink* s) { return HUBWIRE_MCReadMotionParam("D", 1, s, &OnMngMsg, nullptr); }, 19, 44,
         same(44, 19, 2)},
        {"net-flow statistics",
         [](MngSink* s) { return HUBWIRE_MCReadNetFlowStatistics("D", s, &OnMngMsg, nullptr); }, 38, 108, same(108, 38, 1)},
        {"transparent configuration",
         [](MngSink* s) { return HUBWIRE_MCTransparentConfig("D", 1, kRec1028.data(), s, &OnMngMsg, nullptr); }, 46, 1028,
         same(1028, 46, 1)},
        {"video colour", [](MngSink* s) { return HUBWIRE_MCGetVideoColor("D", 1, s, &OnMngMsg, nullptr); }, 52, 20,
         same(20, 52, 1)},
        {"latest snapshot", [](MngSink* s) { return HUBWIRE_MCGetLastestSnapshot("D", 1, s, &OnMngMsg, nullptr); }, 54,
         328, same(328, 54, 1)},
        {"free preset", [](MngSink* s) { return HUBWIRE_MCFreePresetGet("D", 1, s, &OnMngMsg, nullptr); }, 48, 36,
         [](const _tagMngCmdMsg* m) { return Num(*reinterpret_cast<const uint32_t*>(m->nValue1)); }},
    };
    for (const Kept& k : kept) {
        // For the 44-byte motion parameters this gives replies of 43, 44 and 45 bytes.
        for (size_t length : {k.size - 1, k.size, k.size + 1}) {
            SCOPED_TRACE(std::string(k.name) + ", reply of " + std::to_string(length));
            fleetsim::MngScript reply;
            reply.payload.resize(length);
            for (size_t i = 0; i < length; ++i) reply.payload[i] = uint8_t(i + k.subType);
            // The script is set for this request's sub type, so it has to be in place before
            // Exchange submits the command.
            sim.SetMng(reply, k.subType);
            MngSink sink;
            sink.describe = k.describe;
            // Net-flow statistics, sub type 38, is the one request in this table with main type 6;
            // Exchange would find no datagram under the wrong one.
            const uint8_t main = k.subType == 38 ? 6 : 2;
            Exchange(k.send, &sink, main, k.subType);
            // The reply that is one byte too long begins with exactly the wanted bytes, so "zero"
            // there shows that it is dropped whole and not cut to size.
            std::string want = length == k.size ? "same" : "zero";
            // The free preset is compared as a number. Its pattern starts with the bytes 48, 49,
            // 50, 51, which read low byte first make 0x33323130, or 858927408.
            if (k.subType == 48) want = length == k.size ? std::to_string(U32(reply.payload.data())) : "0";
            // Stops the test before the next lines index an empty list.
            ASSERT_EQ(sink.rec.Size(), 1u);
            // A reply of the wrong length still counts as an answer: the code stays 0 and only the
            // data is missing.
            EXPECT_EQ(sink.rec.Items()[0].code, 0u);
            EXPECT_EQ(sink.rec.Items()[0].values, want);
        }
    }
    // The map marker's id: nothing from three bytes, the first u32 from four and five.
    const Bytes marker = Filled(672, 1);
    // Four bytes 21 43 65 07 read low byte first are 0x07654321, or 124076833. The fifth byte
    // changes nothing, and with three bytes the id stays 0.
    for (size_t length : {3, 4, 5}) {
        SCOPED_TRACE("map marker, reply of " + std::to_string(length));
        fleetsim::MngScript reply;
        reply.payload = Bytes{0x21, 0x43, 0x65, 0x07, 0x09};
        reply.payload.resize(length);
        // Scripts are chosen by sub type, and 19 is also that of the motion parameters, so this
        // replaces the script the loop above left behind.
        sim.SetMng(reply, 19);
        MngSink sink;
        sink.describe = [](const _tagMngCmdMsg* m) { return Num(m->nValue2); };
        // Main type 6 sets this request apart from the motion parameters, which are 2 and 19.
        Exchange([&](MngSink* s) { return HUBWIRE_MCAddMapMarker(marker.data(), s, &OnMngMsg, nullptr); }, &sink, 6, 19);
        EXPECT_EQ(sink.rec.Items(), (std::vector<MngGot>{{16, 0, length >= 4 ? std::to_string(0x07654321) : "0"}}));
    }
}

// The TCP form keeps its 2052-byte reply at exactly that length.
TEST_F(MngLimits, TcpConfigurationReplyAtOneShortExactAndOneLong) {
    // Goes through the TCP call and so, as in the test above, without Exchange. The size is 2052
    // where the UDP form keeps 1028.
    for (size_t length : {2051, 2052, 2053}) {
        SCOPED_TRACE(length);
        fleetsim::MngScript reply;
        reply.payload = Filled(length, 9);
        sim.SetMng(reply, 83);
        MngSink sink;
        const Bytes want = Filled(2052, 9);
        // Holds want by reference, so want has to stay alive until the message has been described.
        sink.describe = [&](const _tagMngCmdMsg* m) { return Behind(m->nValue1, want); };
        const Bytes rec = Filled(2052, 1);
        ASSERT_EQ(HUBWIRE_MCTransparentConfigEx("D", 1, rec.data(), &sink, &OnMngMsg, nullptr), 0);
        ASSERT_TRUE(sink.rec.WaitCount(1, 10000));
        // Command type 25 is the same as for the UDP form; the two differ in the request and in
        // the size of the record.
        EXPECT_EQ(sink.rec.Items()[0], (MngGot{25, 0, length == 2052 ? "same" : "zero"}));
    }
}

// Counted arguments: 717 shield values go out, 718 are refused; transparent
// data of 256 bytes goes whole.
TEST_F(MngLimits, CountsAtTheirLastAcceptedValue) {
    std::vector<int> values(718);
    // Value i is i + 1, so the 717th value is 717 and equals the count. The 718th is there only
    // for the refused call.
    for (size_t i = 0; i < values.size(); ++i) values[i] = int(i + 1);
    // A refusal shows in the return value 1.
    EXPECT_EQ(HUBWIRE_MCSetUsrAlarmShield(values.data(), 718, nullptr, nullptr, nullptr), 1);
    MngSink sink;
    sink.describe = [](const _tagMngCmdMsg* m) {
        // Index 716 is the last accepted value, so this reads the far end of the list and not just
        // its start.
        return Num(m->nValue2) + "|" + Num(reinterpret_cast<const uint32_t*>(m->nValue1)[716]);
    };
    fleetsim::Received sent = Exchange(
        [&](MngSink* s) { return HUBWIRE_MCSetUsrAlarmShield(values.data(), 717, s, &OnMngMsg, nullptr); }, &sink, 6, 1);
    EXPECT_EQ(sink.rec.Items(), (std::vector<MngGot>{{15, 0, "717|717"}}));
    // The count takes four bytes and the values 4 * 717, together 2872.
    ASSERT_EQ(sent.payloadSize(), 4u + 4 * 717);
    EXPECT_EQ(U32(sent.payload()), 717u);
    // The values start at 4, so the one with index 716 is at 4 + 4 * 716 = 2868, which is 4 * 717.
    EXPECT_EQ(U32(sent.payload() + 4 * 717), 717u);

    MngSink data;
    sent = Exchange(
        [&](MngSink* s) { return HUBWIRE_MCTransparentPortData("D", 1, kData257.data(), 256, s, &OnMngMsg, nullptr); },
        &data, 2, 36);
    // 36 bytes of head, 256 of data and the four-byte count make 296, the same size as for the
    // 257-byte call in the table.
    ASSERT_EQ(sent.payloadSize(), 296u);
    // The last byte that fits, at offset 291, directly before the count.
    EXPECT_EQ(sent.payload()[36 + 255], kData257[255]);
    EXPECT_EQ(U32(sent.payload() + 292), 256u);
}

}  // namespace
