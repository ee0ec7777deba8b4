// Writes that fail after the open: a file-size limit, a full file system, a file
// system made read-only. Each failed database tells its first failed write once
// (the log and GetWriteProblem, with the file and SQLite's reason), a batch keeps
// what fits, and a folder that cannot be made gives the system's reason.
//
// The file-size limit runs in the test's own process. The other cases need a
// small file system of their own: the test runs itself again in a user and mount
// namespace (unshare(1)), where it may mount a tmpfs over its data folder; where
// no namespace can be had they are skipped.
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "DbFixture.h"
#include "basekit/foundation/core/LogWriter.h"

using namespace dbtest;

namespace {

constexpr const char* kInner = "FLEET_DB_TEST_IN_NAMESPACE";
constexpr const char* kTable = "TableAddressMap_0_0";

// A batch of count entries from position `first` on, with texts of about 120
// bytes, so that a few thousand fill several hundred kilobytes.
struct Batch {
    Batch(int first, int count) : entries(count) {
        for (int i = 0; i < count; ++i) {
            entries[i] = {(first + i) * 4, 4000, L"address " + std::to_wstring(first + i) + std::wstring(100, L'x'),
                          L"city"};
            pointers.push_back(&entries[i]);
        }
    }
    int Write() { return CLocalDatabaseMgr::GetInstance()->MA_BetchInsert(pointers.data(), int(pointers.size())); }
    std::vector<_tagGPSAddressInfoEx_S> entries;
    std::vector<_tagGPSAddressInfoEx_S*> pointers;
};

// How many lines of basekit's log hold `part`.
int LogLinesWith(const std::string& part) {
    const std::string file = platform::WideToUtf8(GetLogWriter()->GetCurrentFileName());
    std::ifstream in(file);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(part) != std::string::npos;
    return n;
}

// A file-size limit of the whole process while it lives (SIGXFSZ ignored, as
// the host does), lifted again at its end.
class SizeLimit {
public:
    explicit SizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = m_before;
        limit.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~SizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_previous);
    }
    bool ok() const { return m_ok; }

private:
    struct rlimit m_before;
    void (*m_previous)(int);
    bool m_ok = false;
};

