// Hostile files and names: corrupt, locked and unreachable databases, login texts
// with quotes, '%' and "..".
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "DbFixture.h"

using namespace dbtest;

class BadInputTest : public DbFixture {};

namespace {

// A real database of several pages (a table of 200 rows of 100 bytes).
std::string ValidDatabaseBytes(const std::string& path) {
    {
        Sql sql(path, true);
        EXPECT_EQ(0, sql.Exec("CREATE TABLE t (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i < 200) INSERT INTO t SELECT randomblob(100) FROM n;"));
    }
    std::string bytes;
    EXPECT_TRUE(platform::ReadWholeFile(path, &bytes));
    std::remove(path.c_str());
    return bytes;
}

// The files beside `path` whose names start with its name and ".damaged-".
std::vector<std::string> KeptAside(const std::string& path) {
    std::vector<std::string> out;
    const std::string folder = platform::FolderOf(path), name = platform::FileNameOf(path) + ".damaged-";
    for (const auto& e : platform::ListFolder(folder))
        if (e.name.rfind(name, 0) == 0) out.push_back(folder + e.name);
    return out;
}

}  // namespace

// A damaged user.db or qlvAddress.db is kept aside with its bytes untouched and a
// new file takes its place; the manager says which file, why and where it went.
TEST_F(BadInputTest, DamagedDatabaseIsKeptAsideAndANewOneIsMade) {
    const std::string valid = ValidDatabaseBytes(dir.file("valid.db"));
    ASSERT_GT(valid.size(), 8192u);
    std::string garbagePages = valid;
    for (size_t i = 4096; i < garbagePages.size(); ++i) garbagePages[i] = static_cast<char>(i * 7 + 3);
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"random bytes", std::string(8192, 'x'), "file is not a database"},
        {"garbage pages behind a valid header", garbagePages, "malformed"},
        {"cut to 100 bytes", valid.substr(0, 100), ""},
    };
    for (const Case& c : cases) {
        for (enumLocalDatabase which : {LOCALDB_USER, LOCALDB_ADDRESS}) {
            SCOPED_TRACE(std::string(c.name) + (which == LOCALDB_USER ? " user.db" : " qlvAddress.db"));
            CMgrConfig::GetInstance()->Init(0);
            std::filesystem::remove_all(data);
            const std::string path = which == LOCALDB_USER ? UserDb() : AddressDb();
            WriteFile(path, c.bytes);
            Login();
            EXPECT_EQ(0, db()->GetOpenResult(which));
            bool working = false;
            const std::string problem = N(db()->GetOpenProblem(which, &working));
            EXPECT_TRUE(working);
            const std::vector<std::string> aside = KeptAside(path);
            ASSERT_EQ(1u, aside.size());
            EXPECT_EQ(path + ": ", problem.substr(0, path.size() + 2));
            EXPECT_NE(std::string::npos, problem.find(c.reason)) << problem;
            EXPECT_EQ(std::string::npos, problem.find_first_of("\r\n")) << "told on one line: " << problem;
            EXPECT_NE(std::string::npos, problem.find("kept as " + aside[0] + ", a new one was made")) << problem;
            std::string kept;
            ASSERT_TRUE(platform::ReadWholeFile(aside[0], &kept));
            EXPECT_TRUE(kept == c.bytes);
            // The new files work.
            EXPECT_EQ(1, db()->US_SetSetting(L"k", L"v"));
            EXPECT_EQ(L"v", db()->US_GetSetting(L"k", L"d"));
            EXPECT_EQ(0, db()->MA_InsertData(4, 4, L"a", L"c"));
            EXPECT_EQ(L"a", db()->MA_FindAddress(4, 4));
        }
    }
}

// An empty qlvAddress.db (as a full disk leaves it) opens, but its table cannot
// be written: that is reported too. A file-size limit of 0 stands in for the
// full disk.
TEST_F(BadInputTest, AddressTableThatCannotBeMadeIsReported) {
    Login();
    ASSERT_EQ(1, db()->US_SetSetting(L"k", L"v"));  // user.db is made before the limit
    CMgrConfig::GetInstance()->Init(0);
    WriteFile(AddressDb(), "");
    struct rlimit before;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &before));
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit none = before;
    none.rlim_cur = 0;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &none));
    Login();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(0, db()->GetOpenResult(LOCALDB_ADDRESS));
    bool working = true;
    const std::string problem = N(db()->GetOpenProblem(LOCALDB_ADDRESS, &working));
    EXPECT_FALSE(working);
    EXPECT_EQ(0u, problem.find(AddressDb() + ": the table ")) << problem;
    EXPECT_NE(std::string::npos, problem.find(" cannot be made: ")) << problem;
    EXPECT_NE(std::string::npos, problem.find("; the address cache is not used")) << problem;
    EXPECT_EQ(1, db()->MA_InsertData(4, 4, L"a", L"c"));
}

// Files that cannot be opened at all are reported with the system's reason and
// what is not available; nothing is moved.
TEST_F(BadInputTest, UnopenableDatabasesAreReportedWithTheirReason) {
    ASSERT_TRUE(platform::CreateFolderTree(UserDb()));  // a folder in its place
    Login();
    EXPECT_EQ(14, db()->GetOpenResult(LOCALDB_USER));
    bool working = true;
    const std::string problem = N(db()->GetOpenProblem(LOCALDB_USER, &working));
    EXPECT_FALSE(working);
    EXPECT_EQ(UserDb() + ": cannot open the file: Is a directory; remembered texts, settings, captures and alarm "
                         "linkage are not kept",
              problem);
    EXPECT_TRUE(KeptAside(UserDb()).empty());
    EXPECT_EQ(L"", db()->GetOpenProblem(LOCALDB_ADDRESS, &working));
    EXPECT_TRUE(working);
    EXPECT_EQ(0, db()->MA_InsertData(4, 4, L"a", L"c"));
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
    EXPECT_NE(std::string::npos, N(db()->GetOpenProblem(LOCALDB_USER)).find(UserDb() + ": cannot open the file: "));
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
    EXPECT_EQ(AddressDb() + ": cannot open the file: Permission denied; the address cache is not used",
              N(db()->GetOpenProblem(LOCALDB_ADDRESS)));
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
