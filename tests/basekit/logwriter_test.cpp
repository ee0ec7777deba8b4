// The log writer end to end under the test clock, over a real temporary folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basekit/foundation/core/AppPath.h"
#include "basekit/foundation/core/LogWriter.h"
#include "TempDir.h"
#include "platform/core/Codec.h"
#include "platform/core/Ini.h"
#include "platform/core/Path.h"
#include "platform/core/Text.h"
#include "platform/core/Tick.h"
#include "platform/core/Time.h"

namespace {

// Each test gets a new fixture object, so its own temporary folder, and a clock frozen at
// 2024-01-02 03:04:05. File names and line stamps can therefore be compared as exact strings.
class LogWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        app = platform::Utf8ToWide(dir.path());
        platform::testclock::SetScale(1e-9);  // the clock stands still unless advanced
        platform::testclock::SetLocalTime(platform::SystemTime{2024, 1, 0, 2, 3, 4, 5, 0});
    }
    // The test clock is shared by the whole process, so the frozen time must not leak into the
    // next test.
    void TearDown() override { platform::testclock::Reset(); }

    // The flush after the write makes the next read of the settings come from the new file instead
    // of cached text.
    void WriteIni(const std::string& text) {
        ASSERT_TRUE(platform::WriteWholeFile(dir.file("LOG.INI"), text));
        platform::FlushProfileCache();
    }
    // Sorted, so results do not depend on the folder's listing order. Names with the same prefix
    // differ first in their opening time, which puts the earliest opened file first.
    std::vector<std::string> LogFiles() {
        std::vector<std::string> names;
        for (const auto& e : platform::ListFolder(dir.file("Log"))) names.push_back(e.name);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Read(const std::string& name) {
        std::string bytes;
        platform::ReadWholeFile(dir.file("Log/" + name), &bytes);
        return bytes;
    }
    // A log file's name is process name, writer name, opening time and a second time, joined by
    // four dashes. The process name is asked at run time because it depends on the test binary.
    std::string Prefix() { return platform::WideToUtf8(GetProcessName()) + "----basekit----"; }

    TempDir dir;
    std::wstring app;
};

TEST_F(LogWriterTest, LevelLineBytesAndRenameAtClose) {
    WriteIni("[LOG]\r\nLEVEL=3\r\nSIZE=0\r\n");
    auto log = std::make_unique<CLogWriter>(app, L"basekit");
    EXPECT_EQ(log->GetLevel(), 3);
    // SIZE=0 is not an accepted size, so the default of 5 applies.
    EXPECT_EQ(log->GetSizeLimitMB(), 5);
    // Level 2 is below the configured 3 and is dropped; the next call, at exactly 3, is written.
    // The file is opened by the first line that passes, not by the constructor.
    log->Log(2, L"dropped %d", 1);
    EXPECT_TRUE(LogFiles().empty()) << "nothing opened for a dropped line";

    log->Log(3, L"CAdministrativeRegion::ReadSelCityID %s Fail!", L"x");
    // While the writer is open, both times in the name are the opening time.
    const std::string open = Prefix() + "2024-01-02 03-04-05----2024-01-02 03-04-05.log";
    ASSERT_EQ(LogFiles(), std::vector<std::string>{open});
    EXPECT_EQ(Read(open), "2024-01-02   03:04:05   CAdministrativeRegion::ReadSelCityID x Fail!\r\n");

    // 65,000 ms is 1 minute 5 seconds, which moves 03:04:05 to 03:05:10.
    platform::testclock::AdvanceTick(65000);
    log->Log(4, L"%s", L"\x4E2D");  // converted to GBK
    // Destroying the writer renames the file: the opening time stays and the second time becomes
    // 03-05-10.
    log.reset();
    const std::string closed = Prefix() + "2024-01-02 03-04-05----2024-01-02 03-05-10.log";
    ASSERT_EQ(LogFiles(), std::vector<std::string>{closed});
    EXPECT_EQ(Read(closed),
              "2024-01-02   03:04:05   CAdministrativeRegion::ReadSelCityID x Fail!\r\n"
              "2024-01-02   03:05:10   \xD6\xD0\r\n");
}

