// Login folders, logo and title, the files and schemas of the three databases, the
// second login and the configuration store's local settings items.
#include "basekit/foundation/switches/ConfigSystemName.h"
#include "DbFixture.h"
#include "basekit/foundation/theme/MgrLogo.h"
#include "basekit/foundation/theme/PathManager.h"

using namespace dbtest;

namespace {

// Pairs of a table name and the exact CREATE text that SQLite keeps in sqlite_master. The
// comparison is by string, so even a changed space or constraint in the text used at login fails
// the schema test.
const char* kUserTables[][2] = {
    {"TableClientImage",
     "CREATE TABLE TableClientImage ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [VehiID] INT, [Channel] INT, "
     "[MediaType] INT, [Union_Type] INT, [AlarmInfo] INT, [Time] DATETIME, [Path] TEXT UNIQUE ON CONFLICT "
     "REPLACE, [NOTE] TEXT)"},
    {"TableServerImage",
     "CREATE TABLE TableServerImage ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [VehiID] INT, [Channel] INT, "
     "[FileType] INT, [AlarmInfo] INT, [Time] DATETIME, [Path] TEXT UNIQUE ON CONFLICT REPLACE )"},
    {"TableAlarmLinkage",
     "CREATE TABLE TableAlarmLinkage ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [VehiID] INT NOT NULL, [AlarmType] "
     "INT(2) NOT NULL, [AlarmInfo] INT(2) NOT NULL, [BegTime] TIME NOT NULL, [EndTime] TIME NOT NULL, "
     "[Preview_Info] TEXT, [AlarmSound_Info] TEXT, [Snapshot_Info] TEXT, [Record_Info] TEXT, [Other_Info] TEXT, "
     "UNIQUE([VehiID],[AlarmType],[AlarmInfo]) ON CONFLICT REPLACE )"},
    {"TableSetting",
     "CREATE TABLE TableSetting ([Key] CHAR(64) NOT NULL ON CONFLICT REPLACE, [Value] TEXT, CONSTRAINT [] "
     "PRIMARY KEY ([Key]) ON CONFLICT REPLACE)"},
    {"AdminRegion_Sel",
     "CREATE TABLE AdminRegion_Sel ([ID] INT NOT NULL ON CONFLICT REPLACE UNIQUE ON CONFLICT REPLACE, [SelID] "
     "TEXT )"},
    {"TableCommonText",
     "CREATE TABLE TableCommonText ([Key] CHAR(64) NOT NULL ON CONFLICT REPLACE, [Value] TEXT, CONSTRAINT [] "
     "PRIMARY KEY ([Key]) ON CONFLICT REPLACE)"},
    {"TableJTSendTextHistory",
     "CREATE TABLE TableJTSendTextHistory ([ID] INTEGER PRIMARY KEY ON CONFLICT REPLACE AUTOINCREMENT, [Lable] "
     "INT, [Text] TEXT, [DevIDNO] TEXT, [Success] TEXT, [Fail] TEXT, [Time] DATETIME)"},
};

// Maps table name to CREATE text, so the order in which the tables were made does not matter. The
// sqlite_ names are left out because AUTOINCREMENT columns make SQLite add its own sqlite_sequence
// table.
std::map<std::string, std::string> Schema(Sql& sql) {
    std::map<std::string, std::string> out;
    for (auto& row : sql.Query("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                               "'sqlite_%';"))
        out[row[0]] = row[1];
    return out;
}

// An app.db with the four region tables, made outside the store.
void MakeAppDb(const std::string& path) {
    Sql s(path, true);
    // A fatal assertion returns only from this helper, which must therefore be void; the calling
    // test carries on after it.
    ASSERT_TRUE(s.ok());
    ASSERT_EQ(0, s.Exec("CREATE TABLE AdminRegion_Province (ID INT, Name1 TEXT, Name2 TEXT, Name3 TEXT);"
                        "CREATE TABLE AdminRegion_City (ID INT, ProvinceID INT, Name1 TEXT, Name2 TEXT, Name3 TEXT);"
                        "CREATE TABLE AdminRegion_District (ID INT, CityID INT, Name1 TEXT, Name2 TEXT, Name3 TEXT, "
                        "MapName1 TEXT, MapName2 TEXT, MapName3 TEXT);"
                        "CREATE TABLE AdminRegion_JWD (ID INT, JingDu INT, WeiDu INT);"));
}

}  // namespace

class LoginTest : public DbFixture {};

TEST_F(LoginTest, FoldersOfTheLogin) {
    Login();
    CMgrConfig* cfg = CMgrConfig::GetInstance();
    EXPECT_EQ(W(LoginFolder()), cfg->GetUserAppDataPath());
    EXPECT_TRUE(platform::PathIsFolder(LoginFolder() + "/TreeInfo/"));
    EXPECT_TRUE(platform::PathIsFolder(LoginFolder() + "/logo/"));
    EXPECT_EQ(W(LoginFolder() + "/TreeInfo/TreeInfo.ini"), store()->GetFilePath(CFGFILE_TREEINFO));
    // The marker folder is not made by the login but by the first GetMarkerPicturFolder call, so
    // this check has to stay ahead of that call.
    EXPECT_FALSE(platform::PathExists(LoginFolder() + "/MarkerPicture/"));
    EXPECT_EQ(W(LoginFolder() + "/MarkerPicture/"), cfg->GetMarkerPicturFolder());
    EXPECT_TRUE(platform::PathIsFolder(LoginFolder() + "/MarkerPicture/"));
    EXPECT_EQ(W(data + "/GPSData/10.0.0.5-u/"), cfg->GetLocalTrackPath());
    EXPECT_EQ(W(app + "AlarmWav/"), cfg->GetAlarmWavPath());
    EXPECT_EQ(W(LoginFolder() + "/AudioFile/"), cfg->GetPttAccPath());
    EXPECT_EQ(W(LoginFolder() + "/Ptt_Log/"), cfg->GetPttLogPath());
}

TEST_F(LoginTest, UserDatabaseSchemaAndEncoding) {
    // Has to come before Login(): AdminRegion_Sel is created in user.db only when app.db is there,
    // and the expected map includes that table.
    MakeAppDb(app + "app.db");
    Login();
    Sql user(UserDb());
    ASSERT_TRUE(user.ok());
    // SQLite fixes the encoding when a database is first written, so this holds only for a user.db
    // the login itself created; ExistingTablesAreUsedAsTheyAre shows the other case.
    EXPECT_EQ("UTF-16le", user.One("PRAGMA encoding;"));
    std::map<std::string, std::string> expected;
    for (auto& t : kUserTables) expected[t[0]] = t[1];
    // Comparing whole maps reports an unexpected extra table as well as a missing or altered one.
    EXPECT_EQ(expected, Schema(user));
    EXPECT_EQ(0, db()->GetOpenResult(LOCALDB_APP));
}

class LoginNoTextsTest : public DbFixture {
protected:
    // With false the fixture runs with bit 27 off, which takes TableCommonText and
    // TableJTSendTextHistory out of user.db. Without app.db AdminRegion_Sel goes too, leaving 4 of
    // the 7 tables in kUserTables.
    bool WithTexts() const override { return false; }
};

TEST_F(LoginNoTextsTest, WithoutBit27NoTextTablesAndNoAppDb) {
    Login();
    Sql user(UserDb());
    std::map<std::string, std::string> got = Schema(user);
    EXPECT_EQ(4u, got.size());  // no AdminRegion_Sel without app.db, no text tables without bit 27
    EXPECT_FALSE(got.count("TableCommonText"));
    // SQLite creates a missing file on a plain open, so this makes sure that trying app.db leaves
    // no empty database in the application folder.
    EXPECT_FALSE(platform::PathExists(app + "app.db"));
    EXPECT_EQ(-1, db()->GetOpenResult(LOCALDB_APP));
    // The 1 is not a number of rows, as there is no table to count: the text calls answer a
    // missing table with the same 1 that CT_GetCount gives before login.
    EXPECT_EQ(1, db()->CT_GetCount());
    EXPECT_EQ(1, db()->CT_SetText(7, L"t"));
    _tagQueryJTSendTextTask_S task{};
    EXPECT_EQ(1, db()->JTST_InsertData(task));
}

TEST_F(LoginTest, BeforeLoginEverythingAnswersNotOpen) {
    _tagCaptureImage_S image{};
    _tagAlarmBaseAction action{};
    std::wstring a = L"keep", c = L"keep";
    // Two result conventions meet in this test. The CI_, LAL_, MA_ and CT_ calls answer 1 when the
    // database is not open, and MA_InsertData gives 0 on success. US_SetSetting is the other way
    // round: 0 is a refused write and 1 a stored one.
    EXPECT_EQ(1, db()->CI_InsertData(image));
    EXPECT_EQ(1, db()->LAL_FindData(action));
    EXPECT_EQ(1, db()->MA_InsertData(1, 2, L"a", L"c"));
    EXPECT_EQ(1, db()->MA_FindAddressCity(1, 2, a, c));
    // A lookup that cannot run leaves the caller's strings as they were instead of emptying them.
    EXPECT_EQ(L"keep", a);
    EXPECT_EQ(L"d", db()->US_GetSetting(L"k", L"d"));
    EXPECT_EQ(0, db()->US_SetSetting(L"k", L"v"));
    EXPECT_EQ(1, db()->CT_GetCount());
    EXPECT_EQ(-1, db()->GetOpenResult(LOCALDB_USER));
    // Local settings items: the write is refused and the default read.
    EXPECT_EQ(0, store()->WriteIniInt(CFGID_TachographProtocol, 1));
    EXPECT_EQ(0, store()->ReadIniInt(CFGID_TachographProtocol));
    Login();
    EXPECT_EQ(1, store()->WriteIniInt(CFGID_TachographProtocol, 1));
    // Reads through a connection of its own, so the value must already be committed to the file
    // and not just held by the store. The integer is kept as text under the item's name.
    Sql user(UserDb());
    EXPECT_EQ("1", user.One("SELECT Value FROM TableSetting WHERE Key = 'TachographProtocol';"));
    // The default 0 read before the login must not stick: the same item now gives the stored 1.
    EXPECT_EQ(1, store()->ReadIniInt(CFGID_TachographProtocol));
}

TEST_F(LoginTest, ExistingTablesAreUsedAsTheyAre) {
    {
        // SQLite creates a database file but not its folders, so the login folder must exist
        // before the file is opened.
        ASSERT_TRUE(platform::CreateFolderTree(LoginFolder()));
        Sql pre(UserDb(), true);
        ASSERT_EQ(0, pre.Exec("CREATE TABLE TableSetting ([Key] TEXT PRIMARY KEY ON CONFLICT REPLACE, [Value] TEXT, "
                              "[Extra] INT); INSERT INTO TableSetting VALUES ('k', 'stored', 5);"));
    }
    Login();
    EXPECT_EQ(L"stored", db()->US_GetSetting(L"k", L"d"));
    Sql user(UserDb());
    // The Extra column shows that the login kept the old table rather than dropping and recreating
    // it with the text in kUserTables.
    EXPECT_NE(std::string::npos, user.One("SELECT sql FROM sqlite_master WHERE name = 'TableSetting';").find("Extra"));
    EXPECT_EQ("UTF-8", user.One("PRAGMA encoding;"));  // an existing file keeps its encoding
}

TEST_F(LoginTest, SecondLoginWritesOnlyIntoItsOwnDatabase) {
    Login(L"alice", L"10.0.0.5");
    ASSERT_EQ(1, db()->US_SetSetting(L"who", L"alice"));
    ASSERT_EQ(1, store()->WriteIniInt(CFGID_TachographProtocol, 7));
    Login(L"bob", L"10.0.0.6");
    EXPECT_EQ(W(UserDb("bob_10.0.0.6")), db()->GetDatabasePath(LOCALDB_USER));
    EXPECT_EQ(L"none", db()->US_GetSetting(L"who", L"none"));
    EXPECT_EQ(0, store()->ReadIniInt(CFGID_TachographProtocol));  // not alice's cached value
    ASSERT_EQ(1, db()->US_SetSetting(L"who", L"bob"));
    // Both files are opened directly because db() reaches only the user database of the current
    // login. This is what shows that bob's write left alice's row alone.
    Sql a(UserDb("alice_10.0.0.5")), b(UserDb("bob_10.0.0.6"));
    EXPECT_EQ("alice", a.One("SELECT Value FROM TableSetting WHERE Key = 'who';"));
    EXPECT_EQ("bob", b.One("SELECT Value FROM TableSetting WHERE Key = 'who';"));
    // Reading the item as bob gave the default 0 above, and that read must not have written a row
    // into his database.
    EXPECT_EQ("<none>", b.One("SELECT Value FROM TableSetting WHERE Key = 'TachographProtocol';"));
    // Back to the first login: its values again.
    Login(L"alice", L"10.0.0.5");
    EXPECT_EQ(L"alice", db()->US_GetSetting(L"who", L"none"));
    EXPECT_EQ(7, store()->ReadIniInt(CFGID_TachographProtocol));
}

class AddressTableTest : public DbFixture, public ::testing::WithParamInterface<std::tuple<int, int, int, const char*>> {
protected:
    void PrepareFiles() override {
        auto [geocoder, mapType, lang, table] = GetParam();
        // Three files decide the table: the geocoder's map type in the application folder, then
        // the user's map type and the language in the data folder. They are written ahead of the
        // Login() in the test body.
        WriteFile(app + "Map/map.ini", "[Geocoder]\nMapType=" + std::to_string(geocoder) + "\n");
        WriteFile(data + "/config.ini", "[MAP]\nMAPTYPE=" + std::to_string(mapType) + "\n");
        WriteFile(data + "/Lang.ini", "[LANGUAGE]\nCUR_LANG=" + std::to_string(lang) + "\n");
    }
};

TEST_P(AddressTableTest, TableOfMapTypeAndLanguage) {
    Login();
    Sql address(AddressDb());
    // Checked before the insert, so the table has to come from the login itself. The count after
    // the insert then shows that the row went into this table and not another.
    EXPECT_EQ("1", address.One(std::string("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '") +
                               std::get<3>(GetParam()) + "';"));
    EXPECT_EQ(0, db()->MA_InsertData(1000, 2000, L"a", L"c"));
    EXPECT_EQ(1, address.Count(std::get<3>(GetParam())));
}

// The name ends in map type and language. A geocoder type of -1 falls back to MAPTYPE, so (-1, 2,
// 1) uses type 2, while (3, 0, 1) uses 3. Language 1 shows up only with type 0, giving 0_1; types
// 2 and 3 give 2_0 and 3_0 for the same language.
INSTANTIATE_TEST_SUITE_P(Tables, AddressTableTest,
                         ::testing::Values(std::make_tuple(-1, 0, 0, "TableAddressMap_0_0"),
                                           std::make_tuple(-1, 0, 1, "TableAddressMap_0_1"),
                                           std::make_tuple(3, 0, 1, "TableAddressMap_3_0"),
                                           std::make_tuple(-1, 2, 1, "TableAddressMap_2_0")));

TEST_F(LoginTest, ChangeMapTypeMovesToTheNewTable) {
    Login();
    ASSERT_EQ(0, db()->MA_InsertData(1000, 2000, L"old", L"c"));
    WriteFile(app + "Map/map.ini", "[Geocoder]\nMapType=5\n");
    store()->Init();
    EXPECT_EQ(1, db()->MA_ChangeMapType());
    // Rows are not carried over: the position cached under type 0 is unknown after the move to
    // type 5. The old row stays in TableAddressMap_0_0, as the last check shows.
    EXPECT_EQ(L"", db()->MA_FindAddress(1000, 2000));
    EXPECT_EQ(0, db()->MA_InsertData(1000, 2000, L"new", L"c"));
    Sql address(AddressDb());
    EXPECT_EQ("new", address.One("SELECT Address FROM TableAddressMap_5_0;"));
    EXPECT_EQ("old", address.One("SELECT Address FROM TableAddressMap_0_0;"));
}

TEST_F(LoginTest, LogoLevelsAndTitles) {
    Login();
    CMgrLogo* logo = CMgrLogo::GetInstance();
    EXPECT_EQ(W(LoginFolder() + "/logo/logo.png"), logo->GetDefineLogoPath());
    EXPECT_EQ(W(LoginFolder() + "/logo/svrlogo.png.tmp"), logo->GetTmpLogoFile());
    std::wstring local = logo->GetLocalLogoPath();
    std::error_code ec;
    std::filesystem::remove(N(local), ec);
    EXPECT_EQ(W(LoginFolder() + "/logo/svrlogo.png"), logo->GetLogoFilePath());
    // The level tells which source the path came from: 1 is logo.png in the login folder, 2 the
    // local logo, 3 svrlogo.png. Level 3 is also the answer here although this test writes no
    // svrlogo.png. In each step the path is asked for before the level.
    EXPECT_EQ(3, logo->GetLevel());
    // The local path is chosen by CMgrLogo, so its folder may not be writable; the level 2 checks
    // are then skipped instead of failing. The file is removed afterwards so that it cannot affect
    // later runs.
    if (platform::CreateFolderTree(platform::FolderOf(N(local))) && platform::WriteWholeFile(N(local), "png")) {
        EXPECT_EQ(local, logo->GetLogoFilePath());
        EXPECT_EQ(2, logo->GetLevel());
        std::filesystem::remove(N(local), ec);
    }
    WriteFile(LoginFolder() + "/logo/logo.png", "png");
    EXPECT_EQ(W(LoginFolder() + "/logo/logo.png"), logo->GetLogoFilePath());
    EXPECT_EQ(1, logo->GetLevel());
}

TEST_F(LoginTest, SystemNameFromTheApplicationAndTheServerCopy) {
    // [LOGO] NAME is the installed title and [NAME] NAME the local one. The local title is left
    // empty here so that the server's title can take effect.
    WriteFile(app + "logo.ini", "[LOGO]\nNAME=Installed\nLEFTRIGHT=2\n[NAME]\nNAME=\n");
    Login();
    CConfigSystemName* name = CConfigSystemName::GetInstance();
    EXPECT_EQ(W(LoginFolder() + "/logo.ini"), name->GetConfigPath());
    ASSERT_TRUE(platform::PathIsFile(LoginFolder() + "/logo.ini"));
    WriteFile(LoginFolder() + "/logo.ini", "[NAME]\nNAME=Server title\n[LOGO]\nLEFTRIGHT=1\n");
    // 1 means the title comes from the per-login file. Its LEFTRIGHT=1 then applies too, not the
    // application's 2, while GetDefineLogoText still reads the application's file.
    EXPECT_EQ(1, name->IsUpdateLogoText());
    EXPECT_EQ(L"Server title", name->GetLogoText());
    EXPECT_EQ(L"Installed", name->GetDefineLogoText());
    EXPECT_EQ(1, name->GetLogoShowRect());
    // A local title wins, with the application file's position.
    WriteFile(app + "logo.ini", "[LOGO]\nNAME=Installed\nLEFTRIGHT=2\n[NAME]\nNAME=Local\n");
    EXPECT_EQ(0, name->IsUpdateLogoText());
    EXPECT_EQ(L"Local", name->GetLogoText());
    EXPECT_EQ(2, name->GetLogoShowRect());
    // The existing per-login copy is never overwritten by a later login.
    Login();
    EXPECT_EQ(L"Server title", platform::ReadProfileString(L"NAME", L"NAME", L"", W(LoginFolder() + "/logo.ini")));
}