// Runs the current test again under unshare(1) as root of its own user and mount
// namespace, with kInner set; its exit status, or -1 when no namespace can be had.
int RunInNamespace() {
    if (std::system("unshare --user --map-root-user --mount true >/dev/null 2>&1") != 0) return -1;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = 0;
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const pid_t child = fork();
    if (child == 0) {
        setenv(kInner, "1", 1);
        execlp("unshare", "unshare", "--user", "--map-root-user", "--mount", self, filter.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

bool Inner() { return std::getenv(kInner) != nullptr; }

}  // namespace

class WriteFailureTest : public DbFixture {
protected:
    // A tmpfs of `options` over the data folder (inner run only), with the
    // before-login files made again on it.
    bool MountData(const std::string& options) {
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
        if (mount("tmpfs", data.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
        CMgrConfig::GetInstance()->InitBeforeLogin(W(app), W(data));
        CMgrConfig::GetInstance()->Init(0);
        return true;
    }
    // The inner run's own checks; the outer one only asks for its result.
    void Outer() {
        const int status = RunInNamespace();
        if (status < 0) GTEST_SKIP() << "no user and mount namespace here (unshare --user --map-root-user --mount)";
        EXPECT_EQ(0, status) << "the run in the namespace failed (its output is above)";
    }
    int Rows() {
        Sql cache(AddressDb());
        return cache.Count(kTable);
    }
    // The checks every way of failing shares: the problem names the file and the
    // reason, counts the failed writes, and the log holds its first line once.
    void ExpectToldOnce(enumLocalDatabase which, const std::string& path, const std::string& reason, int failed) {
        int count = 0;
        const std::string problem = N(db()->GetWriteProblem(which, &count));
        EXPECT_EQ(failed, count);
        EXPECT_EQ(0u, problem.find(path + ": a write failed: " + reason)) << problem;
        EXPECT_EQ(std::string::npos, problem.find('\n'));
        if (failed > 1) {
            EXPECT_NE(std::string::npos, problem.find(std::to_string(failed) + " writes failed in all"));
        }
        const std::string loss = which == LOCALDB_ADDRESS ? "new addresses are not cached" : "may not be kept";
        EXPECT_NE(std::string::npos, problem.find(loss)) << problem;
        // (Where the log folder beside the library cannot be written, there is no log to read.)
        if (!GetLogWriter()->GetCurrentFileName().empty()) {
            EXPECT_EQ(1, LogLinesWith("local database " + path + ": a write failed: " + reason));
        }
        // The open itself was fine: nothing of this is an open problem.
        bool working = false;
        EXPECT_EQ(L"", db()->GetOpenProblem(which, &working));
        EXPECT_TRUE(working);
    }
};

// A file-size limit reached by the address cache: the batch that does not fit
// keeps the entries that fit, the failures are told as one problem, and the run
// goes on: lookups of what was kept work, the user database still stores.
TEST_F(WriteFailureTest, SizeLimitKeepsWhatFitsAndTellsTheFirstFailureOnce) {
    Login();
    GetLogWriter()->Log(3, L"WriteFailureTest start");  // the log file is open before the limit
    EXPECT_EQ(L"", db()->GetWriteProblem(LOCALDB_ADDRESS));
    const int64_t logSize = platform::FileSize(N(GetLogWriter()->GetCurrentFileName()));
    const int64_t limit = std::max(platform::FileSize(AddressDb()), logSize) + 48 * 1024;
    Batch first(0, 6000), second(6000, 6000);
    int kept = 0;
    {
        SizeLimit size(static_cast<rlim_t>(limit));
        ASSERT_TRUE(size.ok());
        EXPECT_NE(0, first.Write());
        kept = Rows();
        EXPECT_NE(0, second.Write());
    }
    EXPECT_GT(kept, 0) << "what fits is kept";
    EXPECT_LT(kept, 6000);
    EXPECT_EQ(kept, Rows()) << "the second batch found no room";
    // The last entry kept and the first one refused are where the batch stopped.
    EXPECT_NE(L"", db()->MA_FindAddress((kept - 1) * 4, 4000));
    EXPECT_EQ(L"", db()->MA_FindAddress(kept * 4, 4000));
    int failed = 0;
    db()->GetWriteProblem(LOCALDB_ADDRESS, &failed);
    EXPECT_GE(failed, 2);
    ExpectToldOnce(LOCALDB_ADDRESS, AddressDb(), "disk I/O error (File too large)", failed);
    EXPECT_EQ(L"", db()->GetWriteProblem(LOCALDB_USER));
    EXPECT_EQ(1, db()->US_SetSetting(L"k", L"v"));
    // A new open (the next login of another process) starts again.
    CMgrConfig::GetInstance()->Init(0);
    Login();
    EXPECT_EQ(L"", db()->GetWriteProblem(LOCALDB_ADDRESS));
    EXPECT_EQ(kept, Rows());
}

// The other ways a write fails after the open, one table: a full file system and
// one remounted read-only after a first run filled the folder. Both databases
// tell their own failure.
TEST_F(WriteFailureTest, FullAndReadOnlyFileSystemsAreTold) {
    if (!Inner()) return Outer();
    GetLogWriter()->Log(3, L"WriteFailureTest start");
    struct Case {
        const char* name;
        bool readOnly;
        const char* reason;
    } cases[] = {
        {"full", false, "database or disk is full"},
        {"read-only", true, "attempt to write a readonly database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMgrConfig::GetInstance()->Init(0);
        if (c.readOnly) umount2(data.c_str(), MNT_DETACH);
        ASSERT_TRUE(MountData(c.readOnly ? "size=8m" : "size=192k")) << "mount: " << std::strerror(errno);
        Login();
        Batch fill(0, 500);
        if (c.readOnly) {
            // The first run fills the folder; then its file system is read-only.
            ASSERT_EQ(0, fill.Write());
            ASSERT_EQ(1, db()->US_SetSetting(L"k", L"v"));
            CMgrConfig::GetInstance()->Init(0);  // the databases are closed, as at the end of a run
            ASSERT_EQ(0, mount(nullptr, data.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr)) << std::strerror(errno);
            Login();
            ASSERT_EQ(0, db()->GetOpenResult(LOCALDB_ADDRESS));
            EXPECT_EQ(L"", db()->GetOpenProblem(LOCALDB_ADDRESS));
            EXPECT_EQ(L"v", db()->US_GetSetting(L"k", L"d")) << "what the first run kept is read";
        }
        Batch more(1000, 6000);
        EXPECT_NE(0, more.Write());
        EXPECT_NE(0, more.Write());
        const int rows = Rows();
        if (c.readOnly) {
            EXPECT_EQ(500, rows);
        } else {
            EXPECT_GT(rows, 0) << "what fits is kept";
        }
        int failed = 0;
        db()->GetWriteProblem(LOCALDB_ADDRESS, &failed);
        ExpectToldOnce(LOCALDB_ADDRESS, AddressDb(), c.reason, failed);
        EXPECT_EQ(0, db()->US_SetSetting(L"k2", std::wstring(60000, L'v').c_str()));
        db()->GetWriteProblem(LOCALDB_USER, &failed);
        ExpectToldOnce(LOCALDB_USER, UserDb(), c.reason, failed);
        CMgrConfig::GetInstance()->Init(0);
    }
}

// A per-login folder that cannot be made on a read-only file system is told with
// that reason, not as a missing file.
TEST_F(WriteFailureTest, FolderOnReadOnlyFileSystemGivesTheRealReason) {
    if (!Inner()) return Outer();
    ASSERT_TRUE(MountData("size=1m")) << std::strerror(errno);
    ASSERT_EQ(0, mount(nullptr, data.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr)) << std::strerror(errno);
    Login();
    EXPECT_EQ(14, db()->GetOpenResult(LOCALDB_USER));
    EXPECT_EQ(UserDb() + ": the folder " + LoginFolder() +
                  " cannot be made: Read-only file system; remembered texts, settings, captures and alarm linkage "
                  "are not kept",
              N(db()->GetOpenProblem(LOCALDB_USER)));
    EXPECT_EQ(AddressDb() + ": cannot open the file: Read-only file system; the address cache is not used",
              N(db()->GetOpenProblem(LOCALDB_ADDRESS)));
}

// Without a namespace the same rule shows where permissions bind: a folder
// whose parent refuses new entries.
TEST_F(WriteFailureTest, FolderThatCannotBeMadeGivesTheRealReason) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    ASSERT_TRUE(platform::CreateFolderTree(data));
    ASSERT_EQ(0, chmod(data.c_str(), 0555));
    Login();
    EXPECT_EQ(UserDb() + ": the folder " + LoginFolder() +
                  " cannot be made: Permission denied; remembered texts, settings, captures and alarm linkage are not "
                  "kept",
              N(db()->GetOpenProblem(LOCALDB_USER)));
    chmod(data.c_str(), 0755);
}
