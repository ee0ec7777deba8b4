// The JSON command bodies of the setting dialogs as tables: the exact bytes the
// command frame's writer gives for each dialog's values, the refusals of the
// input checks (text and focus), the result rows' descriptions, and the two
// answers that are read (driving rules, media search).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/termdesk_frame/BodyLanguage.h"
#include "tests/termdesk_frame/RoadFixture.h"
#include "termdesk/dialogs/bodies/ControlBodies.h"
#include "termdesk/dialogs/bodies/DrivingRuleBodies.h"
#include "termdesk/dialogs/bodies/MediaBodies.h"
#include "termdesk/dialogs/bodies/RegionalBodies.h"
#include "termdesk/frame/CommandHelpers.h"
#include "termdesk/frame/JsonText.h"

using bodytest::T;
using roadtest::Road;

namespace {

// The parts go in with no range check, so a case can hold 30 February or month 13 and leave the
// refusal to the code under test. The clock parts default to midnight, which lets date-only cases
// leave them out.
SYSTEMTIME St(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    SYSTEMTIME t;
    t.wYear = uint16_t(y), t.wMonth = uint16_t(mo), t.wDay = uint16_t(d);
    t.wHour = uint16_t(h), t.wMinute = uint16_t(mi), t.wSecond = uint16_t(s);
    return t;
}

// A complete set of values that passes the check. The '+' in the address makes the body show
// percent-encoding (a%2Bb.com) while the description shows the raw text. The authentication code
// and the dial-up password are searched for as literals further down: change them here and there
// together, or those searches pass without proving anything. The control member keeps its default,
// which the body shows as COCT 0.
ServerConnectValues FullConnect() {
    ServerConnectValues v;
    v.authCode = L"Au-Code-4Rz";
    v.apn = L"cmnet";
    v.dialUser = L"dialer";
    v.dialPassword = L"Dial-pw-8Wq";
    v.address = L"a+b.com";
    v.tcpPort = L"6608";
    v.udpPort = L"6609";
    v.timeLimit = L"30";
    return v;
}

// The rule builders and descriptions take a record, not the typed input, so every such case first
// goes through the check that fills it. EXPECT is used because a gtest ASSERT cannot stand in a
// function that returns a value; a refusal fails the test but still hands back r.
DrivingRuleRecord Checked(DrivingRuleKind kind, const DrivingRuleInput& in) {
    DrivingRuleRecord r;
    EXPECT_FALSE(CheckDrivingRule(kind, in, &r).has_value());
    return r;
}

// With the dates off, both date members stay unset. The start of 22:00 lies after the end of
// 05:00, so this input also shows that a span over midnight is accepted. The texts 3600 and 20
// come out as the numbers LMT and PCT.
DrivingRuleInput NightTimesOnly() {
    DrivingRuleInput in;
    in.datesOn = false;
    in.startTime = St(2024, 5, 1, 22, 0, 0);
    in.endTime = St(2024, 5, 1, 5, 0, 0);
    in.first = L"3600";
    in.second = L"20";
    return in;
}

// Dates and times come from separate members and are joined later: firstDate 2024-05-01 with
// startTime 08:00 gives BTM "2024-05-01 08:00:00", so the 1 January inside the two times must not
// show up. For a ban the first number is minutes, 90 * 60 = 5400 in SEC. The night cases of the
// check reuse this input because both kinds share the date rules they test.
DrivingRuleInput BanFull() {
    DrivingRuleInput in;
    in.firstDate = St(2024, 5, 1);
    in.lastDate = St(2024, 5, 31);
    in.startTime = St(2024, 1, 1, 8, 0, 0);
    in.endTime = St(2024, 1, 1, 9, 30, 0);
    in.first = L"90";
    in.second = L"60";
    return in;
}

// The channel stays text, as typed, so that cases can pass an empty one, 300 or 12x. Type and
// event are narrowed to the byte-sized members of the record.
MediaSpanValues Span(const wchar_t* channel, int type, int event, SYSTEMTIME begin, SYSTEMTIME end) {
    MediaSpanValues v;
    v.channel = channel;
    v.mediaType = uint8_t(type);
    v.eventCode = uint8_t(event);
    v.begin = begin;
    v.end = end;
    return v;
}

// Values that pass the camera check; a case then changes just the fields it is about. The save
// flag and the resolution are left to the structure's defaults, which the body shows as SALA 0 and
// PIX 1.
SnapShotValues SnapDefaults() {
    SnapShotValues v;
    v.channel = L"1";
    v.command = L"0";
    v.interval = L"0";
    v.quality = L"1";
    v.brightness = L"0";
    v.contrast = L"0";
    v.saturation = L"0";
    v.chroma = L"0";
    return v;
}

class JsonBodies : public ::testing::Test {
protected:
    // Lives as long as each test, so the texts the code looks up and the T(...) texts in the
    // expectations come from the same table.
    bodytest::BodyLanguage language;
};

}  // namespace

