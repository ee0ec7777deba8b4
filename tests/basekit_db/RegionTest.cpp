// Administrative regions from app.db and the selected cities in user.db.
#include "DbFixture.h"

using namespace dbtest;

namespace {
// The region functions are the model filter's; the test reaches them as it would.
struct RegionAccess : CLocalDatabaseMgr {
    using CLocalDatabaseMgr::AR_GetAreaName;
    using CLocalDatabaseMgr::AR_GetCityData;
    using CLocalDatabaseMgr::AR_GetCityIDData;
    using CLocalDatabaseMgr::AR_GetDistrictIDFromCityID;
    using CLocalDatabaseMgr::AR_GetDistrictIDFromProvinceID;
    using CLocalDatabaseMgr::AR_GetJingDu;
    using CLocalDatabaseMgr::AR_GetName;
    using CLocalDatabaseMgr::AR_GetProvinceData;
    using CLocalDatabaseMgr::AR_GetProvinceIDData;
    using CLocalDatabaseMgr::AR_GetSelCityID;
    using CLocalDatabaseMgr::AR_GetWeiDu;
    using CLocalDatabaseMgr::AR_SetSelCityID;
};
using Names = std::map<int, std::wstring>;
using Ids = std::map<int, int>;
}  // namespace

// Fixture with a small app.db and a two-entry language list. The files are written before a test
// calls Login(), and the tests then read the names through the database manager. The ids are
// chosen so that each lookup has one distinct answer: province 1 has cities 10 and 11, province 2
// has city 20, and district 10 hangs on a city number that no city row has.
class RegionTest : public DbFixture {
protected:
    void PrepareFiles() override {
        WriteFile(app + "Language/english", "[STRING]\n");
        WriteFile(app + "Language/Chinese Traditional", "[STRING]\n");
        // The position in this list is the language number: 0 is Chinese Traditional and 1 is
        // english. Changing the order changes what Lang() selects.
        WriteFile(app + "Lang.ini", "[LANGUAGE]\nCOUNT=2\n[FILE_NAME]\nFILE0=Chinese Traditional\nFILE1=english\n");
        WriteFile(data + "/Lang.ini", "[LANGUAGE]\nCUR_LANG=" + std::to_string(Lang()) + "\n");
        Sql s(app + "app.db", true);
        // Each name has three texts, and the spelling tells which column was read: 'P1' or 'D100'
        // is expected for english, 'd100t' for Traditional Chinese. District 10 carries city
        // number 100 on purpose, so that 100 is both a district's own id and another district's
        // city.
        ASSERT_EQ(0, s.Exec(std::string(kRegionTables) +
                         "INSERT INTO AdminRegion_Province VALUES (1, 'p1', 'P1', 'p1t'), (2, 'p2', 'P2', 'p2t');"
                         "INSERT INTO AdminRegion_City VALUES (10, 1, 'c', 'C10', 'ct'), (11, 1, 'c', 'C11', 'ct'),"
                         " (20, 2, 'c', 'C20', 'ct');"
                         "INSERT INTO AdminRegion_District VALUES (100, 10, 'd', 'D100', 'd100t', 'm', 'M100', "
                         "'m100t'), (101, 11, 'd', 'D101', 'dt', 'm', 'M101', 'mt'), (200, 20, 'd', 'D200', 'dt', "
                         "'m', 'M200', 'mt'), (10, 100, 'd', 'D10', 'dt', 'm', 'M10', 'mt');"
                         "INSERT INTO AdminRegion_JWD VALUES (100, 113930000, 22550000);"));
    }
    // Index into the FILE entries of Lang.ini. It is virtual because PrepareFiles writes it as
    // CUR_LANG, so a derived fixture changes the language by overriding this alone.
    virtual int Lang() const { return 1; }
    static RegionAccess* ar() { return static_cast<RegionAccess*>(db()); }
};

