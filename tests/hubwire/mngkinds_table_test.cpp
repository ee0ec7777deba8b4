// The management kinds no other table sends, against the simulator: a row per
// export with the exact datagram payload the server receives and the message
// its callback gets back (kind, code, the values that name the command's
// fields or kept reply); then the refusal without a login.
#include <functional>

#include "MngSink.h"

using namespace hwtest;
using fleetsim::Bytes;
using fleetsim::Is;
using fleetsim::Transport;

namespace {

// "same" when the value points at bytes equal to `want`, else "differs".
std::string Same(uintptr_t v, const Bytes& want) {
    // Compares as many bytes as want holds, so the value must be the address of at least that many
    // readable bytes.
    return std::memcmp(reinterpret_cast<const void*>(v), want.data(), want.size()) == 0 ? "same" : "differs";
}

// The seed is the sub type of the request. Values wrap at a byte: with seed 46, index 209 gives
// 255 and index 210 gives 0.
Bytes Pattern(size_t n, uint16_t seed) {  // the simulator's reply bytes
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i + seed);
    return b;
}

// Input records for the exports, which take a bare pointer without a length. Each size is
// therefore the number of bytes that must appear in the payload, for example 36 + 44 = 80 for the
// motion parameters.
const Bytes kMotion = Filled(44, 1);
const Bytes kNetFlow = Filled(108, 2);
const Bytes kMarker = Filled(672, 3);
const Bytes kDispatch = Filled(308, 4);
const Bytes kMarkerInfo = Filled(36, 5);
const Bytes kTransCfg = Filled(1028, 6);
// The device text sits inside this record, in its first 32 bytes, with 12 more bytes behind it.
// The export gets no separate device argument, so the "DEV-X" in the message can only come from
// here.
const Bytes kFixGps = At(44, {{0, Text("DEV-X")}, {32, Filled(12, 7)}});
const Bytes kHandleAlarm = Filled(464, 8);
const Bytes kAck809 = Filled(596, 9);
const Bytes kBusiness809 = Filled(580, 10);
// The id that the scripted marker answer carries. The row expects it back in value 2.
constexpr uint32_t kMarkerId = 4242;
// Set as the simulator's preset answer. The row compares decimal text, so 0x1234 is expected as
// "4660".
constexpr uint32_t kPreset = 0x1234;