// Comparing the whole text pins more than the values: the key order (sorted by byte, so COCT
// stands before Command), the escaping, the closing line feed, and which members are strings and
// which numbers. TCP goes out as "6608" in quotes, for instance, but the RSA exponent as a bare
// 65537.
TEST_F(JsonBodies, BodiesAreTheWritersExactBytes) {
    // The expected bytes are made with the conversion helper, since the literal in this source is
    // not GBK. The helper itself is held against literal bytes in json_text_test.cpp.
    std::string gbkScreen = WideToGbkString(L"前方施工");
    // The builder is stored as a function and run in the loop, inside the trace scope, so that a
    // refusal reported by Checked also carries the case's name.
    struct Case {
        const char* name;
        std::function<Json::Value()> build;
        std::string body;
    };
    const Case cases[] = {
        {"server connection, address with '+'", [] { return BuildServerConnectParam(FullConnect()); },
         "{\"ADD\":\"a%2Bb.com\",\"AUT\":\"Au-Code-4Rz\",\"COCT\":0,\"Command\":2,\"DICT\":\"dialer\",\"DINA\":\"cmnet\","
         "\"DIPWD\":\"Dial-pw-8Wq\",\"LITI\":\"30\",\"TCP\":\"6608\",\"UDP\":\"6609\"}\n"},
        {"server connection, switch back with every field empty",
         [] {
             ServerConnectValues v;
             // With control 1 the empty fields are still written, each as an empty string; no key
             // is dropped.
             v.control = 1;
             return BuildServerConnectParam(v);
         },
         "{\"ADD\":\"\",\"AUT\":\"\",\"COCT\":1,\"Command\":2,\"DICT\":\"\",\"DINA\":\"\",\"DIPWD\":\"\",\"LITI\":\"\","
         "\"TCP\":\"\",\"UDP\":\"\"}\n"},
        {"wireless upgrade, maker id cut to 10, '%' encoded",
         [] {
             WirelessUpgradeValues v;
             // The '%' causes the whole address to be encoded, so ':' and '/' change too: f%1 ends
             // as f%251. The maker id has twelve letters and PRID keeps the first ten, ABCDEFGHIJ.
             v.url = L"ftp://h/f%1";
             v.makerId = L"ABCDEFGHIJKL";
             v.tcpPort = L"21";
             return BuildWirelessUpgradeParam(v);
         },
         "{\"ADD\":\"\",\"Command\":1,\"DICT\":\"\",\"DINA\":\"\",\"DIPWD\":\"\",\"HAV\":\"\",\"LITI\":\"\","
         "\"PRID\":\"ABCDEFGHIJ\",\"SOV\":\"\",\"TCP\":\"21\",\"UDP\":\"\",\"URL\":\"ftp%3A%2F%2Fh%2Ff%251\"}\n"},
        {"RSA key", [] { return BuildRsaKeyParam({L"65537", L"ab+c"}); }, "{\"E\":65537,\"N_S\":\"ab%2Bc\"}\n"},
        {"night driving, dates cancelled",
         [] { return BuildDrivingRuleParam(DrivingRuleKind::Night, Checked(DrivingRuleKind::Night, NightTimesOnly())); },
         "{\"BTM\":\"   0-00-00 22:00:00\",\"ETM\":\"   0-00-00 05:00:00\",\"LMT\":3600,\"PCT\":20}\n"},
        {"driving ban, minutes as seconds",
         [] { return BuildDrivingRuleParam(DrivingRuleKind::Ban, Checked(DrivingRuleKind::Ban, BanFull())); },
         "{\"BTM\":\"2024-05-01 08:00:00\",\"ETM\":\"2024-05-31 09:30:00\",\"SEC\":5400,\"SPD\":60}\n"},
        {"driving ban, both parts cancelled",
         [] {
             DrivingRuleInput in = BanFull();
             // A cancelled part is written as zeros, not left out. The year is padded to four
             // places with blanks, which gives "   0-00-00"; the numbers SEC and SPD stay as they
             // were.
             in.datesOn = in.timesOn = false;
             return BuildDrivingRuleParam(DrivingRuleKind::Ban, Checked(DrivingRuleKind::Ban, in));
         },
         "{\"BTM\":\"   0-00-00 00:00:00\",\"ETM\":\"   0-00-00 00:00:00\",\"SEC\":5400,\"SPD\":60}\n"},
        {"waybill query", [] { return BuildRegionalQueryParam(RegionalRecordKind::Waybill, {12, 34, 56}); },
         "{\"SCID\":12,\"SCNOTE\":\"34;56\",\"SCRAPYARD\":1,\"SCTYPE\":193}\n"},
        {"waybill query of all", [] { return BuildRegionalQueryParam(RegionalRecordKind::Waybill, {}); },
         "{\"SCID\":-1,\"SCRAPYARD\":1,\"SCTYPE\":193}\n"},
        {"driver identity query of one", [] { return BuildRegionalQueryParam(RegionalRecordKind::DriverIdentity, {5}); },
         "{\"SCID\":5,\"SCRAPYARD\":1,\"SCTYPE\":197}\n"},
        {"waybill delete, commas removed",
         [] {
             // SCNOTE is a comma-separated list: the two hours, the two dates, then the five
             // texts. Of 08:30 and 17:45 just 8 and 17 are sent, unpadded. A comma inside a text
             // would shift the parts after it, so "A,B" goes out as AB.
             WaybillValues v;
             v.recordId = L"7";
             v.operation = 2;
             v.start = St(2020, 1, 2, 8, 30, 0);
             v.end = St(2020, 1, 3, 17, 45, 0);
             v.siteName = L"A,B";
             v.unloadingArea = L"u";
             v.route = L"r";
             v.certificate = L"c";
             v.project = L"p";
             return BuildWaybillSetParam(v);
         },
         "{\"SCBUSINESS\":0,\"SCID\":7,\"SCNOTE\":\"8,17,2020-01-02,2020-01-03,AB,u,r,c,p\",\"SCOPER\":2,"
         "\"SCRAPYARD\":1,\"SCTYPE\":192}\n"},
        {"driver identity add, feature code cleaned of ',' and line feeds",
         [] { return BuildDriverIdentitySetParam({L"3", 1, L"u,1", L"Li", L"f,e\nx"}); },
         "{\"SCBUSINESS\":0,\"SCID\":3,\"SCNOTE\":\"u1,Li,fex\",\"SCOPER\":1,\"SCRAPYARD\":1,\"SCTYPE\":196}\n"},
        {"roof light with '%'", [] { return BuildRegionalTextParam(RegionalTextKind::RoofLight, L"50%off"); },
         "{\"SCNOTE\":\"50%25off\",\"SCRAPYARD\":1,\"SCTYPE\":199}\n"},
        {"external screen, GBK as it is",
         [] { return BuildRegionalTextParam(RegionalTextKind::ExternalScreen, L"前方施工"); },
         "{\"SCNOTE\":\"" + gbkScreen + "\",\"SCRAPYARD\":1,\"SCTYPE\":194}\n"},
        {"empty external screen keeps SCNOTE",
         [] { return BuildRegionalTextParam(RegionalTextKind::ExternalScreen, L""); },
         "{\"SCNOTE\":\"\",\"SCRAPYARD\":1,\"SCTYPE\":194}\n"},
        {"media search",
         [] { return BuildMediaSearchParam(Span(L"7", 1, 0, St(2013, 3, 5, 8, 0, 0), St(2013, 3, 5, 18, 30, 0))); },
         "{\"BTM\":\"130305080000\",\"CHID\":7,\"ETM\":\"130305183000\",\"EVCO\":0,\"METY\":1}\n"},
        {"media upload, channel 12x",
         [] {
             // The builder reads the leading digits of the channel, so 12x becomes 12 and, in the
             // case below, 042 becomes 42. It does not refuse; that is the work of the Check
             // functions.
             return BuildMediaUploadParam(
                 {Span(L"12x", 2, 3, St(2024, 6, 1, 0, 0, 0), St(2024, 6, 1, 23, 59, 59)), 1});
         },
         "{\"BTM\":\"240601000000\",\"CHID\":12,\"DELA\":1,\"ETM\":\"240601235959\",\"EVCO\":3,\"METY\":2}\n"},
        {"single media upload 042", [] { return BuildSingleMediaUploadParam({L"042", 1}); },
         "{\"DELA\":1,\"MDID\":42}\n"},
        {"camera defaults", [] { return BuildSnapShotParam(SnapDefaults()); },
         "{\"BRI\":0,\"CHID\":1,\"COLOR\":0,\"CT\":0,\"HUE\":0,\"PIC\":1,\"PIX\":1,\"SALA\":0,\"SNBT\":0,\"SNOR\":0}\n"},
        {"camera face capture, saturation and chroma",
         [] {
             // An empty channel is sent as 0. Saturation and chroma get different values, 64 and
             // 200, so the case shows which key each one takes: HUE is 64 and COLOR is 200. The
             // defaults, zero in both, could not tell them apart. The save flag goes to SALA, the
             // resolution to PIX and the command to SNOR.
             SnapShotValues v = SnapDefaults();
             v.channel = L"";
             v.saveFlag = 2;
             v.resolution = 8;
             v.saturation = L"64";
             v.chroma = L"200";
             v.command = L"65535";
             return BuildSnapShotParam(v);
         },
         "{\"BRI\":0,\"CHID\":0,\"COLOR\":200,\"CT\":0,\"HUE\":64,\"PIC\":1,\"PIX\":8,\"SALA\":2,\"SNBT\":0,"
         "\"SNOR\":65535}\n"},
        {"sound defaults", [] { return BuildSoundParam({L"0", 0, 0, 0}); },
         "{\"SALA\":0,\"SOOR\":0,\"SOTI\":0,\"VOICE\":0}\n"},
        {"sound 00120, start, save, 32k", [] { return BuildSoundParam({L"00120", 1, 1, 3}); },
         "{\"SALA\":1,\"SOOR\":1,\"SOTI\":120,\"VOICE\":3}\n"},
    };
    // EXPECT lets the loop run on, so one run reports every body that differs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonWrite(c.build()), c.body);
    }
}