TEST_F(LogWriterTest, SettingsAreReadAgainAfterOneMinute) {
    WriteIni("[LOG]\r\nLEVEL=3\r\n");
    CLogWriter log(app, L"basekit");
    WriteIni("[LOG]\r\nLEVEL=1\r\n");
    // One millisecond short of a minute: the level 3 read by the constructor still holds, so a
    // level 2 line is dropped. One more millisecond makes 60,000, and the same call then reads
    // LEVEL=1 before it judges the line.
    platform::testclock::AdvanceTick(59999);
    log.Log(2, L"early");
    EXPECT_TRUE(LogFiles().empty());
    platform::testclock::AdvanceTick(1);
    log.Log(2, L"late");
    EXPECT_EQ(log.GetLevel(), 1);
    ASSERT_EQ(LogFiles().size(), 1u);
}

// Values from 6 to 1024 are taken as they stand. Zero, negative, too large, non-numeric and
// missing values all end at 5; 1024 and 1025 mark the upper edge.
TEST_F(LogWriterTest, SizeSettingTable) {
    struct Case {
        const char* ini;
        int mb;
    } cases[] = {{"SIZE=5", 5},   {"SIZE=0", 5},      {"SIZE=-3", 5},  {"SIZE=2000", 5}, {"SIZE=6", 6},
                 {"SIZE=1024", 1024}, {"SIZE=1025", 5}, {"SIZE=abc", 5}, {"", 5}};
    for (const auto& c : cases) {
        WriteIni(std::string("[LOG]\r\n") + c.ini + "\r\n");
        CLogWriter log(app, L"basekit");
        EXPECT_EQ(log.GetSizeLimitMB(), c.mb) << c.ini;
        EXPECT_EQ(log.GetLevel(), 2) << "default level";
    }
    // A missing or malformed LOG.INI gives the defaults.
    ASSERT_TRUE(platform::WriteWholeFile(dir.file("LOG.INI"), std::string("\xFF\xFE[\0", 4)));
    // This file was written without WriteIni, so the cache has to be flushed here.
    platform::FlushProfileCache();
    CLogWriter log(app, L"basekit");
    EXPECT_EQ(log.GetLevel(), 2);
    EXPECT_EQ(log.GetSizeLimitMB(), 5);
}

TEST_F(LogWriterTest, RollOverKeepsTheOpeningNameAndLinesAreCut) {
    // SIZE limits the whole folder, in megabytes. At 100 the clean-up of old files stays out of
    // the way of the roll-over being tested.
    WriteIni("[LOG]\r\nLEVEL=0\r\nSIZE=100\r\n");
    auto log = std::make_unique<CLogWriter>(app, L"basekit");
    std::wstring big(20000, L'a');
    log->Log(1, L"%s", big.c_str());
    const std::string first = Prefix() + "2024-01-02 03-04-05----2024-01-02 03-04-05.log";
    // The stamp takes 24 bytes ("2024-01-02   03:04:05   ") and CRLF takes 2, so 10,214 of the
    // 20,000 characters remain.
    ASSERT_EQ(platform::FileSize(dir.file("Log/" + first)), 10240) << "a line never exceeds 10,240 bytes";
    // The cut is made in the message and not in the line end: bytes 10,238 and 10,239 are still
    // CRLF.
    EXPECT_EQ(Read(first).substr(10238), "\r\n");
    // Fill to exactly 1,048,576 bytes (24-byte stamp and CRLF per line): the next
    // line still goes to the same file.
    int64_t size = platform::FileSize(dir.file("Log/" + first));
    while (size < 1048576) {
        // A line adds need + 26 bytes. 102 full lines, counting the one above, make 1,044,480
        // bytes; 4,096 are left, so the last message has 4,070 characters and the file ends at
        // exactly 1,048,576.
        int64_t need = std::min<int64_t>(1048576 - size - 26, 10214);
        ASSERT_GE(need, 0);
        log->Log(1, L"%s", std::wstring(static_cast<size_t>(need), L'c').c_str());
        size = platform::FileSize(dir.file("Log/" + first));
    }
    ASSERT_EQ(size, 1048576);
    // A file exactly at the limit is not yet full. This line takes it past the limit, so the next
    // one is the first that would want a new file.
    log->Log(1, L"at the limit");
    EXPECT_EQ(LogFiles().size(), 1u);
    log->Log(1, L"past the limit, same second");
    EXPECT_EQ(LogFiles().size(), 1u) << "a new file would have the same name";
    // Moves the clock to 03:04:07, which gives the new file a name of its own.
    platform::testclock::AdvanceTick(2000);
    log->Log(1, L"past the limit");
    auto files = LogFiles();
    ASSERT_EQ(files.size(), 2u);
    // Unlike a file closed with its writer, a file left by a roll-over is not renamed: both its
    // times stay 03-04-05.
    EXPECT_EQ(files[0], first) << "the full file keeps its opening name";
    const std::string second = Prefix() + "2024-01-02 03-04-07----2024-01-02 03-04-07.log";
    EXPECT_EQ(files[1], second);
    EXPECT_EQ(Read(second), "2024-01-02   03:04:07   past the limit\r\n");
}