// Each row gives the call, the main and sub type, the full payload, a function that turns the
// message's values into text, and the expected kind, code and text. Rows with code 101 are those
// whose reply type the manager does not take. A new row must keep to main types 2, 6 and 7, or the
// test without a login would not look for its datagrams.
std::vector<MngRow> Rows() {
    return {
        {"text, longer form with zero values",
         [](MngSink* s) { return HUBWIRE_MCSendTextMoreEx("DEV-T", "hello", s, &OnMngMsg); }, 2, 68,
         At(1068, {{0, Text("DEV-T")}, {32, Text("hello")}, {1064, Bytes{1}}}),
         [](const _tagMngCmdMsg* m) { return Str(m->nValue1) + "|" + Str(m->nValue2); }, {2, 0, "DEV-T|hello"}},
        {"position interval, to the manager-wide callback",
         [](MngSink* s) {
             // This export has no callback parameter, so the row registers its sink for the whole
             // manager. Both tests clear the registration after every row, because the sink ends
             // with the loop pass.
             HUBWIRE_MCRegMsgCB(s, &OnMngMsg);
             return HUBWIRE_MCSetGpsInterval("DEV-G", 1, 2, 3, 4);
         },
         2, 15, At(48, {{0, Text("DEV-G")}, {32, U32b(1)}, {36, U32b(2)}, {40, U32b(3)}, {44, U32b(4)}}),
         [](const _tagMngCmdMsg* m) {
             // The four numbers are told apart by order: 1 to 4 must come back in values 2 to 5,
             // so two swapped fields would change the text.
             return Str(m->nValue1) + "|" + Num(m->nValue2) + "|" + Num(m->nValue3) + "|" + Num(m->nValue4) + "|" +
                    Num(m->nValue5);
         },
         {7, 0, "DEV-G|1|2|3|4"}},
        {"motion parameters",
         [](MngSink* s) { return HUBWIRE_MCSetMotionParam("DEV-M", 5, kMotion.data(), s, &OnMngMsg, nullptr); }, 2, 21,
         At(80, {{0, Text("DEV-M")}, {32, U32b(5)}, {36, kMotion}}),
         [](const _tagMngCmdMsg* m) { return Num(m->nValue1) + "|" + Same(m->nValue2, kMotion); }, {10, 0, "5|same"}},
        {"net-flow parameters",
         [](MngSink* s) { return HUBWIRE_MCSetNetFlowParam("DEV-N", kNetFlow.data(), s, &OnMngMsg, nullptr); }, 6, 40,
         At(140, {{0, Text("DEV-N")}, {32, kNetFlow}}),
         [](const _tagMngCmdMsg* m) { return Same(m->nValue1, kNetFlow); }, {12, 0, "same"}},
        {"clear net-flow statistics: its reply type is not taken, so 101",
         [](MngSink* s) { return HUBWIRE_MCClearNetFlowStatistics("DEV-C", s, &OnMngMsg, nullptr); }, 6, 27,
         At(32, {{0, Text("DEV-C")}}), [](const _tagMngCmdMsg* m) { return Str(m->nValue1); }, {13, 101, "DEV-C"}},
        {"adjust net-flow statistics",
         [](MngSink* s) { return HUBWIRE_MCAdjustNetFlowStatistics("DEV-J", 77, s, &OnMngMsg, nullptr); }, 2, 29,
         At(36, {{0, Text("DEV-J")}, {32, U32b(77)}}), [](const _tagMngCmdMsg* m) { return Num(m->nValue1); },
         {14, 0, "77"}},
        {"add a map marker: the new id from the reply",
         [](MngSink* s) { return HUBWIRE_MCAddMapMarker(kMarker.data(), s, &OnMngMsg, nullptr); }, 6, 19, kMarker,
         [](const _tagMngCmdMsg* m) { return Same(m->nValue1, kMarker) + "|" + Num(m->nValue2); },
         {16, 0, "same|" + std::to_string(kMarkerId)}},
        {"dispatch command",
         [](MngSink* s) { return HUBWIRE_MCSendDispatchCommand("DEV-D", kDispatch.data(), s, &OnMngMsg, nullptr); }, 2, 34,
         At(340, {{0, Text("DEV-D")}, {32, kDispatch}}),
         [](const _tagMngCmdMsg* m) { return Same(m->nValue1, kDispatch); }, {18, 0, "same"}},
        {"map marker information: its reply type is not taken, so 101 and no id",
         [](MngSink* s) { return HUBWIRE_MCAddMapMarkerInfo(kMarkerInfo.data(), s, &OnMngMsg, nullptr); }, 6, 29,
         kMarkerInfo, [](const _tagMngCmdMsg* m) { return Same(m->nValue1, kMarkerInfo) + "|" + Num(m->nValue2); },
         {19, 101, "same|0"}},
        {"transparent configuration: the 1028 reply bytes kept",
         [](MngSink* s) { return HUBWIRE_MCTransparentConfig("DEV-P", 8, kTransCfg.data(), s, &OnMngMsg, nullptr); }, 2,
         46, At(1068, {{0, Text("DEV-P")}, {32, U32b(8)}, {36, kTransCfg}}),
         [](const _tagMngCmdMsg* m) { return Same(m->nValue1, Pattern(1028, 46)); }, {25, 0, "same"}},
        {"free preset: the answer's first u32",
         [](MngSink* s) { return HUBWIRE_MCFreePresetGet("DEV-F", 2, s, &OnMngMsg, nullptr); }, 2, 48,
         At(36, {{0, Text("DEV-F")}, {32, U32b(2)}}),
         [](const _tagMngCmdMsg* m) { return Num(*reinterpret_cast<const uint32_t*>(m->nValue1)); },
         {26, 0, std::to_string(kPreset)}},
        {"video colour read: the five u32 kept",
         [](MngSink* s) { return HUBWIRE_MCGetVideoColor("DEV-V", 3, s, &OnMngMsg, nullptr); }, 2, 52,
         At(36, {{0, Text("DEV-V")}, {32, U32b(3)}}),
         [](const _tagMngCmdMsg* m) { return Same(m->nValue1, Pattern(20, 52)); }, {28, 0, "same"}},
        {"fixed position: the device from the record",
         [](MngSink* s) { return HUBWIRE_MCSetDevFixGPS(kFixGps.data(), s, &OnMngMsg, nullptr); }, 2, 56, kFixGps,
         [](const _tagMngCmdMsg* m) { return Str(m->nValue1); }, {29, 0, "DEV-X"}},
        {"handle a device alarm",
         [](MngSink* s) { return HUBWIRE_MCSetDevHandleAlarm(kHandleAlarm.data(), s, &OnMngMsg, nullptr); }, 6, 70,
         kHandleAlarm, [](const _tagMngCmdMsg* m) { return "[" + Str(m->nValue1) + "]"; }, {31, 0, "[]"}},
        {"inter-platform answer",
         [](MngSink* s) { return HUBWIRE_MCAck809Platform(kAck809.data(), s, &OnMngMsg, nullptr); }, 7, 2, kAck809,
         [](const _tagMngCmdMsg* m) { return "[" + Str(m->nValue1) + "]"; }, {32, 0, "[]"}},
        {"inter-platform business",
         [](MngSink* s) { return HUBWIRE_MCJT809Business(kBusiness809.data(), s, &OnMngMsg, nullptr); }, 7, 4,
         kBusiness809, [](const _tagMngCmdMsg* m) { return "[" + Str(m->nValue1) + "]"; }, {33, 0, "[]"}},
    };
}