TEST_F(RegionTest, RegionsInTheLanguageColumn) {
    Login();
    // The using-declarations make the names public in RegionAccess, yet a pointer formed from them
    // still has the type of a CLocalDatabaseMgr member. It can therefore be applied to the plain
    // manager pointer without a cast.
    CLocalDatabaseMgr* m = db();
    // The stale entry must be gone after the call: the map is replaced, not added to.
    Names names{{99, L"stale"}};
    EXPECT_EQ(1, (m->*&RegionAccess::AR_GetProvinceData)(names));
    EXPECT_EQ(Names({{1, L"P1"}, {2, L"P2"}}), names);
    EXPECT_EQ(1, (m->*&RegionAccess::AR_GetCityData)(1, names));
    EXPECT_EQ(Names({{10, L"C10"}, {11, L"C11"}}), names);
    Ids ids;
    EXPECT_EQ(1, (m->*&RegionAccess::AR_GetProvinceIDData)(ids));
    EXPECT_EQ(Ids({{1, 1}, {2, 2}}), ids);
    // Province 0 stands for all provinces, hence the three cities 10, 11 and 20.
    EXPECT_EQ(1, (m->*&RegionAccess::AR_GetCityIDData)(0, ids));
    EXPECT_EQ(3u, ids.size());
    // Goes through the cities: province 1 gives 10 and 11, and these give districts 100 and 101.
    EXPECT_EQ(1, (m->*&RegionAccess::AR_GetDistrictIDFromProvinceID)(1, ids));
    EXPECT_EQ(Ids({{100, 100}, {101, 101}}), ids);
    // With 0 the district without a city row counts too: 10, 100, 101 and 200.
    EXPECT_EQ(1, (m->*&RegionAccess::AR_GetDistrictIDFromProvinceID)(0, ids));
    EXPECT_EQ(4u, ids.size());
    EXPECT_EQ(1, (m->*&RegionAccess::AR_GetDistrictIDFromCityID)(100, ids));
    EXPECT_EQ(Ids({{10, 10}, {100, 100}}), ids);  // the district 100 and the district whose city is 100
    std::wstring text = L"keep";
    // An unknown id still returns 1 and leaves the text alone, so the result does not tell whether
    // a name was found.
    EXPECT_EQ(1, (m->*&RegionAccess::AR_GetName)(999, text));
    EXPECT_EQ(L"keep", text);
    EXPECT_EQ(1, (m->*&RegionAccess::AR_GetName)(100, text));
    EXPECT_EQ(L"D100", text);
    EXPECT_EQ(1, (m->*&RegionAccess::AR_GetAreaName)(100, text));
    EXPECT_EQ(L"M100", text);
    EXPECT_EQ(1, (m->*&RegionAccess::AR_GetJingDu)(100, text));
    EXPECT_EQ(L"113930000", text);
    EXPECT_EQ(1, (m->*&RegionAccess::AR_GetWeiDu)(100, text));
    EXPECT_EQ(L"22550000", text);
}

TEST_F(RegionTest, SelectedCitiesHoldOneRow) {
    Login();
    CLocalDatabaseMgr* m = db();
    std::wstring text = L"x";
    // Unlike AR_GetName, an empty selection clears the caller's text.
    EXPECT_EQ(1, (m->*&RegionAccess::AR_GetSelCityID)(text));
    EXPECT_EQ(L"", text);
    EXPECT_EQ(1, (m->*&RegionAccess::AR_SetSelCityID)(L"10,11"));
    // The quotes must come back unchanged, so the value may not break the SQL that stores it. This
    // second call also has to replace the first selection.
    EXPECT_EQ(1, (m->*&RegionAccess::AR_SetSelCityID)(L"20,'x'"));
    EXPECT_EQ(1, (m->*&RegionAccess::AR_GetSelCityID)(text));
    EXPECT_EQ(L"20,'x'", text);
    Sql user(UserDb());
    // Read through a connection of its own, so the row is checked in the file.
    EXPECT_EQ(Rows({{"1", "20,'x'"}}), user.Query("SELECT ID, SelID FROM AdminRegion_Sel;"));
    std::string before;
    platform::ReadWholeFile(app + "app.db", &before);
    EXPECT_FALSE(before.empty());
}

// The same tables with language 0, so the expected texts come from the last name column of each
// group.
class RegionTraditionalTest : public RegionTest {
protected:
    int Lang() const override { return 0; }
};

TEST_F(RegionTraditionalTest, TraditionalChineseInAnyCaseReadsColumnThree) {
    Login();
    CLocalDatabaseMgr* m = db();
    std::wstring text;
    EXPECT_EQ(1, (m->*&RegionAccess::AR_GetName)(100, text));
    EXPECT_EQ(L"d100t", text);
    EXPECT_EQ(1, (m->*&RegionAccess::AR_GetAreaName)(100, text));
    EXPECT_EQ(L"m100t", text);
}