// Plain messages take a short path into the line; every message must still
// reach the file exactly as the full formatter and code-page conversion give it.
struct FormatCase {
    // Writes the case to a given writer; text holds what platform::Format makes of the same format
    // and arguments.
    std::function<void(CLogWriter&)> log;
    std::wstring text;
};
template <class... A>
FormatCase Case(const wchar_t* format, A... args) {
    // The closure copies the arguments but not the strings they point to, so those must live until
    // the case has run. Literals do, and longText is declared before the table that uses it.
    return {[=](CLogWriter& w) { w.Log(1, format, args...); }, platform::Format(format, args...)};
}

TEST_F(LogWriterTest, LinesMatchTheFullFormatterByteForByte) {
    WriteIni("[LOG]\r\nLEVEL=0\r\nSIZE=100\r\n");
    const std::wstring longText(12000, L'q');
    const FormatCase cases[] = {
        Case(L"nCount:%d device %s", 12345, L"10001"),
        Case(L"%d %i %u|%d", INT_MIN, -1, UINT_MAX, 0),
        Case(L"%x %X %lx %llX %I64d", 0xabcdefu, 0xabcdefu, 0xfedcba9876ul, 0x1234abcdull, LLONG_MIN),
        Case(L"%ld %lld %lu %llu", LONG_MIN, LLONG_MAX, ULONG_MAX, 0ull),
        Case(L"[%s] [%S] [%s]", static_cast<const wchar_t*>(nullptr), "narrow", L""),
        Case(L"%c%C 100%%", L'Z', 'q'),
        Case(L"tab\tand ctrl\x01 end %"),
        // The full path: flags, width, precision, other lengths and conversions.
        Case(L"%5d|%-4s|%.2f|%05X", 42, L"ab", 3.14159, 255u),
        Case(L"%hd %p %e", 70000, reinterpret_cast<void*>(0x1234), 1.5),
        // Characters above 0x80 in the format or in an argument.
        Case(L"%s", L"\x4E2D\x6587"),
        Case(L"\x4E2D %d", 7),
        Case(L"%S|%c", "\xD6\xD0", static_cast<wchar_t>(0x4E2D)),
        Case(L"%c|%C", 0, 'x'),
        Case(L"%d%s", 1, longText.c_str()),
        Case(L"%s%s", L"\x4E2D", longText.c_str()),
    };
    // All cases share one writer under a frozen clock, so they land in one file and carry the same
    // stamp.
    auto log = std::make_unique<CLogWriter>(app, L"basekit");
    std::string expected;
    for (const auto& c : cases) {
        c.log(*log);
        // Cuts twice: first the wide text, then the converted bytes, less 26 for stamp and CRLF.
        // The order matters for the case that begins with \x4E2D, where one character becomes two
        // bytes and so takes the place of two letters.
        std::wstring text = c.text.substr(0, CLogWriter::kLineBytes);
        std::string body = platform::WideToAnsi(text).substr(0, CLogWriter::kLineBytes - 26);
        expected += "2024-01-02   03:04:05   " + body + "\r\n";
    }
    const std::string name = Prefix() + "2024-01-02 03-04-05----2024-01-02 03-04-05.log";
    // Read while the writer is still open, so the name shows the opening time twice and every line
    // must already have reached the file.
    EXPECT_EQ(Read(name), expected);
}

