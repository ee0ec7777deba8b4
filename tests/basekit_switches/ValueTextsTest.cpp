// Value texts and vocabulary terms, as one table run in the C locale and under
// de_DE (decimal comma in the process locale must not reach the texts).
#include "SwitchesFixture.h"

#include <clocale>
#include <functional>

#include "basekit/foundation/records/GPSRecords.h"
#include "basekit/foundation/switches/LanguageTerm.h"
#include "basekit/foundation/switches/ValueTexts.h"

namespace swtest {
namespace {

// Runs one table of value formatting and parsing checks twice, in the C locale and under a German
// one, and checks the vocabulary terms separately. Config rewrites both configuration files and
// makes the store read them afresh, so each block of checks states the settings it depends on.
// Expected words come from the language file loaded by the base fixture, while numbers and
// separators are spelled out. RunTable ends with empty configuration files.
class ValueTextsTest : public SwitchesTest {
protected:
    // Both files are replaced on each call, so a setting from an earlier block cannot leak into
    // the next one. Leaving out appIni empties app.ini.
    void Config(const std::string& configIni, const std::string& appIni = "") {
        WriteFile("config.ini", configIni);
        WriteFile("app.ini", appIni);
    }
    void RunTable();
};

_tagGPSTime T(int y, int mo, int d, int h, int mi, int s) { return gpsrec::MakeTime(y, mo, d, h, mi, s); }

void ValueTextsTest::RunTable() {
    struct Unit {
        int unit;
        const wchar_t *withUnit, *bare, *speed;
    } units[] = {
        {0, L"100.00 km", L"100.00", L"100.00 km/h"},
        {1, L"62.14 mp", L"62.14", L"62.14 mp/h"},
        {2, L"54.00 n mile", L"54.00", L"54.00 kn"},
        {7, L"100.00 km", L"100.00", L"100.00 km/h"},  // out of range: kilometres
    };
    // Each row starts from 100 km: 100 / 1.609344 gives 62.14 and 100 / 1.852 gives 54.00. The
    // second argument decides whether the unit is appended.
    for (const Unit& u : units) {
        Config("[CONFIG]\nSPEEDUNIT=" + std::to_string(u.unit) + "\n");
        EXPECT_EQ(FormatLiCheng2String(100.0, 1), u.withUnit) << u.unit;
        EXPECT_EQ(FormatLiCheng2String(100.0, 0), u.bare) << u.unit;
        EXPECT_EQ(FormatSpeedToString(100.0f), u.speed) << u.unit;
    }
    // The table below calls the formatters while it is being built, so the last unit of the loop
    // must be gone before that point.
    Config("");

    // Boundary values sit on both sides of each change of form: 1000 stays in KB, while 1001 /
    // 1024 rounds to 0.978 MB. GetFileSize cuts instead of rounding, so 1048575 bytes give
    // 0.999MB. 3600 seconds still read 60:00, and the hour field appears at 3601. 4294967295
    // seconds are 49710 days plus 23295 seconds, which is 06:28:15. FormatSecond drops whole days:
    // 90061 - 86400 = 3661, shown as 01:01:01.
    const std::pair<std::wstring, std::wstring> texts[] = {
        {FormatYouliang2String(1234u, 0), L"12.34 " + Text(39664)},
        {FormatYouliang2String(1234u, 1), L"1234 " + Text(39664)},
        {GetFlowTotalStr(1000), L"1000 KB"},
        {GetFlowTotalStr(1001), L"0.978 MB"},
        {GetFlowTotalStr(1024000), L"1000.000 MB"},
        {GetFlowTotalStr(1024001), L"0.977 GB"},
        {GetFlowTotalStr(1536000), L"1.465 GB"},
        {GetFileSize(1048575), L"0.999MB"},
        {GetFileSize(0), L"0.000MB"},
        {FormatSecondEx(60, L"s"), L"60s"},
        {FormatSecondEx(0, nullptr), L"0"},
        {FormatSecondEx(61, L"s"), L"01:01"},
        {FormatSecondEx(3600, nullptr), L"60:00"},
        {FormatSecondEx(3601, nullptr), L"01:00:01"},
        {FormatSecondEx(86400, nullptr), L"24:00:00"},
        {FormatSecondEx(86401, nullptr), L"1:00:00:01"},
        {FormatSecondEx(4294967295u, nullptr), L"49710:06:28:15"},
        {FormatSecond(90061), L"01:01:01"},
        {FormatGPSToStrEx(113000000, 22500000), L"22.500000,113.000000"},
        {FormatGPSToStrEx(113000000, 0), Text(20085)},
        {FormatGPSToStrEx(0, 22500000), Text(20085)},
        {GetLang(-113500000), L"-113.500000"},
        {GetLangType(1), Text(19803)},
        {GetLangType(-1), Text(19804)},
        {GetLatType(1), Text(19802)},
        {GetLatType(-1), Text(19801)},
        {GetLatType(0), L""},
        {FormatGpsDirection(90), Text(20079)},
        {FormatGpsDirection(350), Text(20077)},
        {FormatGpsTime(T(2026, 6, 15, 8, 9, 10)), L"2026-06-15 08:09:10"},
        {FormatGpsTime(T(2026, 0, 15, 8, 9, 10)), L""},
        {FormatSystemTimeEx(Vonvert2SystemTime(T(2026, 6, 15, 8, 9, 10)), 0), L"2026-06-15"},
        {FormatSystemTimeEx(Vonvert2SystemTime(T(2026, 6, 15, 8, 9, 10)), 1), L""},
    };
    for (const auto& [got, want] : texts) EXPECT_EQ(got, want);
    // Without the language file both sides of many rows could be equally empty and still match; a
    // literal expectation rules that out.
    EXPECT_EQ(Text(39664), L"L");  // the fragment is loaded

    // Sectors are 45 degrees wide and centred on their direction, so sector 0 begins at 337.5: 337
    // still belongs to 7 and 338 wraps to 0.
    EXPECT_EQ(GetGpsDirection(337), 7);
    EXPECT_EQ(GetGpsDirection(338), 0);
    EXPECT_EQ(GetGpsDirection(90), 2);
    // Degrees become millionths held in an int. Text without a number and a null pointer give 0,
    // and a value too large stops at 2147483647.
    EXPECT_EQ(FormatStrToInt(L"113.934280"), 113934280);
    EXPECT_EQ(FormatStrToInt(L"-22.5"), -22500000);
    EXPECT_EQ(FormatStrToInt(L"abc"), 0);
    EXPECT_EQ(FormatStrToInt(nullptr), 0);
    EXPECT_EQ(FormatStrToInt(L"1e300"), 2147483647);
    EXPECT_DOUBLE_EQ(GetDoubleLat(22500000), 22.5);
    // The limit is exclusive when the second argument is 1: 59.9 passes and 60.0 does not.
    EXPECT_EQ(IsValidDistance(59.9, 1), 1);
    EXPECT_EQ(IsValidDistance(60.0, 1), 0);
    EXPECT_EQ(IsValidDistance(-120.0, 0), 0);
    EXPECT_EQ(IsValidDistance(0.0, 0), 1);
    EXPECT_EQ(CompareGPSTimeEx(T(2026, 6, 15, 8, 9, 10), T(2026, 6, 15, 8, 9, 9)), 1);
    // The year has to decide first here, since every later field of the smaller time is the larger
    // one.
    EXPECT_EQ(CompareGPSTimeEx(T(2025, 12, 31, 23, 59, 59), T(2026, 1, 1, 0, 0, 0)), -1);
    EXPECT_EQ(CompareGPSTimeEx(T(2026, 6, 15, 8, 9, 10), T(2026, 6, 15, 8, 9, 10)), 0);

    // item 344 off: degrees stay degrees; 0..7 are read as sectors
    Config("[CONFIG]\nIsCalibrationDirection=0\n");
    EXPECT_EQ(GetGpsDirection(90), 90);
    EXPECT_EQ(FormatGpsDirection(90), Text(20079));
    // Sector n has text 20077 + n, so 5 gives 20082; 90 degrees is sector 2 and gives 20079 with
    // the item on or off.
    EXPECT_EQ(FormatGpsDirection(5), Text(20082));
    // item 147: hemispheres
    Config("", "[CONFIG]\nMapTipAddendInfo=1\n");
    // Longitude is passed first but latitude is printed first, and the sign stays beside the
    // hemisphere letter.
    EXPECT_EQ(FormatGPSToStrEx(113000000, -22500000), L"-22.500000(S),113.000000(E)");
    Config("");
}

TEST_F(ValueTextsTest, TableInTheCLocale) { RunTable(); }

TEST_F(ValueTextsTest, TableUnderGermanLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // The name is copied because a later setlocale call may overwrite the string it returned.
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8") &&
        !std::setlocale(LC_ALL, "de_DE")) {
        // A failed setlocale leaves the locale as it was, so nothing has to be restored before
        // skipping.
        GTEST_SKIP() << "no de_DE locale on this machine";
    }
    RunTable();
    // The locale belongs to the whole process and would otherwise carry over into later tests.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(ValueTextsTest, VocabularyTerms) {
    CSvrVer* svr = CSvrVer::GetInstance();
    EXPECT_EQ(GetLanguageStr(0), L"");
    EXPECT_EQ(GetLanguageStr(18), L"");
    EXPECT_EQ(GetLanguageStr(-1), L"");

