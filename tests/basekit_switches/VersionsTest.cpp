// Variant bits of Versions.ini.
#include "SwitchesFixture.h"

namespace swtest {
namespace {

using VersionsTest = SwitchesTest;

// Reads both masks from a file and queries them bit by bit. Bit numbers are taken modulo 32, so
// numbers past 31 and negative ones land on a bit of the same mask.
TEST_F(VersionsTest, BitsOfTheFileModulo32) {
    WriteFile("Versions.ini", "[VERSIONS]\r\nClient=2056\r\n[VERSIONS_SUB]\r\nClient=1\r\n");
    CVersionsMgr* v = CVersionsMgr::GetInstance();
    v->LoadFromFile(WPath("Versions.ini"));
    for (int bit = 0; bit < 64; ++bit) {
        // 2056 is 2048 + 8, which sets bits 11 and 3; 35 and 43 are the same bits one turn of 32
        // later.
        const bool on = bit == 3 || bit == 11 || bit == 35 || bit == 43;
        EXPECT_EQ(v->IsVersions(bit), on ? 1 : 0) << bit;
    }
    EXPECT_EQ(v->IsSubVersions(0), 1);
    EXPECT_EQ(v->IsSubVersions(32), 1);
    EXPECT_EQ(v->IsVersions(3, 0), 1);
    // With a sub mask of 1, the pair (3, 0) matches, (3, 1) fails on its second value and (4, 0)
    // on its first.
    EXPECT_EQ(v->IsVersions(3, 1), 0);
    EXPECT_EQ(v->IsVersions(4, 0), 0);
    EXPECT_EQ(v->IsVersions(-29), 1);  // -29 mod 32 = 3
}

TEST_F(VersionsTest, SettersWriteTheWholeMaskIncludingBit31) {
    CVersionsMgr* v = CVersionsMgr::GetInstance();
    // Loading also fixes the path that the setters write to later, even when the file does not
    // exist yet.
    v->LoadFromFile(WPath("Versions.ini"));  // no file: 0
    EXPECT_EQ(v->GetVersionValue(), 0);
    EXPECT_EQ(v->SetVersions(27, 1), 1);
    EXPECT_EQ(Ini("Versions.ini", L"VERSIONS", L"Client"), L"134217728");

    // All 32 bits are set in memory. Clearing bit 31 leaves 2147483647, and setting it again gives
    // -1, as the file holds the mask as a signed decimal.
    v->SetVersionValue(-1);
    EXPECT_EQ(v->IsVersions(31), 1);
    EXPECT_EQ(v->SetVersions(31, 0), 1);
    EXPECT_EQ(Ini("Versions.ini", L"VERSIONS", L"Client"), L"2147483647");
    EXPECT_EQ(v->SetVersions(31, 1), 1);
    EXPECT_EQ(Ini("Versions.ini", L"VERSIONS", L"Client"), L"-1");

    // a negative value in the file comes back with bit 31
    v->LoadFromFile(WPath("Versions.ini"));
    EXPECT_EQ(v->IsVersions(31), 1);
    EXPECT_EQ(v->IsVersions(0), 1);

    v->SetSubVersions(0, 1);
    EXPECT_EQ(Ini("Versions.ini", L"VERSIONS_SUB", L"Client"), L"1");
    v->SetVersionValue(8);
    // Written as a subtraction because 2147483648 does not fit an int.
    v->SetSubVersionValue(-2147483647 - 1);
    EXPECT_EQ(Ini("Versions.ini", L"VERSIONS", L"Client"), L"-1");  // memory only
    EXPECT_EQ(v->SaveVersionToFile(), 1);
    EXPECT_EQ(Ini("Versions.ini", L"VERSIONS", L"Client"), L"8");
    EXPECT_EQ(Ini("Versions.ini", L"VERSIONS_SUB", L"Client"), L"-2147483648");
}

TEST_F(VersionsTest, MalformedFilesGiveDefinedMasks) {
    // Digits are read up to the first other character, so 12abc gives 12 and 0x10 gives 0.
    // 99999999999 less 23 times 2^32 leaves 1215752191. Section and key names match in either
    // case.
    struct Case {
        const char* file;
        int mask;
    } cases[] = {
        {"", 0},
        {"[VERSIONS]\nClient=\n", 0},
        {"[VERSIONS]\nClient=abc\n", 0},
        {"[VERSIONS]\nClient=12abc\n", 12},
        {"[VERSIONS]\nClient=0x10\n", 0},
        {"[VERSIONS]\nClient=99999999999\n", 1215752191},  // wraps modulo 2^32
        {"[VERSIONS]\nClient=-99999999999\n", -1215752191},
        {"[VERSIONS\nClient=8\n", 8},                         // unclosed bracket still names the section
        {"Client=8\n[VERSIONS]\n", 0},
        {"[VERSIONS]\nClient=\x80\x81\xfe\n", 0},                       // key outside the section
        {"\xff\xfegarbage\x01\x02\n[VERSIONS]\nClient=4\n", 0},  // a UTF-16 mark over 8-bit text: no key
        {"[versions]\nclient=16\n[VERSIONS]\nClient=32\n", 16},  // first section wins
    };
    for (const Case& c : cases) {
        WriteFile("Versions.ini", c.file);
        CVersionsMgr::GetInstance()->LoadFromFile(WPath("Versions.ini"));
        EXPECT_EQ(CVersionsMgr::GetInstance()->GetVersionValue(), c.mask) << c.file;
    }
    CVersionsMgr::GetInstance()->LoadFromFile(WPath("missing/Versions.ini"));
    // The last row left 16 in memory, so a zero here shows that a failed load clears the mask.
    EXPECT_EQ(CVersionsMgr::GetInstance()->GetVersionValue(), 0);
    EXPECT_EQ(CVersionsMgr::GetInstance()->GetSubVersionValue(), 0);
    EXPECT_EQ(CVersionsMgr::GetInstance()->SetVersions(1, 1), 0);  // the write fails and says so
}

}  // namespace
}  // namespace swtest
