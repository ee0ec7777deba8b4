// Hostile files and names: corrupt, locked and unreachable databases, login texts
// with quotes, '%' and "..".
#include <sys/stat.h>
#include <unistd.h>

#include "DbFixture.h"

using namespace dbtest;

class BadInputTest : public DbFixture {};

TEST_F(BadInputTest, CorruptUserDatabaseIsLeftAloneAndAnswersNotOpen) {
    const std::string junk(8192, 'x');
    WriteFile(UserDb(), junk);
    Login();
    EXPECT_EQ(26, db()->GetOpenResult(LOCALDB_USER));  // SQLITE_NOTADB
    _tagCaptureImage_S image{};
    EXPECT_EQ(1, db()->CI_InsertData(image));
    EXPECT_EQ(0, db()->US_SetSetting(L"k", L"v"));
    EXPECT_EQ(L"d", db()->US_GetSetting(L"k", L"d"));
    EXPECT_EQ(0, store()->WriteIniInt(CFGID_TachographProtocol, 1));
    std::string bytes;
    ASSERT_TRUE(platform::ReadWholeFile(UserDb(), &bytes));
    EXPECT_EQ(junk, bytes);
    // The address cache of the same login is unaffected.
    EXPECT_EQ(0, db()->MA_InsertData(4, 4, L"a", L"c"));
}

TEST_F(BadInputTest, CorruptAddressCacheLeavesTheUserDatabaseWorking) {
    WriteFile(AddressDb(), std::string(4096, '\x7f'));
    Login();
    EXPECT_EQ(26, db()->GetOpenResult(LOCALDB_ADDRESS));
    EXPECT_EQ(1, db()->MA_InsertData(4, 4, L"a", L"c"));
    EXPECT_EQ(L"", db()->MA_FindAddress(4, 4));
    EXPECT_EQ(1, db()->US_SetSetting(L"k", L"v"));
}

TEST_F(BadInputTest, LockedUserDatabaseIsTriedAgainAtTheNextLogin) {
    ASSERT_TRUE(platform::CreateFolderTree(LoginFolder()));
    Sql other(UserDb(), true);
    ASSERT_EQ(0, other.Exec("CREATE TABLE t (x); BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);"));
    Login();
    EXPECT_EQ(5, db()->GetOpenResult(LOCALDB_USER));  // SQLITE_BUSY after the time-out
    EXPECT_EQ(0, db()->US_SetSetting(L"k", L"v"));
    ASSERT_EQ(0, other.Exec("COMMIT;"));
    Login();
    EXPECT_EQ(0, db()->GetOpenResult(LOCALDB_USER));
    EXPECT_EQ(1, db()->US_SetSetting(L"k", L"v"));
    // A lock taken while the database is in use gives the busy code, never 101.
    ASSERT_EQ(0, other.Exec("BEGIN EXCLUSIVE;"));
    _tagAlarmBaseAction a{};
    EXPECT_EQ(5, db()->LAL_InsertData(a));
    EXPECT_EQ(0, db()->US_SetSetting(L"k2", L"v"));
    ASSERT_EQ(0, other.Exec("COMMIT;"));
    EXPECT_EQ(0, db()->LAL_InsertData(a));
}

TEST_F(BadInputTest, UnreachableLoginFolder) {
    // A file where the per-login folder should be: nothing can be created there.
    WriteFile(LoginFolder(), "not a folder");
    Login();
    EXPECT_EQ(14, db()->GetOpenResult(LOCALDB_USER));  // SQLITE_CANTOPEN
    EXPECT_EQ(1, db()->LAL_Begin());
    EXPECT_EQ(L"d", db()->US_GetSetting(L"k", L"d"));
}

TEST_F(BadInputTest, ReadOnlyDataFolder) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    ASSERT_TRUE(platform::CreateFolderTree(data));
    ASSERT_EQ(0, chmod(data.c_str(), 0555));
    Login();
    EXPECT_EQ(14, db()->GetOpenResult(LOCALDB_USER));
    EXPECT_EQ(14, db()->GetOpenResult(LOCALDB_ADDRESS));
    EXPECT_EQ(1, db()->MA_InsertData(4, 4, L"a", L"c"));
    chmod(data.c_str(), 0755);
}

TEST_F(BadInputTest, HostileLoginTextsStayInsideTheirFolder) {
    struct Case {
        const wchar_t* user;
        const wchar_t* server;
        const char* folder;
    } cases[] = {
        {L"..", L"..", "___"},
        {L"../../evil", L"10.0.0.5", "..%2F..%2Fevil_10.0.0.5"},
        {L"o'neil \"x\"", L"h/../../x", "o%27neil %22x%22_h%2F..%2F..%2Fx"},
        {L"100%", L"%2e%2e", "100%25_%252e%252e"},
    };
    for (const Case& c : cases) {
        std::set<std::string> before = Files();
        Login(c.user, c.server);
        const std::string folder = LoginFolder(c.folder);
        EXPECT_EQ(W(folder + "/user.db"), db()->GetDatabasePath(LOCALDB_USER)) << c.folder;
        ASSERT_EQ(0, db()->GetOpenResult(LOCALDB_USER)) << c.folder;
        ASSERT_EQ(1, db()->US_SetSetting(c.user, c.server));
        EXPECT_EQ(c.server, db()->US_GetSetting(c.user, nullptr));
        for (const std::string& f : Files()) {
            if (before.count(f)) continue;
            bool inside = f.rfind(folder + "/", 0) == 0 || f.rfind(AddressDb(), 0) == 0;
            EXPECT_TRUE(inside) << f;
        }
    }
    EXPECT_FALSE(platform::PathExists(dir.file("evil")));
    EXPECT_FALSE(platform::PathExists(dir.file("x")));
}
