// JT/T code texts, active-safety field texts and value texts of single fields.
#include <climits>
#include <clocale>
#include <cstring>
#include <random>

#include "basekit/model/FormatStringMgr.h"
#include "basekit/model/MgrJTT.h"
#include "StatusFixture.h"

namespace statustest {
namespace {

// Pins the exact texts that the JT/T code tables, the active-safety formatters, the record parser
// and the markup escaper give for hand-made and seeded random values. Table tests compare each
// result with a literal; record tests fill a zeroed _tagGPSVehicleGps, wrap it in a
// CGPSStatusParse and ask for single values. An expected text such as T63100 is the letter T and a
// language id, so a mismatch shows which id was looked up. Several tests change a setting or the
// record halfway and ask the same parser again, so the order of their lines matters.
class CodeTextsTest : public StatusTest {};

TEST_F(CodeTextsTest, JttMasksAndUnits) {
    CMgrJTT* j = CMgrJTT::GetInstance();
    EXPECT_EQ(j, CStaticObject<CMgrJTT>::GetInstance());
    // Bit n of an alarm mask picks the text whose id is the first id plus n: 0x6 has bits 1 and 2
    // and gives T63101,T63102. Bit 31 has no text, so 0x80000001 gives T63100 with no stray comma.
    // Channel and unit lists print one label, then numbers counted from 1: 0x05 has bits 0 and 2,
    // so T10004 is followed by 1,3. The storage word is split: bits 0-11 are main units, bits
    // 12-15 recovery units 1-4, so 0xF001 reads as 1 in one text and 1,2,3,4 in the other.
    struct Case {
        std::wstring got, want;
    } cases[] = {
        {j->GetAlarmMaskString(0), L""},
        {j->GetAlarmMaskString(0x80000001u), L"T63100"},
        {j->GetAlarmMaskString(0x6), L"T63101,T63102"},
        {j->GetAlarmBitString(31), L""},
        {j->GetAlarmBitString(-1), L""},
        {j->GetVideoAlarmMaskString(0x41), L"T63140,T63146"},
        {j->GetVideoLostString(0x05), L"T100041,3"},
        {j->GetVideoLostString(0x80000000u), L"T1000432"},
        {j->GetVideoLostString(0), L""},
        {j->GetVideoMaskString(0x2), L"T100042"},
        {j->GetMainStorage(0xF001), L"T631791"},
        {j->GetDisasterRecoveryStorage(0xF001), L"T631801,2,3,4"},
        {j->GetMainStorage(0x0800), L"T6317912"},
        {j->GetMainStorage(0xF000), L""},
        {j->GetMediaType(4), L"T63172:4"},
        {j->GetMediaType(80), L"Log"},
        {j->GetMediaType(2), L"T63175"},
        {j->GetCodeStreamType(1), L"T16054"},
        {j->GetCodeStreamType(-3), L"T67207:-3"},
        {j->GetStorageType(2), L"T63180"},
        {j->GetStorageType(9), L"T67208:9"},
        {j->GetAbnormalDrive(5, 80), L"<term 14>(T63181:80),T63183"},
        {j->GetAbnormalDrive(2, 0), L"T63182"},
        {j->GetAbnormalDrive(0xF8, 1), L""},
        // The last bit each bit text has.
        {j->GetAlarmBitString(30), L"T63130"},
        {j->GetAlarmMaskString(0x40000000u), L"T63130"},
        {j->GetVideoAlarmBitString(30), L"T63170"},
        {j->GetVideoAlarmBitString(31), L""},
    };
    // The abnormal-drive value in the table is a mask too: 5 has bits 0 and 2, and the second
    // argument, 80, shows in the text of bit 0 alone. 0xF8 has none of bits 0-2 and gives nothing.
    for (const auto& c : cases) EXPECT_EQ(Narrow(c.got), Narrow(c.want));
}

TEST_F(CodeTextsTest, MissingTextFallsBackToLabelAndCode) {
    // A known code whose text is missing reads as the fallback label and the code.
    const IdLanguage language({{63172, "Media"}, {63174, ""}});
    ASSERT_TRUE(CLanguage::GetInstance()->LoadLangFile(language.Path()));
    // Type 1 looks up id 63174, which the file lists without a text, so label 63172, a colon and
    // the type number take its place.
    EXPECT_EQ(Narrow(CMgrJTT::GetInstance()->GetMediaType(1)), "Media:1");
}

TEST_F(CodeTextsTest, ActiveSafetyFieldTexts) {
    using namespace FormatStringMgr;
    // Scaling is part of what is checked: 15 reads as 1500 ms (times 100) and 8754 as 87.54%
    // (divided by 100). The score -5 must keep its sign although its whole part is 0. Codes
    // outside a list differ by method: deviation and road-flag types show Unknown[n], while driver
    // identification and cover status give an empty text. In the tire mask 0x105, bits 0 and 2
    // give T32416 and T32418, and bit 8 adds nothing.
    struct Case {
        std::wstring got, want;
    } cases[] = {
        {FormatSBRoadFlagData(3), L"T32401:3"},
        {FormatSBFrontVehiSpeed(60), L"T32402:60 (km/h)"},
        {FormatSBFrontVehiDistince(15), L"T32403:1500 (ms)"},
        {FormatSBFatigueDegree(4), L"T32411:4"},
        {FormatSBTirePos(2), L"T32424:2"},
        {FormatSBTirePressure(250), L"T32430:250 (Kpa)"},
        {FormatSBTireTemperature(-5), L"T32431:-5 (℃)"},
        {FormatSBBatteryPower(80), L"T32412:80%"},
        {FormatSBSimilscore(8754), L"T32429:87.54%"},
        {FormatSBSimilscore(-5), L"T32429:-0.05%"},
        {FormatSBDeviationType(0), L"T32404:Unknown[0]"},
        {FormatSBDeviationType(2), L"T32404:T32415"},
        {FormatSBRoadFlagType(2), L"T32405:T35221"},
        {FormatSBRoadFlagType(7), L"T32405:Unknown[7]"},
        {FormatSBDriverIdentificationType(-2), L"T32428"},
        {FormatSBDriverIdentificationType(2), L"T32425"},
        {FormatSBDriverIdentificationType(4), L""},
        {FormatSBDriverIdentificationType(-3), L""},
        {FormatTlCoverStatus(1), L"T39560"},
        {FormatTlCoverStatus(2), L""},
        {FormatSBTireAlarmType(0x105), L"T32416,T32418"},
        {FormatSBTireAlarmType(0), L""},
        {FormatRecFormat(1), L"mp4"},
        {FormatRecFormat(0), L"grec"},
        {FormatRecFormat(2), L"grec"},
        {FormatRecFormat(-1), L"grec"},
    };
    for (const auto& c : cases) EXPECT_EQ(Narrow(c.got), Narrow(c.want));
    // The format follows configuration item 308 at the time of the call, so setting it to 1
    // changes the next result.
    EXPECT_EQ(Narrow(GetCurrRecFormat()), "grec");
    modelsettings::SetConfigItem(308, 1);
    EXPECT_EQ(Narrow(GetCurrRecFormat()), "mp4");
}

// Packs two OBD words at bytes 4 and 8 of ExtBlock. Word a holds 125 (12.50 V) from bit 0, 90 from
// bit 9 and 455 (45.50%) from bit 22; word b holds 2500 rpm from bit 0, 60 km/h from bit 14 and 33
// passengers from bit 24. ExtWord stays 0, a kind for which the parser shows these values.
_tagGPSVehicleGps ObdRecord() {
    _tagGPSVehicleGps g = Zero();
    const uint32_t a = 125u | (90u << 9) | (1u << 16) | (1u << 20) | (455u << 22);
    const uint32_t b = 2500u | (60u << 14) | (33u << 24);
    std::memcpy(g.ExtBlock + 4, &a, 4);
    std::memcpy(g.ExtBlock + 8, &b, 4);
    return g;
}

TEST_F(CodeTextsTest, ValueTextsOfSingleFields) {
    _tagGPSVehicleGps g = ObdRecord();
    g.Height = -12;
    g.ExtWord = 9;
    g.Mileage = 12340;
    // Speed is in tenths of km/h, so 605 reads as 60.50. Fuel starts at bit 14: 1234 reads as
    // 12.34 with argument 0 and undivided as 1234 with argument 1.
    g.SpeedFuel = 605u | (1234u << 14);
    g.NetWord = 90u | (3u << 12) | (455u << 16);
    g.Status1 = 1;
    g.Longitude = 113000000;
    g.Latitude = -22500000;
    // The parser reads g in place: the assignments to g further down change what p returns. So g
    // must outlive p.
    CGPSStatusParse p(g);
    // Bits 16 and 20 of the first word account for T61022 after ACC and for the trailing T84513; a
    // record without them reads T61023 and has no T84513.
    EXPECT_EQ(Narrow(p.FormatOBD2String()),
              "T84508(12.50 V), T84510(90 T69202), T84500(2500.00 rpm), T20007(60 km/h), T84509(45.50%), ACC T61022, "
              "T84511 T61023, T84512 T61023, PTO T61023T84513");
    EXPECT_EQ(Narrow(p.FormaCountPeopeleString()), "33");
    EXPECT_EQ(Narrow(p.FormatHeight2String()), "-12 (m)");
    EXPECT_EQ(Narrow(p.FormatSatellites2String()), "9");
    EXPECT_EQ(Narrow(p.FormatLiCheng2String()), "12.34 km");
    EXPECT_EQ(Narrow(p.FormatSpeed2String()), "60.50 km/h");
    EXPECT_EQ(Narrow(p.FormatYouliang2String(0)), "12.34 T39664");
    EXPECT_EQ(Narrow(p.FormatYouliang2String(1)), "1234 T39664");
    EXPECT_EQ(p.GetGpsDirection(), 2);
    EXPECT_EQ(Narrow(p.FormatDirection2String()), "T20079");
    EXPECT_EQ(Narrow(p.FormatGpsSpeedAndDirection()), "60.50 km/h(T20079)");
    EXPECT_EQ(Narrow(p.GetNetWorkStatus()), "T84506");
    EXPECT_EQ(Narrow(p.GetRecorderSpeed()), "45.50 km/h");
    EXPECT_EQ(Narrow(p.GetLatType()), "T19801");
    EXPECT_EQ(Narrow(p.GetLangType()), "T19803");
    EXPECT_EQ(Narrow(p.FormatGPSToStr()), "-22.500000, 113.000000");
    EXPECT_EQ(Narrow(p.FormatGPSToStrEx()), "-22.500000,113.000000");
    // Item 147 adds the hemisphere texts in brackets, yet the minus sign of the latitude stays.
    modelsettings::SetConfigItem(147, 1);
    EXPECT_EQ(Narrow(p.FormatGPSToStrEx()), "-22.500000(T19801),113.000000(T19803)");
    // Item 31 switches speeds to miles: 60.50 times about 0.6214 is 37.59.
    modelsettings::SetConfigItem(31, 1);
    EXPECT_EQ(Narrow(p.FormatSpeed2String()), "37.59 mp/h");

    // Kinds 1 and 3 carry no OBD or passenger values.
    g.ExtWord = 0x1000;
    // The OBD words are still in ExtBlock; the kind bits of ExtWord alone make both texts empty.
    EXPECT_EQ(Narrow(p.FormatOBD2String()), "");
    EXPECT_EQ(Narrow(p.FormaCountPeopeleString()), "");
    // Invalid fix: speed "0", direction text 19984; a zero longitude with no
    // valid bits gives no text, the latitude still does.
    g.Status1 = 0;
    g.Longitude = 0;
    EXPECT_EQ(Narrow(p.FormatGpsSpeedAndDirection()), "0(T19984)");
    EXPECT_EQ(Narrow(p.GetLang()), "");
    EXPECT_EQ(Narrow(p.GetLat()), "-22.500000");
    EXPECT_EQ(Narrow(p.GetLangType()), "");
    // The pair needs a valid fix, so it reads T20085 even though GetLat still gives a number.
    EXPECT_EQ(Narrow(p.FormatGPSToStr()), "T20085");
    EXPECT_EQ(Narrow(p.FormatGpsTime()), "");
    g.Time = modeltest::T(2026, 3, 4, 5, 6, 7);
    EXPECT_EQ(Narrow(p.FormatGpsTime()), "2026-03-04 05:06:07");
}

// Every field of the record with only the top bit of its mask set, and a value of
// its own, so that a narrowed mask or two swapped fields change a text.
TEST_F(CodeTextsTest, ValueTextsWithEachFieldAtTheTopBitOfItsMask) {
    _tagGPSVehicleGps g = Zero();
    g.ExtWord = 8;                                   // satellites: bits 0-3
    g.SpeedFuel = 0x2000u | (0x20000u << 14);        // speed: bits 0-13, fuel: bits 14-31
    g.NetWord = 0x100u | (8u << 12) | (0x2000u << 16);  // direction 0-8, network 12-15, recorder speed 16-29
    g.Status1 = 1;
    g.Longitude = 113000000;
    g.Latitude = 22500000;
    const uint32_t a = 0x100u | (0x40u << 9) | (0x200u << 22);  // volts 0-8, 9-15, percent 22-31
    const uint32_t b = 0x2000u | (0x80u << 14) | (0x80u << 24);  // rpm 0-13, speed 14-21, people 24-31
    std::memcpy(g.ExtBlock + 4, &a, 4);
    std::memcpy(g.ExtBlock + 8, &b, 4);
    CGPSStatusParse p(g);
    EXPECT_EQ(Narrow(p.FormatSatellites2String()), "8");
    // 0x2000 is 8192 tenths, hence 819.20. The fuel value 0x20000 is 131072, or 1310.72 once
    // divided by 100.
    EXPECT_EQ(Narrow(p.FormatSpeed2String()), "819.20 km/h");
    EXPECT_EQ(Narrow(p.FormatYouliang2String(1)), "131072 T39664");
    EXPECT_EQ(Narrow(p.FormatYouliang2String(0)), "1310.72 T39664");
    // 256 / 45 is 5.69, so the nearest 45-degree step is 6; plain truncation would give 5.
    EXPECT_EQ(p.GetGpsDirection(), 6);  // 256 degrees
    EXPECT_EQ(Narrow(p.FormatDirection2String()), Narrow(status::FormatGpsDirection(256)));
    EXPECT_EQ(Narrow(p.FormatGpsSpeedAndDirection()),
              "819.20 km/h(" + Narrow(status::FormatGpsDirection(256)) + ")");
    EXPECT_EQ(Narrow(p.GetNetWorkStatus()), Narrow(status::GetNetWorkStatus(8)));
    // Types 8 and 0 must have different texts, or the check above could not notice a mask that
    // drops the top bit and reads 8 as 0.
    EXPECT_NE(Narrow(p.GetNetWorkStatus()), Narrow(status::GetNetWorkStatus(0)));
    EXPECT_EQ(p.IsTollNetwork(), 0) << "type 8 is no toll network (3 would be)";
    EXPECT_EQ(Narrow(p.GetRecorderSpeed()), "819.20 km/h");
    EXPECT_EQ(Narrow(p.FormaCountPeopeleString()), "128");
    EXPECT_EQ(Narrow(p.FormatOBD2String()),
              "T84508(25.60 V), T84510(64 T69202), T84500(8192.00 rpm), T20007(128 km/h), T84509(51.20%), ACC T61023, "
              "T84511 T61023, T84512 T61023, PTO T61023");
    // Type 11 reads as 11, not as the toll type 3 of its low bits.
    g.NetWord = 11u << 12;
    EXPECT_EQ(p.IsTollNetwork(), 0);
}

// A storage fault of unit 2 alone whose alarm is shielded is no disk error; unit 2
// unshielded is one.
TEST_F(CodeTextsTest, DiskErrorOfTheSecondUnitAlone) {
    _tagGPSVehicleGps g = Zero();
    g.Status2 = 4;
    g.ExtWord = 0x1000;
    const uint16_t units = 2;
    // The unit mask lies at byte 64 of the record. The value 2 has bit 1 alone, which is unit 2,
    // so the text ends in T63179 followed by 2.
    std::memcpy(reinterpret_cast<uint8_t*>(&g) + 64, &units, 2);
    CGPSStatusParse p(g);
    EXPECT_EQ(p.IsVideo1078DiskError(), 1);
    EXPECT_EQ(Narrow(p.GetVideo1078DiskError()), "T63043(T631792)");
    // Shielding is looked up at each call, so the same parser now answers 0. With its one faulty
    // unit shielded, the record has nothing left to report.
    modelsettings::SetAlarmShielded(alarmcode::GPS_ALARM_TYPE_DISK_2, true);
    EXPECT_EQ(p.IsVideo1078DiskError(), 0);
    EXPECT_EQ(Narrow(p.GetVideo1078DiskError()), "");
}

// The time, coordinate and speed texts are written digit by digit; they give
// what their printf forms give, at the limits of each field and on random records.
TEST_F(CodeTextsTest, PositionTimeAndSpeedTextsMatchTheirPrintfForms) {
    // std::mt19937 gives the same sequence for a seed on any platform, so a failing value can be
    // reproduced.
    std::mt19937 rng(55);
    // Small negatives such as -5 (-0.000005) check that the sign survives a whole part of 0 and
    // that the fraction is padded. INT_MIN has no positive counterpart in int, which matters to
    // code that negates before it writes digits.
    std::vector<int> degrees = {0, 1, -1, 5, -5, 999999, -999999, 1000000, -1000000, 22500000, -113999999,
                                INT_MAX, INT_MIN, INT_MIN + 1};
    for (int i = 0; i < 2000; ++i) degrees.push_back(static_cast<int>(rng()));
    for (int v : degrees) ASSERT_EQ(status::GetLang(v), platform::Format(L"%lf", v / 1000000.0)) << v;

    for (uint32_t bits : {0u, 0xFFFFFFFFu, 1u, 0x3Fu, 0x3C0u}) {
        // The first pass takes the listed pattern, the other 499 take random ones. 0x3F fills the
        // year and leaves month 0; 0x3C0 fills the month and leaves year 0.
        for (int i = 0; i < 500; ++i, bits = static_cast<uint32_t>(rng())) {
            _tagGPSTime t;
            std::memcpy(&t, &bits, sizeof t);
            const std::wstring printf = platform::Format(
                L"%04d-%02d-%02d %02d:%02d:%02d", 2000 + static_cast<int>(t.Year), static_cast<int>(t.Month),
                static_cast<int>(t.Day), static_cast<int>(t.Hour), static_cast<int>(t.Minute),
                static_cast<int>(t.Second));
            ASSERT_EQ(status::FormatSystemTime(t), printf) << std::hex << bits;
            // The two writers differ by rule: FormatSystemTime prints month 0 as 00, while this
            // one gives an empty text. Year counts from 2000, so a date in 2000 has no text here
            // either.
            ASSERT_EQ(model::FormatGpsTimeText(t), t.Year == 0 || t.Month == 0 ? L"" : printf) << std::hex << bits;
        }
    }

    for (int hemispheres : {0, 1}) {
        modelsettings::SetConfigItem(147, hemispheres);
        for (int i = 0; i < 3000; ++i) {
            _tagGPSVehicleGps g = Zero();
            g.Status1 = rng() & 3u;
            g.Status2 = (rng() % 4 == 0) ? 1u << 18 : 0u;
            g.SpeedFuel = static_cast<uint32_t>(rng());
            g.NetWord = static_cast<uint32_t>(rng());
            // A random 32-bit value is almost never 0, so about a fifth of the coordinates are
            // forced to 0 to reach the branches that test for it.
            g.Longitude = rng() % 5 == 0 ? 0 : static_cast<int>(rng());
            g.Latitude = rng() % 5 == 0 ? 0 : static_cast<int>(rng());
            CGPSStatusParse p(g);
            // This form goes by the fix: a position that is invalid or merely the last known one
            // reads T20085.
            const std::wstring position =
                !p.IsValidGPS() || p.IsValidLastGPS() ? std::wstring(L"T20085") : p.GetLat() + L", " + p.GetLang();
            ASSERT_EQ(p.FormatGPSToStr(), position) << i;
            const std::wstring lat = platform::Format(L"%lf", g.Latitude / 1000000.0);
            const std::wstring lng = platform::Format(L"%lf", g.Longitude / 1000000.0);
            // This form goes by the coordinates instead: a single 0 gives T20085, and the validity
            // bits play no part.
            const std::wstring ex =
                g.Longitude == 0 || g.Latitude == 0 ? std::wstring(L"T20085")
                : hemispheres ? platform::Format(L"%s(%s),%s(%s)", lat.c_str(), p.GetLatType().c_str(), lng.c_str(),
                                                 p.GetLangType().c_str())
                              : lat + L"," + lng;
            ASSERT_EQ(p.FormatGPSToStrEx(), ex) << i;
            const std::wstring speed = p.IsValidGPS() ? p.FormatSpeed2String() : std::wstring(L"0");
            ASSERT_EQ(p.FormatGpsSpeedAndDirection(),
                      platform::Format(L"%s(%s)", speed.c_str(), p.FormatDirection2String().c_str()))
                << i;
        }
    }
}

// Escaping replaces the five markup characters and keeps line breaks, telling
// whether the text held one.
TEST_F(CodeTextsTest, MarkupEscapeKeepsLineBreaksAndTellsOfThem) {
    // The ampersand must not be escaped after the other characters, or the &lt; made from < would
    // become &amp;lt;.
    struct Case {
        const wchar_t* text;
        const wchar_t* escaped;
        bool lineBreak;
    } cases[] = {
        {L"", L"", false},
        {L"plain 文字", L"plain 文字", false},
        {L"<b>&\"'", L"&lt;b&gt;&amp;&quot;&#39;", false},
        {L"a\r\nb<", L"a\r\nb&lt;", true},
        {L"\n", L"\n", true},
    };
    for (const Case& c : cases) {
        // The leading x shows that the escaped text is appended and earlier content kept.
        std::wstring out = L"x";
        EXPECT_EQ(status::AppendEscapedMarkup(out, c.text), c.lineBreak) << Narrow(c.text);
        EXPECT_EQ(out, std::wstring(L"x") + c.escaped);
        EXPECT_EQ(status::EscapeMarkup(c.text), c.escaped);
    }
}

TEST_F(CodeTextsTest, SmallRecordOperations) {
    _tagGPSVehicleGps g = Zero();
    CGPSStatusParse p(g);
    // The cast selects the pointer constructor. A parser without a record still answers: no valid
    // position, and status 1.
    CGPSStatusParse none(static_cast<const _tagGPSVehicleGps*>(nullptr));
    EXPECT_EQ(none.IsValidGPS(), 0);
    EXPECT_EQ(none.SGetDevStatusNoOnline(0), 1);
    g.Status1 = 0x2003;
    g.Longitude = 1;
    g.Latitude = 1;
    EXPECT_EQ(p.IsValidGPS(), 1);
    EXPECT_EQ(p.RegetValidStatus(), 1);
    EXPECT_EQ(p.IsStopAndAccOn(), 1);
    EXPECT_EQ(p.IsStopAndAccOff(), 0);
    EXPECT_EQ(p.SGetDevStatusNoOnline(0), 4);
    EXPECT_EQ(p.SGetDevStatusNoOnline(1), 3);
    // For the same record and first argument this call gives 2 where SGetDevStatusNoOnline gave 4,
    // so the two results must not be mixed.
    EXPECT_EQ(p.SGetDevStatus(0, nullptr), 2);
    // Bit 18 marks the position as the last known one. That alone turns the two checks below to 0,
    // with Status1 unchanged.
    g.Status2 = 1u << 18;
    EXPECT_EQ(p.IsValidLastGPS(), 1);
    EXPECT_EQ(p.RegetValidStatus(), 0);
    EXPECT_EQ(p.IsStopAndAccOn(), 0);
    for (int net : {0, 3}) {
        g.NetWord = static_cast<uint32_t>(net) << 12;
        EXPECT_EQ(p.IsTollNetwork(), 1);
    }
    g.NetWord = 1u << 12;
    EXPECT_EQ(p.IsTollNetwork(), 0);
}

// Numbers are formatted in the C locale whatever the process locale says.
TEST_F(CodeTextsTest, NumbersIgnoreTheProcessLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // A later setlocale call may overwrite the returned string, so it is copied first.
    const std::string saved = old ? old : "C";
    // A failed setlocale leaves the locale as it was, so skipping here needs no restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 not available";
    _tagGPSVehicleGps g = ObdRecord();
    g.Status1 = 1;
    g.Longitude = 113000000;
    g.Latitude = 22500000;
    g.SpeedFuel = 605;
    CGPSStatusParse p(g);
    // The texts are collected while the decimal sign is a comma, so a formatter that followed the
    // locale would give 12,50 V. The checks wait until the locale is restored, so it does not leak
    // into later tests.
    const std::string obd = Narrow(p.FormatOBD2String());
    const std::string pos = Narrow(p.FormatGPSToStrEx());
    const std::string speed = Narrow(p.FormatSpeed2String());
    const std::string score = Narrow(FormatStringMgr::FormatSBSimilscore(8754));
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_NE(obd.find("12.50 V"), std::string::npos) << obd;
    EXPECT_EQ(pos, "22.500000,113.000000");
    EXPECT_EQ(speed, "60.50 km/h");
    EXPECT_EQ(score, "T32429:87.54%");
}

}  // namespace
}  // namespace statustest