// A line's time stamp for the last four-digit year and the first five-digit one.
TEST_F(LogWriterTest, StampOfTheLastFourDigitYearAndTheFirstFiveDigitOne) {
    WriteIni("[LOG]\r\nLEVEL=0\r\nSIZE=100\r\n");
    for (uint16_t year : {uint16_t(9999), uint16_t(10000)}) {
        // Removes the file of the previous year, so that exactly one file is expected in each
        // round.
        for (const std::string& name : LogFiles()) platform::DeleteFileAt(dir.file("Log/" + name));
        platform::testclock::SetLocalTime(platform::SystemTime{year, 1, 0, 2, 3, 4, 5, 0});
        {
            // The inner block closes the writer before the folder is listed, so the name found is
            // the final one.
            CLogWriter log(app, L"basekit");
            log.Log(1, L"x");
        }
        const std::vector<std::string> files = LogFiles();
        ASSERT_EQ(files.size(), 1u) << year;
        // The stamp has 24 bytes for year 9999 and 25 for 10000; the fifth digit is neither cut
        // off nor allowed to shift the rest.
        EXPECT_EQ(Read(files[0]), std::to_string(year) + "-01-02   03:04:05   x\r\n");
    }
}

// The size rule counts this writer's own bytes and asks the file once per second,
// so a second writer appending to the same file is noticed within a second, also
// by the writer that opened a file already holding bytes.
TEST_F(LogWriterTest, SizeRuleSeesASecondWriterOfTheSameFile) {
    WriteIni("[LOG]\r\nLEVEL=0\r\nSIZE=100\r\n");
    auto first = std::make_unique<CLogWriter>(app, L"basekit");
    // Same folder, same writer name and same frozen second: both writers arrive at one file name
    // and append to the same file.
    auto second = std::make_unique<CLogWriter>(app, L"basekit");
    const std::wstring chunk(10000, L'x');  // 10,026 bytes a line
    first->Log(1, L"%s", chunk.c_str());
    const std::string name = Prefix() + "2024-01-02 03-04-05----2024-01-02 03-04-05.log";
    ASSERT_EQ(LogFiles(), std::vector<std::string>{name});
    // The second writer opens the same name (same second) and fills the file past
    // the limit; it writes on because the second has not changed.
    for (int i = 0; i < 110; ++i) second->Log(1, L"%s", chunk.c_str());
    // 111 lines of 10,026 bytes make 1,112,886 bytes, of which the first writer wrote only one
    // line.
    ASSERT_GT(platform::FileSize(dir.file("Log/" + name)), CLogWriter::kRollBytes);
    // A new second does two things: the writers ask the file for its size again, and a new file
    // can have a different name.
    platform::testclock::AdvanceTick(1000);
    second->Log(1, L"second rolls");
    // The first writer's own count is far below the limit, so only the real file size can make it
    // roll. It arrives at the same new name as the second writer and appends there.
    first->Log(1, L"first rolls too");
    auto files = LogFiles();
    ASSERT_EQ(files.size(), 2u) << "both writers left the full file";
    EXPECT_EQ(files[0], name);
    EXPECT_EQ(Read(files[1]), "2024-01-02   03:04:06   second rolls\r\n2024-01-02   03:04:06   first rolls too\r\n");
    // Across the roll the count starts again from the new file: it is written on
    // until it too passes the limit.
    for (int i = 0; i < 50; ++i) first->Log(1, L"%s", chunk.c_str());
    // 50 more lines add 501,300 bytes, which is under the limit, so no third file may appear.
    EXPECT_EQ(LogFiles().size(), 2u);
}