    struct Case {
        int mode, version, pandrel, bits, custom, term;
        std::wstring want;
    } cases[] = {
        {1001, 2, 1, 0, 0, 1, Text(11013)},     // persons only wins over project mode
        {0, 2, 0, 0, 0, 1, Text(1001)},         // V7
        {0, 1, 0, 0, 0, 1, Text(39782)},        // V6
        {0, 2, 1, 0, 0, 1, L"Pandrel设备号"},
        {0, 0, 1, 0, 0, 5, L"单位"},
        {1002, 0, 0, 0, 0, 5, Text(39789)},     // persons and vehicles: not persons only
        {1001, 0, 0, 1 << 3, 0, 9, Text(39807)},
        {0, 0, 1, 0, 0, 9, L"Pandrel信息"},
        {0, 2, 0, 0, 0, 9, Text(82311)},        // no other term reads the generation
        {1001, 0, 0, 0, 0, 9, Text(84312)},
        {1001, 0, 0, 0, 1, 15, Text(85001)},
        {0, 0, 0, 0, 0, 15, Text(11003)},
        {1001, 0, 1, 0, 0, 14, Text(30056)},
        {0, 0, 1, 0, 0, 13, Text(63048)},
        {0, 0, 0, 0, 0, 16, Text(19992)},
        {0, 0, 1, 0, 0, 6, Text(27124)},
    };
    for (const Case& c : cases) {
        svr->SetSvrMode(c.mode);
        svr->SetSvrVer(c.version);
        switchcfg::UpdateInt(switchcfg::kPandrelMode, c.pandrel);
        CVersionsMgr::GetInstance()->SetVersionValue(c.bits);
        WriteFile("app.ini", "[Meltra]\nCustom=" + std::to_string(c.custom) + "\n");
        // WriteFile has just replaced app.ini and rebuilt the store's tables, so the mode is set
        // again for the lookup below.
        switchcfg::UpdateInt(switchcfg::kPandrelMode, c.pandrel);
        // An unknown term also yields an empty text, so an empty expectation would let a missing
        // language entry pass.
        EXPECT_FALSE(c.want.empty()) << c.term;
        EXPECT_EQ(GetLanguageStr(c.term), c.want) << "term " << c.term << " mode " << c.mode;
    }
    switchcfg::UpdateInt(switchcfg::kPandrelMode, 0);
}

}  // namespace
}  // namespace swtest