// An InputCheck without a value means the input is accepted; otherwise it holds the message and
// the control to focus. Most cases spoil one field of a valid input, so the message tells which
// check fired. Where two fields are bad, the case pins the order of the checks.
TEST_F(JsonBodies, RefusalsNameTheFieldAndItsFocus) {
    // A focus of 0 is what the refusals for empty fields, dates and the media, camera and sound
    // inputs carry. A ';' or a bad number in the connection and upgrade dialogs brings a control
    // id with it.
    auto refusal = [](const std::wstring& text, int focus = 0) { return InputCheck(InputRefusal{text, focus}); };
    struct Case {
        const char* name;
        std::function<InputCheck()> check;
        InputCheck expected;
    };
    // The single upload text 4294967297 is 2^32 + 1. Cut to 32 bits it would read as 1 and pass,
    // so that case shows that the range is judged on the typed number. Also note that 000 gets the
    // same message as an empty id, while 042 is accepted.
    const Case cases[] = {
        {"connection: all filled", [] { return CheckServerConnect(FullConnect()); }, std::nullopt},
        {"connection: switch back needs nothing",
         [] {
             ServerConnectValues v;
             // Control 1 lifts the demand for filled fields; the same empty values with the
             // default control would meet the refusals tested below.
             v.control = 1;
             return CheckServerConnect(v);
         },
         std::nullopt},
        {"connection: empty UDP port",
         [] {
             ServerConnectValues v = FullConnect();
             // All other fields are filled, so the message must come from the UDP port.
             v.udpPort.clear();
             return CheckServerConnect(v);
         },
         refusal(T(12906) + T(12703))},
        {"connection: empty authentication code comes first",
         [] {
             ServerConnectValues v = FullConnect();
             // Two fields are empty and one message comes back: the authentication code is looked
             // at before the address.
             v.authCode.clear();
             v.address.clear();
             return CheckServerConnect(v);
         },
         refusal(T(13154) + T(12703))},
        {"connection: ';' in the dial-up password",
         [] {
             ServerConnectValues v = FullConnect();
             // The ';' is refused here, while the '+' in the address of FullConnect passes. The
             // message joins its two parts with ':', unlike the empty and range refusals.
             v.dialPassword = L"a;b";
             return CheckServerConnect(v);
         },
         refusal(T(12903) + L":" + T(12710), 4128)},
        {"connection: TCP port out of range",
         [] {
             ServerConnectValues v = FullConnect();
             // 70000 lies above 65535. The message names the allowed range and the focus goes to
             // the port's control.
             v.tcpPort = L"70000";
             return CheckServerConnect(v);
         },
         refusal(T(12905) + T(12702) + L"0~65535", 4130)},
        {"connection: time limit that is no number",
         [] {
             ServerConnectValues v = FullConnect();
             // Trailing letters are not cut off here as the channel builder does with 12x: 3x is
             // refused, with the same message as a number out of range.
             v.timeLimit = L"3x";
             return CheckServerConnect(v);
         },
         refusal(T(12910) + T(12702) + L"0~65535", 4135)},
        {"upgrade: all empty", [] { return CheckWirelessUpgrade({}); }, std::nullopt},
        {"upgrade: ';' in the hardware version",
         [] {
             WirelessUpgradeValues v;
             // An upgrade with nothing filled in passes, in contrast to a connection, so one bad
             // field is enough for these cases and the rest can stay empty.
             v.hardwareVersion = L"v1;2";
             return CheckWirelessUpgrade(v);
         },
         refusal(T(12908) + L":" + T(12710), 4133)},
        {"upgrade: UDP port out of range",
         [] {
             WirelessUpgradeValues v;
             // The first value above the allowed range.
             v.udpPort = L"65536";
             return CheckWirelessUpgrade(v);
         },
         refusal(T(12906) + T(12702) + L"0~65535", 4131)},
        {"RSA: both empty names N only", [] { return CheckRsaKey({}); }, refusal(L"N " + T(12703))},
        {"RSA: empty exponent", [] { return CheckRsaKey({L"", L"ab"}); }, refusal(L"E " + T(12703))},
        {"night: first date in 1999",
         [] {
             DrivingRuleInput in = BanFull();
             // The last date and the times stay valid, so the refusal is about the first date
             // alone. Passing nullptr for the record is allowed: the check then gives its verdict
             // without storing the values.
             in.firstDate = St(1999, 12, 31);
             return CheckDrivingRule(DrivingRuleKind::Night, in, nullptr);
         },
         refusal(L"开始日期错误")},
        {"night: 29 February of a leap year",
         [] {
             DrivingRuleInput in = BanFull();
             // 2024 is a leap year, so day 29 exists. Together with the next two cases this fixes
             // the length of February: 30 is refused in 2024, and 29 is refused in 2023.
             in.firstDate = St(2024, 2, 29);
             return CheckDrivingRule(DrivingRuleKind::Night, in, nullptr);
         },
         std::nullopt},
        {"night: 30 February of a leap year",
         [] {
             DrivingRuleInput in = BanFull();
             in.firstDate = St(2024, 2, 30);
             return CheckDrivingRule(DrivingRuleKind::Night, in, nullptr);
         },
         refusal(L"开始日期错误")},
        {"night: 29 February of another year",
         [] {
             DrivingRuleInput in = BanFull();
             // 2023 is no multiple of 4, so its February ends at 28.
             in.firstDate = St(2023, 2, 29);
             return CheckDrivingRule(DrivingRuleKind::Night, in, nullptr);
         },
         refusal(L"开始日期错误")},
        {"night: first date in month 13",
         [] {
             DrivingRuleInput in = BanFull();
             // The year is in range and the day exists in any month, which leaves the month as the
             // one thing to refuse.
             in.firstDate = St(2020, 13, 1);
             return CheckDrivingRule(DrivingRuleKind::Night, in, nullptr);
         },
         refusal(L"开始日期错误")},
        {"night: first date in month 12 of 2100",
         [] {
             DrivingRuleInput in = BanFull();
             // 2100 is the last year accepted, as the 2101 case below shows. The last date moves
             // along with the first, because the one in BanFull, in May 2024, would lie 76 years
             // before it.
             in.firstDate = St(2100, 12, 31);
             in.lastDate = St(2100, 12, 31);
             return CheckDrivingRule(DrivingRuleKind::Night, in, nullptr);
         },
         std::nullopt},
        {"ban: last date in 2101",
         [] {
             DrivingRuleInput in = BanFull();
             // The first date is still good, so the message changes to the one for the last date.
             in.lastDate = St(2101, 1, 1);
             return CheckDrivingRule(DrivingRuleKind::Ban, in, nullptr);
         },
         refusal(L"结束日期错误")},
        {"night: a 1999 date does not count with the dates cancelled",
         [] {
             DrivingRuleInput in = NightTimesOnly();
             // With datesOn false the date members are not looked at, so 1999, refused above, does
             // no harm here.
             in.firstDate = St(1999, 1, 1);
             return CheckDrivingRule(DrivingRuleKind::Night, in, nullptr);
         },
         std::nullopt},
        {"waybill: end equal to start",
         [] {
             WaybillValues v;
             // Equal times are the edge: the end has to be later than the start, not just no
             // earlier.
             v.start = v.end = St(2020, 1, 2, 8, 0, 0);
             return CheckWaybillSet(v);
         },
         refusal(T(12411))},
        {"media search: empty channel",
         [] { return CheckMediaSearch(Span(L"", 0, 0, St(2024, 1, 1), St(2024, 1, 2))); },
         refusal(T(13450) + T(12703))},
        {"media search: channel 300",
         [] { return CheckMediaSearch(Span(L"300", 0, 0, St(2024, 1, 1), St(2024, 1, 2))); },
         refusal(T(13450) + T(12702) + L"0~255")},
        {"media search: a begin after the end is sent",
         [] { return CheckMediaSearch(Span(L"1", 0, 0, St(2024, 1, 2), St(2024, 1, 1))); }, std::nullopt},
        {"media upload: begin equal to end",
         [] {
             // The upload refuses equal times with the same message as the waybill. The search is
             // laxer: the case above it passes with its begin a whole day after its end.
             return CheckMediaUpload({Span(L"1", 0, 0, St(2013, 3, 5, 10, 0, 0), St(2013, 3, 5, 10, 0, 0)), 0});
         },
         refusal(T(12411))},
        {"media upload: one second apart",
         [] {
             // The smallest span that an upload accepts, down to the second.
             return CheckMediaUpload({Span(L"1", 0, 0, St(2013, 3, 5, 10, 0, 0), St(2013, 3, 5, 10, 0, 1)), 0});
         },
         std::nullopt},
        {"single upload: 000", [] { return CheckSingleMediaUpload({L"000", 0}); }, refusal(T(12702) + L">0")},
        {"single upload: empty", [] { return CheckSingleMediaUpload({L"", 0}); }, refusal(T(12702) + L">0")},
        {"single upload: beyond 32 bits", [] { return CheckSingleMediaUpload({L"4294967297", 0}); },
         refusal(T(12702) + L"1~999999999")},
        {"single upload: 042", [] { return CheckSingleMediaUpload({L"042", 0}); }, std::nullopt},
        {"camera: empty channel",
         [] {
             SnapShotValues v = SnapDefaults();
             v.channel.clear();
             // The second argument decides whether an empty channel is refused. With true the same
             // values pass, as in the next case, and the builder then sends channel 0.
             return CheckSnapShot(v, false);
         },
         refusal(T(13450) + T(12703))},
        {"camera: empty channel with item 644",
         [] {
             SnapShotValues v = SnapDefaults();
             v.channel.clear();
             return CheckSnapShot(v, true);
         },
         std::nullopt},
        {"camera: empty chroma is the last field checked",
         [] {
             SnapShotValues v = SnapDefaults();
             v.chroma.clear();
             // Two fields are bad: the brightness is out of range and the chroma is empty. The
             // chroma is named, so the fields are tested for being empty before the range of the
             // brightness is looked at. Merging both tests into one pass over the fields would
             // change this answer.
             v.brightness = L"300";
             return CheckSnapShot(v, false);
         },
         refusal(T(13474) + T(12703))},
        {"camera: quality 10, the best",
         [] {
             SnapShotValues v = SnapDefaults();
             // The upper edge of the quality range; 11, in the next case, is the first value
             // refused.
             v.quality = L"10";
             return CheckSnapShot(v, false);
         },
         std::nullopt},
        {"camera: quality 11",
         [] {
             SnapShotValues v = SnapDefaults();
             v.quality = L"11";
             return CheckSnapShot(v, false);
         },
         refusal(T(13470) + T(12702) + L"1~10")},
        {"camera: brightness 300",
         [] {
             SnapShotValues v = SnapDefaults();
             // The same 300 as two fields up, now with the chroma filled, so this time the range
             // refusal comes through.
             v.brightness = L"300";
             return CheckSnapShot(v, false);
         },
         refusal(T(13471) + T(12702) + L"0~255")},
        {"sound: empty time", [] { return CheckSound({L"", 0, 0, 0}); }, refusal(T(13440) + T(12703))},
        {"sound: 99999 seconds", [] { return CheckSound({L"99999", 0, 0, 0}); },
         refusal(T(13440) + T(12702) + L"0~65535")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputCheck got = c.check();
        // Must be an ASSERT and come first: the lines below read both optionals, and a refusal
        // where none was expected would leave the expected one empty. A mismatch ends the whole
        // test at that case.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            // Message and focus are compared apart, so a failure shows which of the two is off.
            EXPECT_EQ(got->text, c.expected->text);
            EXPECT_EQ(got->focusId, c.expected->focusId);
        }
    }
}