// Adds no set-up of its own, so each test decides when to log in and when to start the manager.
class MngKindsTable : public HubwireSim {};

TEST_F(MngKindsTable, EveryKindSendsItsPayloadAndReportsItsValues) {
    Login();
    ASSERT_EQ(HUBWIRE_MCStartWork(), 0);
    sim.SetFreePresetAnswer(kPreset);
    fleetsim::MngScript marker;
    // The answer to the add-marker request, sub type 19, is just these four bytes. The manager has
    // to read the new id from them.
    marker.payload = U32b(kMarkerId);
    sim.SetMng(marker, 19);
    for (const MngRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        // Drops the datagrams of earlier rows and of the login, so the count further down covers
        // this row alone.
        sim.Log().Clear();
        MngSink sink;
        sink.describe = row.describe;
        ASSERT_EQ(row.send(&sink), 0);
        // The limit has to cover the rows that end with 101, which report only after the resend
        // has also gone unanswered. Answered rows return much sooner.
        ASSERT_TRUE(sink.rec.WaitCount(1, RealMs(40000) + 5000));
        // Gives a wrongly repeated message time to arrive; the comparison with a list of exactly
        // one entry would then fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(sink.rec.Items(), std::vector<MngGot>{row.expected});
        auto sent = sim.Log().Select(Is(Transport::Udp, row.mainType, row.subType));
        // Asserted, not just expected, because the checks below read the first entry.
        ASSERT_GE(sent.size(), 1u);
        EXPECT_EQ(sent[0].head.session, sim.IssuedSession());
        // Compares the payload as a whole, so stray bytes in the gaps between fields fail the row
        // as well as wrong fields do.
        EXPECT_TRUE(Bytes(sent[0].payload(), sent[0].payload() + sent[0].payloadSize()) == row.payload)
            << "payload of " << sent[0].payloadSize() << " bytes, expected " << row.payload.size();
        // Answered kinds are sent once; the unanswered ones are sent again.
        EXPECT_EQ(sent.size(), row.expected.code == 0 ? 1u : 2u);
        // Has to happen before the sink goes out of scope, since the position interval row leaves
        // its address with the manager.
        HUBWIRE_MCRegMsgCB(nullptr, nullptr);
    }
}

// Not logged in: every kind is refused with 101 and nothing goes out; a
// result byte from the server is the message code.
TEST_F(MngKindsTable, NoLoginIsRefusedAndAResultByteIsTheCode) {
    ASSERT_EQ(HUBWIRE_MCStartWork(), 0);
    for (const MngRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        // No describe function is set, as no message is expected: the refusal is the return value
        // itself.
        MngSink sink;
        EXPECT_EQ(row.send(&sink), 101);
        HUBWIRE_MCRegMsgCB(nullptr, nullptr);
    }
    // A datagram sent late from another thread would still be counted after this pause. The three
    // main types checked next are all those used by the rows.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (uint8_t main : {2, 6, 7}) EXPECT_EQ(sim.Log().Count(Is(Transport::Udp, main)), 0u);

    // The manager was started before this login and is not started again, so commands begin to
    // work as soon as the login is there.
    Login();
    fleetsim::MngScript refused;
    // Applies to every kind, as no sub type is given with it below. The server's 9 must reach the
    // callback unchanged as the message code, and value 1 still names the 5 that was sent, so the
    // receiver can tell which request was refused.
    refused.result = 9;
    sim.SetMng(refused);
    MngSink sink;
    sink.describe = [](const _tagMngCmdMsg* m) { return Num(m->nValue1); };
    ASSERT_EQ(HUBWIRE_MCAdjustNetFlowStatistics("DEV-J", 5, &sink, &OnMngMsg, nullptr), 0);
    ASSERT_TRUE(sink.rec.WaitCount(1, 5000));
    EXPECT_EQ(sink.rec.Items(), (std::vector<MngGot>{{14, 9, "5"}}));
}

}  // namespace