TEST_F(LogWriterTest, TheWriterThatOpenedASharedFileSeesItFilledWithinASecond) {
    WriteIni("[LOG]\r\nLEVEL=0\r\nSIZE=100\r\n");
    auto first = std::make_unique<CLogWriter>(app, L"basekit");
    auto late = std::make_unique<CLogWriter>(app, L"basekit");
    const std::wstring chunk(10000, L'x');
    first->Log(1, L"%s", chunk.c_str());
    late->Log(1, L"late opens the same file");  // it held bytes at open
    for (int i = 0; i < 110; ++i) first->Log(1, L"%s", chunk.c_str());
    const std::string name = Prefix() + "2024-01-02 03-04-05----2024-01-02 03-04-05.log";
    // The late writer has added a single short line itself. The 111 long lines of the other writer
    // fill the file, so its own count cannot show that the limit is passed.
    ASSERT_GT(platform::FileSize(dir.file("Log/" + name)), CLogWriter::kRollBytes);
    platform::testclock::AdvanceTick(1000);
    late->Log(1, L"late rolls");
    auto files = LogFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], name);
    // Only the late writer rolled here, so its new file holds just the one line.
    EXPECT_EQ(Read(files[1]), "2024-01-02   03:04:06   late rolls\r\n");
}

// A writer that lives until the process ends (as the libraries' load-time
// writers do) is closed by the static destructors, after the function-local
// statics made later; its file is renamed with the process name all the same.
TEST_F(LogWriterTest, AWriterClosedAtProcessExitRenamesItsFileWithTheProcessName) {
    // The child runs a separate program, because the case needs a real process exit and a process
    // name different from the test's.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl(LOGWRITER_EXIT_CHILD, LOGWRITER_EXIT_CHILD, dir.path().c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. 127 then shows up in the status check below, and _exit
        // keeps the forked copy from running the test process's exit handlers.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    auto files = LogFiles();
    ASSERT_EQ(files.size(), 1u);
    // The first field is the child program's name. The opening time is that of its first line,
    // 03-04-05, and the second time is 03-04-09, to which it moved the clock before its last line.
    EXPECT_EQ(files[0], "logwriter_exit_child----exitcheck----2024-01-02 03-04-05----2024-01-02 03-04-09.log");
}

// Folder clean-up against real files with real modification times.
class LogCleanupTest : public LogWriterTest {
protected:
    // ftruncate gives the file its length without writing data, so megabyte files cost little. The
    // time is set last because changing the size updates it.
    void MakeFile(const std::string& name, int64_t size, int64_t mtime) {
        std::string path = dir.file("Log/" + name);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        SetTime(name, mtime);
    }
    void SetTime(const std::string& name, int64_t mtime) {
        timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("Log/" + name).c_str(), times, 0), 0);
    }
    bool Exists(const std::string& name) { return platform::PathExists(dir.file("Log/" + name)); }
    // Five files, old0 the oldest, hold 4 * 1,048,576 + lastSize bytes. With 1,048,576 that is
    // 5,242,880, exactly the 5 MB limit; one byte less stays under it. The times lie 2 seconds
    // apart because DOS times have a 2-second resolution, so each file keeps a distinct one.
    void SetUpFolder(int64_t lastSize) {
        ASSERT_TRUE(platform::CreateFolderTree(dir.file("Log")));
        WriteIni("[LOG]\r\nSIZE=5\r\n");
        // Uses the real clock, since file times do not follow the test clock. An hour back keeps
        // these files older than anything the test writes.
        base = time(nullptr) - 3600;
        for (int i = 0; i < 5; ++i) MakeFile("old" + std::to_string(i) + ".log", i == 4 ? lastSize : 1048576, base + 2 * i);
    }
    int64_t base = 0;
};

// Reaching the limit is enough to start the clean-up. Removing old0 leaves 4 MB, so the other four
// files stay.
TEST_F(LogCleanupTest, OldestFileGoesWhenTheFolderReachesTheLimit) {
    SetUpFolder(1048576);
    CLogWriter log(app, L"basekit");
    log.Log(2, L"first line");
    EXPECT_FALSE(Exists("old0.log"));
    for (int i = 1; i < 5; ++i) EXPECT_TRUE(Exists("old" + std::to_string(i) + ".log")) << i;
}