// A secret is described by its label with nothing after the ':', so the line stays but the value
// is gone. The expected texts show that, and the searches in the loop check it once more without
// depending on the layout.
TEST_F(JsonBodies, DescriptionsShowTheValuesButNoSecret) {
    struct Case {
        const char* name;
        // The descriptions are made while the table is filled, before any trace scope exists, so a
        // refusal inside Checked is reported without the case's name.
        std::wstring got;
        std::wstring expected;
    };
    WirelessUpgradeValues upgrade;
    upgrade.url = L"http://u";
    // A password is given here on purpose; the expected text has an empty value after T(12903).
    upgrade.dialPassword = L"Dial-pw-8Wq";
    WaybillValues waybill;
    waybill.recordId = L"7";
    // No operation has the name for 9, so its line ends up as label, ':' and ';' with nothing
    // between. The line is kept so that the layout stays the same.
    waybill.operation = 9;
    // The description prints the full times, 08:30:00 and 17:45:00, where the waybill's body keeps
    // the hours only. The comma in the site name is removed in both.
    waybill.start = St(2020, 1, 2, 8, 30, 0);
    waybill.end = St(2020, 1, 3, 17, 45, 0);
    waybill.siteName = L"A,B";
    // Some rows show typed text untouched and others show the value read from it: the single
    // upload keeps 042, while the sound time 00120 is described as 120. The regional query
    // likewise keeps the double ';' as typed.
    const Case cases[] = {
        {"server connection", DescribeServerConnect(FullConnect()),
         T(13150) + L":" + T(13151) + L";\r\n" + T(13154) + L":;\r\n" + T(12901) + L":cmnet;\r\n" + T(12902) +
             L":dialer;\r\n" + T(12903) + L":;\r\n" + T(12904) + L":a+b.com;\r\n" + T(12905) + L":6608;\r\n" +
             T(12906) + L":6609;\r\n" + T(12910) + L":30;\r\n"},
        {"wireless upgrade", DescribeWirelessUpgrade(upgrade),
         T(12900) + L":http://u;\r\n" + T(12901) + L":;\r\n" + T(12902) + L":;\r\n" + T(12903) + L":;\r\n" + T(12904) +
             L":;\r\n" + T(12905) + L":;\r\n" + T(12906) + L":;\r\n" + T(12907) + L":;\r\n" + T(12908) + L":;\r\n" +
             T(12909) + L":;\r\n" + T(12910) + L":;\r\n"},
        {"RSA", DescribeRsaKey({L"65537", L"ab+c"}), L"E:65537;\r\nN:ab+c;\r\n"},
        {"night driving", DescribeDrivingRule(DrivingRuleKind::Night, Checked(DrivingRuleKind::Night, NightTimesOnly())),
         L"夜间限制日期:取消夜间驾驶限制;\r\n夜间时间范围:22:00:00 - 05:00:00;\r\n夜间连续驾驶时间门限:3600(秒);\r\n"
         L"超速限速值百分比:20%;\r\n"},
        {"driving ban", DescribeDrivingRule(DrivingRuleKind::Ban, Checked(DrivingRuleKind::Ban, BanFull())),
         L"禁驾限制日期:2024:05:01 - 2024:05:31;\r\n禁止驾驶时间范围:08:00:00 - 09:30:00;\r\n行车时间:90(分钟);\r\n"
         L"行车速度:60(KM/H);\r\n"},
        {"waybill set, unknown operation", DescribeWaybillSet(waybill),
         L"ID:7;\r\n操作类型:;\r\n开始时间:2020-01-02 08:30:00;\r\n结束时间:2020-01-03 17:45:00;\r\n工地名称:AB;\r\n"
         L"卸区名称:;\r\n路线描述:;\r\n核准证编号:;\r\n工程名称:;\r\n"},
        {"driver identity set", DescribeDriverIdentitySet({L"3", 3, L"u,1", L"Li", L"f,e"}),
         L"ID:3;\r\n操作类型:清空;\r\n用户ID:u1;\r\n用户名称:Li;\r\n特征码:fe;\r\n"},
        {"regional query", DescribeRegionalQuery(L"12;34;;56"), L"ID:12;34;;56;\r\n"},
        {"roof light", DescribeRegionalText(RegionalTextKind::RoofLight, L"50%"), L"顶灯信息:50%;\r\n"},
        {"media upload",
         DescribeMediaUpload({Span(L"1", 0, 2, St(2024, 6, 1, 0, 0, 0), St(2024, 6, 1, 23, 59, 59)), 1}),
         T(13450) + L":1;\r\n" + T(13451) + L":" + T(13456) + L";\r\n" + T(13452) + L":" + T(13461) + L";\r\n" +
             T(13453) + L":2024-06-01 00:00:00;\r\n" + T(12409) + L":2024-06-01 23:59:59;\r\n" + T(13455) + L":" +
             T(13464) + L";\r\n"},
        {"single upload as typed", DescribeSingleMediaUpload({L"042", 0}),
         T(14000) + L":042;\r\n" + T(13455) + L":" + T(13463) + L";\r\n"},
        {"camera defaults", DescribeSnapShot(SnapDefaults()),
         T(11004) + L":" + T(13450) + L"=1," + T(13465) + L"=0," + T(13467) + L"=0;\r\n" + T(13475) + L":" + T(13443) +
             L"=" + T(13447) + L"," + T(13469) + L"=320*240," + T(13470) + L"=1," + T(13471) + L"=0," + T(13472) +
             L"=0," + T(13473) + L"=0," + T(13474) + L"=0;\r\n"},
        {"sound", DescribeSound({L"00120", 1, 0, 3}),
         T(13440) + L":120;\r\n" + T(13442) + L":" + T(13446) + L";\r\n" + T(13443) + L":" + T(13447) + L";\r\n" +
             T(13444) + L":32k;\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
        // Both searches run on every row. They matter for the connection and upgrade rows, the
        // ones whose input holds these strings.
        EXPECT_EQ(c.got.find(L"Dial-pw-8Wq"), std::wstring::npos);
        EXPECT_EQ(c.got.find(L"Au-Code-4Rz"), std::wstring::npos);
    }
}

// A code outside its table gives an empty text, not a neighbour's name. The tests therefore ask
// for the last named code and the one after it, and for one below the start where that matters.
TEST_F(JsonBodies, NameTablesEndAtTheirCodes) {
    EXPECT_EQ(MediaTypeName(2), T(13458));
    EXPECT_EQ(MediaTypeName(3), L"");
    EXPECT_EQ(MediaEventName(3), T(13462));
    EXPECT_EQ(MediaEventName(-1), L"");
    EXPECT_EQ(MediaDeleteFlagName(2), L"");
    EXPECT_EQ(SnapSaveFlagName(2), L"人脸抓拍");
    EXPECT_EQ(SnapSaveFlagName(3), L"");
    // The resolution table starts at 1, so 0 is already outside it; the codes 1 to 8 bound it, and
    // 9 is empty again.
    EXPECT_EQ(SnapResolutionName(0), L"");
    EXPECT_EQ(SnapResolutionName(4), L"1024*768");
    EXPECT_EQ(SnapResolutionName(8), L"704*576") << "the last";
    EXPECT_EQ(SnapResolutionName(9), L"");
    EXPECT_EQ(SoundSampleRateName(4), L"");
    EXPECT_EQ(SoundCommandName(1), T(13446));
}

// The return value says whether the answer was taken; the record shows what a refused or
// incomplete answer leaves behind. The two AnswerCancels functions are asked about the record in
// either situation.
TEST_F(JsonBodies, DrivingRuleAnswers) {
    DrivingRuleRecord previous;
    // A marker: 77 must survive an answer that is not taken, while a cleared record would show 0.
    previous.first = 77;
    struct Case {
        const char* name;
        DrivingRuleKind kind;
        const char* body;
        bool taken;
        int first, second;
        bool datesCancelled, timesCancelled;
    };
    // The ban's SEC 5400 is divided back into 90 minutes. Without SPD the answer still counts as
    // taken, but the record is cleared, so the 5400 is dropped as well. A cleared record counts as
    // having its times cancelled but not its dates: an answer cancels the dates with 2000-00-00.
    // The Error member refuses the answer although all the values are there.
    const Case cases[] = {
        {"both parts cancelled", DrivingRuleKind::Night,
         "{\"BTM\":\"2000-00-00 00:00:00\",\"ETM\":\"2000-00-00 00:00:00\",\"LMT\":10,\"PCT\":5,\"result\":0}", true,
         10, 5, true, true},
        {"ban seconds become minutes", DrivingRuleKind::Ban,
         "{\"BTM\":\"2024-05-01 08:00:00\",\"ETM\":\"2024-05-31 09:30:00\",\"SEC\":5400,\"SPD\":60}", true, 90, 60,
         false, false},
        {"a member missing clears the record", DrivingRuleKind::Ban,
         "{\"BTM\":\"2024-05-01 08:00:00\",\"ETM\":\"2024-05-31 09:30:00\",\"SEC\":5400}", true, 0, 0, false, true},
        {"an error code keeps the previous answer", DrivingRuleKind::Night,
         "{\"BTM\":\"2000-00-00 00:00:00\",\"ETM\":\"2000-00-00 00:00:00\",\"LMT\":1,\"PCT\":1,\"Error\":4}", false,
         77, 0, false, true},
        {"no JSON", DrivingRuleKind::Night, "BTM=1", false, 77, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so nothing that one answer writes can reach the next.
        DrivingRuleRecord r = previous;
        EXPECT_EQ(ParseDrivingRuleAnswer(c.kind, c.body, &r), c.taken);
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(r.second, c.second);
        EXPECT_EQ(AnswerCancelsDates(r), c.datesCancelled);
        EXPECT_EQ(AnswerCancelsTimes(r), c.timesCancelled);
    }
    // The way back: an answer holding the values of BanFull must read the same to the user as the
    // dialog's own input. The index 1 is the ban row with seconds, so a row put in front of it has
    // to be followed here.
    DrivingRuleRecord r;
    ASSERT_TRUE(ParseDrivingRuleAnswer(DrivingRuleKind::Ban, cases[1].body, &r));
    EXPECT_EQ(DescribeDrivingRule(DrivingRuleKind::Ban, r),
              DescribeDrivingRule(DrivingRuleKind::Ban, Checked(DrivingRuleKind::Ban, BanFull())));
}

TEST_F(JsonBodies, MediaSearchAnswerRowsAndText) {
    // The header opens with a line break, and each row brings its own in front. The text therefore
    // ends without one, and an empty list leaves exactly this header.
    const std::wstring header =
        L"\r\n" + T(11010) + L"\t" + T(14000) + L"\t" + T(13450) + L"\t" + T(13451) + L"\t" + T(13452) + L"\t" + T(13431);
    MediaSearchAnswer a;
    // The second item lacks MDID and DTM, and its type 5 and event 7 have no name. It is kept as a
    // row all the same, with 0 for the id and empty cells for the rest.
    ASSERT_TRUE(ParseMediaSearchAnswer(
        "{\"Item\":[{\"MDID\":12,\"CHID\":1,\"METY\":0,\"EVCO\":2,\"DTM\":\"2013-03-05 08:00:00\"},"
        "{\"CHID\":3,\"METY\":5,\"EVCO\":7}],\"result\":0}",
        &a));
    ASSERT_EQ(a.rows.size(), 2u);
    // The first cell is a running number that starts at 1, not a value from the answer.
    EXPECT_EQ(a.rows[0], (std::vector<std::wstring>{L"1", L"12", L"1", T(13456), T(13461), L"2013-03-05 08:00:00"}));
    EXPECT_EQ(a.rows[1], (std::vector<std::wstring>{L"2", L"0", L"3", L"", L"", L""}));
    // The second row ends in three tabs, one before each of its empty cells, so that the columns
    // still line up.
    EXPECT_EQ(a.text, header + L"\r\n1\t12\t1\t" + T(13456) + L"\t" + T(13461) + L"\t2013-03-05 08:00:00\r\n2\t0\t3\t\t\t");

    // An empty list is a good answer, and no result member is needed for it. It also replaces the
    // two rows and the text that a still holds.
    ASSERT_TRUE(ParseMediaSearchAnswer("{\"Item\":[]}", &a));
    EXPECT_TRUE(a.rows.empty());
    EXPECT_EQ(a.text, header);
    // The four are a missing list, an object in place of the list, text that breaks off, and
    // nothing at all. The header text from the call before is still in a, so the first pass shows
    // that a failed answer clears it and does not leave old results standing.
    for (const char* bad : {"{\"result\":0}", "{\"Item\":{\"MDID\":1}}", "{\"Item\":[{\"MDID\":1}", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseMediaSearchAnswer(bad, &a));
        EXPECT_TRUE(a.rows.empty());
        EXPECT_TRUE(a.text.empty());
    }

    // The second argument lands in a last line of its own, after a blank line that parts it from
    // the search values.
    std::wstring text = DescribeMediaSearch(Span(L"7", 1, 0, St(2013, 3, 5, 8, 0, 0), St(2013, 3, 5, 18, 30, 0)), L"X");
    EXPECT_EQ(text, L"\r\n" + T(13454) + L":\r\n" + T(13450) + L":7;\r\n" + T(13451) + L":" + T(13457) + L";\r\n" +
                        T(13452) + L":" + T(13459) + L";\r\n" + T(13453) + L":2013-03-05 08:00:00;\r\n" + T(12409) +
                        L":2013-03-05 18:30:00;\r\n\r\n" + T(13449) + L":X;\r\n");
}

namespace {

// The server connection dialog's road: its values' body to every target.
class ConnectDlg : public roadtest::ListDlg {
public:
    // Body and description are built from the same values, secrets included, so the test below can
    // look for those secrets in the row of a command that really sent them.
    Json::Value BuildParam() override { return BuildServerConnectParam(FullConnect()); }
    std::wstring DescribeParam() override { return DescribeServerConnect(FullConnect()); }
};

}  // namespace

// Runs a command through the dialog up to the recorded request: the head must carry the command
// word, the body must follow unchanged, and the result row must hold no secret.
TEST_F(Road, ServerConnectionGoesOutWithItsCommandWord) {
    // This test uses the Road fixture, which is not JsonBodies, so it needs the language object
    // itself.
    bodytest::BodyLanguage language;
    ConnectDlg dlg;
    dlg.targets = {"D1"};
    roadtest::RowSink sink;
    dlg.AttachTreeAndList(nullptr, &sink);
    dlg.SendCommand(0x8105);
    // The requests and rows are read only after the dialog has been enabled once more, the sign
    // used here for the end of the command. ASSERT stops the test if that does not happen in time,
    // since the checks below would then look at half-done work.
    ASSERT_TRUE(roadtest::PumpUntil([&] { return dlg.enables == 1; }, 20000));
    auto sent = Requests();
    ASSERT_EQ(sent.size(), 1u);
    std::string request = sent[0].text();
    // 0x8105 is 33029 in decimal. The body has a Command member of its own with the value 2, so
    // the search includes the number.
    EXPECT_NE(request.find("\"Command\":33029"), std::string::npos);
    const std::string body = JsonWrite(BuildServerConnectParam(FullConnect()));
    // The body must be the very last bytes of the request, byte for byte what the writer gives.
    EXPECT_EQ(request.substr(request.size() - body.size()), body);
    EXPECT_NE(body.find("\"ADD\":\"a%2Bb.com\""), std::string::npos);
    ASSERT_EQ(sink.rows.size(), 1u);
    for (const std::wstring& cell : sink.rows[0]) {
        EXPECT_EQ(cell.find(L"Dial-pw-8Wq"), std::wstring::npos);
        EXPECT_EQ(cell.find(L"Au-Code-4Rz"), std::wstring::npos);
    }
}