TEST_F(LogCleanupTest, OneByteBelowTheLimitDeletesNothing) {
    // The total is 5,242,879 bytes. The 36-byte line logged below would pass the limit if it
    // counted, so the folder must be measured without it.
    SetUpFolder(1048575);
    CLogWriter log(app, L"basekit");
    log.Log(2, L"first line");
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(Exists("old" + std::to_string(i) + ".log")) << i;
}

TEST_F(LogCleanupTest, EqualDosTimesKeepTheirListingOrder) {
    SetUpFolder(1048576);
    SetTime("old1.log", base);  // same DOS time as old0
    std::vector<LogFileRecord> files;
    int64_t total = 0;
    // Starts as true so that the check below proves the call has cleared it.
    bool slow = true;
    ASSERT_TRUE(ListLogFiles(platform::Utf8ToWide(dir.file("Log")), files, total, slow));
    EXPECT_FALSE(slow);
    EXPECT_EQ(total, 5 * 1048576);
    ASSERT_EQ(files.size(), 5u);
    // With equal times the listing order of the folder decides, and that differs between file
    // systems. The test accepts either order and then requires that the deletion takes the file
    // listed first.
    std::string firstListed = platform::FileNameOf(platform::WideToUtf8(files[0].path));
    std::string secondListed = platform::FileNameOf(platform::WideToUtf8(files[1].path));
    ASSERT_TRUE((firstListed == "old0.log" && secondListed == "old1.log") ||
                (firstListed == "old1.log" && secondListed == "old0.log"));
    DeleteOldLogFiles(platform::Utf8ToWide(dir.file("Log/")), 5);
    EXPECT_FALSE(Exists(firstListed));
    EXPECT_TRUE(Exists(secondListed));
}

TEST_F(LogCleanupTest, AFileAnotherWriterHoldsIsNeverDeleted) {
    SetUpFolder(1048576);
    CLogWriter other(app, L"hubwire");
    other.Log(2, L"still writing");
    std::string otherName = platform::FileNameOf(platform::WideToUtf8(other.GetCurrentFileName()));
    ASSERT_FALSE(otherName.empty());
    SetTime(otherName, base - 100);  // the oldest file of the folder
    DeleteOldLogFiles(platform::Utf8ToWide(dir.file("Log/")), 5);
    EXPECT_TRUE(Exists(otherName)) << "held open by a writer";
    EXPECT_FALSE(Exists("old0.log")) << "the next oldest went instead";
    other.Log(2, L"more");
    // Had the file been deleted, the writer would go on into a file with no name and nothing could
    // be read back under this one.
    EXPECT_NE(Read(otherName).find("more"), std::string::npos);
}

}  // namespace

TEST_F(LogWriterTest, LogHexWritesPrefixAndBytesAtItsLevel) {
    WriteIni("[LOG]\r\nLEVEL=2\r\n");
    auto log = std::make_unique<CLogWriter>(app, L"basekit");
    const uint8_t reply[] = {0x00, 0x01, 0x8F, 0xAB};
    // Level 1 is below the configured 2, so the dump is dropped and no file is opened, just as
    // with Log.
    log->LogHex(1, reply, 4, L"dropped");
    EXPECT_TRUE(LogFiles().empty());
    log->LogHex(2, reply, 4, L"0x%04X Data:", 0x0107u);
    // Null data is accepted even with a length of 4: the line then has the prefix and the two
    // separating spaces but no bytes.
    log->LogHex(2, nullptr, 4, L"empty");
    // One byte more than a line shows, the smallest input that must be cut and marked with "...".
    std::vector<uint8_t> big(CLogWriter::kHexBytes + 1, 0x5A);
    log->LogHex(2, big.data(), int(big.size()), L"big");
    ASSERT_EQ(LogFiles().size(), 1u);
    const std::string text = Read(LogFiles()[0]);
    // The prefix is formatted first, so 0x0107 under %04X gives 0107. Two spaces follow, then
    // upper-case pairs with single spaces between them.
    EXPECT_NE(text.find("   0x0107 Data:  00 01 8F AB\r\n"), std::string::npos) << text.substr(0, 200);
    EXPECT_NE(text.find("   empty  \r\n"), std::string::npos);
    EXPECT_NE(text.find(" 5A 5A ...\r\n"), std::string::npos) << "cut after the shown bytes, said so";
}
