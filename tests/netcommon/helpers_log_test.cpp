// Paths, small helpers and the 8-bit log writer in a temporary application folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "hubwire/netcommon/Helpers8.h"
#include "hubwire/netcommon/LogWriter8.h"
#include "platform/core/Debug.h"
#include "platform/core/Ini.h"
#include "platform/core/Tick.h"
#include "platform/core/Time.h"
#include "tests/common/KeptLogs.h"

using namespace netcommon;
namespace fs = std::filesystem;

namespace {

// A folder of its own for each test, named from the process id and a random number so that
// parallel runs do not collide. It is created on construction and removed with its contents on
// destruction.
struct TempFolder {
    fs::path path;
    TempFolder() {
        path = fs::temp_directory_path() /
               ("netcommon-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        // Logs must be kept before the folder is removed. The error code makes remove_all report
        // failure without throwing out of the destructor.
        fleettest::KeepLogs(path.string());
        fs::remove_all(path, ec);
    }
    // Ends with a slash, so that callers can append names directly.
    std::string Str() const { return path.string() + "/"; }
    void Write(const std::string& name, const std::string& text) const {
        fs::create_directories((path / name).parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the profile cache is flushed. Tests rewrite the same INI file and
        // expect the next read to see the new text.
        std::ofstream(path / name, std::ios::binary) << text;
        platform::FlushProfileCache();
    }
};

// Returns the entries sorted by path, because directory iteration has no fixed order and tests
// index the result. A missing folder gives an empty list.
std::vector<fs::path> Files(const fs::path& folder) {
    std::vector<fs::path> out;
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Binary mode keeps "\r\n" as it is, which the line-end and size checks rely on. A file that
// cannot be opened reads as empty text.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(AppFolder, AppPathIniRules) {
    TempFolder t;
    std::string lib = t.Str() + "A/Lib/";
    std::string exe = t.Str() + "Exe/";
    fs::create_directories(lib);
    // The Exe folder is not created; its text is handed back as given.
    EXPECT_EQ(exe, ResolveAppFolder(lib, exe)) << "no AppPath.INI";

    t.Write("A/Lib/AppPath.INI", "[APPPATH]\r\nSRC_TYPE=1\r\nAPPEND=..\\\r\n");
    EXPECT_EQ(t.Str() + "A/", ResolveAppFolder(lib, exe)) << "the parent, as a full path";

    // "A/Lib/" plus "..\Client\" resolves to "A/Client/", although no such folder exists on disk.
    t.Write("A/Lib/AppPath.INI", "[APPPATH]\r\nSRC_TYPE=1\r\nAPPEND=..\\Client\\\r\n");
    EXPECT_EQ(t.Str() + "A/Client/", ResolveAppFolder(lib, exe));

    t.Write("A/Lib/AppPath.INI", "[APPPATH]\r\nSRC_TYPE=1\r\n");
    EXPECT_EQ(lib, ResolveAppFolder(lib, exe)) << "no APPEND: the library folder";

    // With SRC_TYPE=0 the executable folder is used and APPEND has no effect.
    t.Write("A/Lib/AppPath.INI", "[APPPATH]\r\nSRC_TYPE=0\r\nAPPEND=..\\\r\n");
    EXPECT_EQ(exe, ResolveAppFolder(lib, exe));

    // Found case-insensitively, like the file names written on other systems.
    fs::remove(t.path / "A/Lib/AppPath.INI");
    // The section and key names are in lower case too. The upper-case file was removed first,
    // since both could exist side by side on a case-sensitive file system.
    t.Write("A/Lib/apppath.ini", "[apppath]\r\nsrc_type=1\r\n");
    EXPECT_EQ(lib, ResolveAppFolder(lib, exe));
}

TEST(AppFolder, ModuleNamesOfThisProgram) {
    std::string self = GetModuleName(nullptr, 0);
    // The expected names depend on the test program being built as "netcommon_tests".
    EXPECT_EQ("netcommon_tests", self);
    EXPECT_EQ("netcommon_tests", GetModuleName(nullptr, 1));
    EXPECT_EQ("netcommon_tests", GetProcessName());
    std::string folder = GetModuleFolder(nullptr);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ('/', folder.back());
    EXPECT_EQ(folder + "netcommon_tests.ini", GetModuleIniFile(nullptr));
    // The path cannot fit in 8 bytes; the result is then 0 and an empty string, not a cut path.
    char small[8];
    EXPECT_EQ(0, GetModuleIniFile(nullptr, small, sizeof(small)));
    EXPECT_EQ(0, small[0]);
    // The name is cut at ".so" where there is one, so "x.so.bak.txt" gives "x"; otherwise just the
    // last extension goes, so "a.b.dll" gives "a.b". "lib.so" keeps "lib", because dropping the
    // prefix would leave nothing.
    for (auto [file, word] : std::vector<std::pair<const char*, const char*>>{
             {"libhubwire.so", "hubwire"}, {"libstreamio.so.1", "streamio"}, {"a.b.dll", "a.b"},
             {"plain", "plain"}, {"lib.so", "lib"}, {"x.so.bak.txt", "x"}}) {
        EXPECT_EQ(word, ModuleWordOf(file)) << file;
    }
    // A shared object's module word drops "lib" and ".so".
    std::string core = GetModuleName(reinterpret_cast<const void*>(&platform::GetTickCount), 0);
    EXPECT_EQ("libplatformcore.so", core);
    EXPECT_EQ("platformcore", GetModuleName(reinterpret_cast<const void*>(&platform::GetTickCount), 1));
}

TEST(Helpers8, TicksSplitBuffersAndReplace) {
    // The limit itself counts as elapsed: 61000 - 1000 is exactly 60000.
    EXPECT_TRUE(IsTickElapsedAt(1000, 60000, 61000));
    EXPECT_FALSE(IsTickElapsedAt(1000, 60000, 60999));
    // Across the wrap the elapsed time is 0xFFFFFFFF - start + now: 255 + 59744 = 59999, one short
    // of the limit. One tick later it is 60000.
    EXPECT_FALSE(IsTickElapsedAt(0xFFFFFF00u, 60000, 0x0000E960u)) << "wrapped: one less than the difference";
    EXPECT_TRUE(IsTickElapsedAt(0xFFFFFF00u, 60000, 0x0000E961u));

    std::vector<std::string> parts;
    // Three separators give four parts: empty parts are kept, including the one after the last
    // comma.
    SplitString("a,,b,", ',', parts);
    EXPECT_EQ((std::vector<std::string>{"a", "", "b", ""}), parts);

    // A null buffer with capacity 0 is a valid start. The function allocates and updates all three
    // variables, and the caller frees the buffer with delete[].
    uint8_t* buffer = nullptr;
    int capacity = 0, used = 0;
    uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(1, AppendToBuffer(ten, 10, buffer, capacity, used, 51200));
    // 0 + 10 + 51200 = 51210, rounded down to a multiple of 4. The second append fits in this
    // room, so the capacity stays.
    EXPECT_EQ(51208, capacity);
    EXPECT_EQ(10, used);
    EXPECT_EQ(1, AppendToBuffer(ten, 10, buffer, capacity, used, 51200));
    EXPECT_EQ(51208, capacity);
    EXPECT_EQ(ten[9], buffer[19]);
    int bigUsed = used;
    // 20 + 2147483642 is past the int range. The source has just 10 real bytes, so the refusal
    // must come before any copying.
    EXPECT_EQ(0, AppendToBuffer(ten, 0x7FFFFFFF - 5, buffer, capacity, bigUsed, 51200)) << "would overflow";
    EXPECT_EQ(20, bigUsed);
    delete[] buffer;

    char text[] = "a.b.c";
    // Replacing a character by itself must end and leave the text as it was.
    ReplaceChar(text, '.', '.');
    EXPECT_STREQ("a.b.c", text);
    ReplaceStrChar(text, '.', '/');
    EXPECT_STREQ("a/b/c", text);
}

TEST(Helpers8, CreateDirTreeAndTextConversion) {
    TempFolder t;
    std::string deep = t.Str() + "x/y/z/";
    // The result tells whether the folder was there before the call, so false is not a sign of
    // failure.
    EXPECT_FALSE(CreateDirTreeA(deep.c_str())) << "false after creating";
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(CreateDirTreeA(deep.c_str())) << "true when it was there";
    EXPECT_FALSE(CreateDirTreeA("noseparator"));
    std::string backslashed = t.Str() + "p\\q\\";
    CreateDirTreeA(backslashed.c_str());
    EXPECT_TRUE(fs::is_directory(t.path / "p" / "q"));

    // GBK: "中文" is D6 D0 CE C4.
    const char gbk[] = "\xD6\xD0\xCE\xC4";
    EXPECT_EQ(L"中文", AnsiToWide(gbk));
    char out[16];
    // Four GBK bytes plus the closing NUL.
    EXPECT_EQ(5, WideToAnsi(L"中文", out, sizeof(out)));
    EXPECT_STREQ(gbk, out);
    // Three bytes are free for text, room for one and a half characters. One whole character (2
    // bytes) and the NUL are written, so the count is 3.
    EXPECT_EQ(3, WideToAnsi(L"中文", out, 4)) << "cut before the half character";
    EXPECT_STREQ("\xD6\xD0", out);
    EXPECT_EQ(0, WideToAnsi(nullptr, out, 4));
    EXPECT_EQ(L"", AnsiToWide(nullptr));
}

TEST(LogWriter8, LevelFromLogIniAndLineFormat) {
    TempFolder t;
    t.Write("LOG.INI", "[LOG]\r\nLEVEL=3\r\nSIZE=2000\r\n");
    platform::SystemTime st;
    st.wYear = 2024; st.wMonth = 3; st.wDay = 9; st.wHour = 8; st.wMinute = 7; st.wSecond = 6;
    // Set before the writer is made, because the file name and the line stamps are taken from this
    // clock.
    platform::testclock::SetLocalTime(st);
    {
        CLogWriter log(t.Str(), "hubwire", "host");
        EXPECT_EQ(3, log.Level());
        EXPECT_EQ(5, log.SizeLimitMb()) << "above 1024 gives 5";
        // Below LEVEL=3, so the line is dropped; levels equal to or above it are written.
        log.Log(2, "dropped %d", 2);
        log.Log(3, "kept %s %d", "text", 3);
        log.LogData(4, "\x01\xAB", 2, "data");
        // With a null label the line holds just the hex bytes after the time stamp.
        log.LogData(4, "\x0F", 1, nullptr);
    }
    // The pinned clock is shared by the whole program and must be released for later tests.
    platform::testclock::ClearLocalTime();
    auto files = Files(t.path / "Log");
    ASSERT_EQ(1u, files.size());
    std::string name = files[0].filename().string();
    // The second stamp may run a few seconds past the pinned start, so 06 to 09 are accepted.
    EXPECT_TRUE(std::regex_match(name, std::regex("host----hubwire----2024-03-09 08-07-06----2024-03-09 "
                                                  "08-07-0[6-9]\\.log")))
        << name;
    std::string text = Read(files[0]);
    EXPECT_EQ(std::string::npos, text.find("dropped"));
    EXPECT_NE(std::string::npos, text.find("2024-03-09   08:07:0"));
    EXPECT_NE(std::string::npos, text.find("   kept text 3\r\n"));
    EXPECT_NE(std::string::npos, text.find("   data  01 AB \r\n"));
    EXPECT_NE(std::string::npos, text.find("   0F \r\n"));
}

TEST(LogWriter8, SizeClampAndConfigRereadAfterAMinute) {
    TempFolder t;
    // 6 and 1024 are taken as given; 0, -3 and 1025 fall back to 5. A new writer is made for each
    // value, so each reads the file just written.
    for (auto [value, expect] : std::vector<std::pair<const char*, int>>{
             {"5", 5}, {"0", 5}, {"-3", 5}, {"6", 6}, {"1024", 1024}, {"1025", 5}}) {
        t.Write("LOG.INI", std::string("[LOG]\r\nSIZE=") + value + "\r\n");
        CLogWriter log(t.Str(), "m", "p");
        EXPECT_EQ(expect, log.SizeLimitMb()) << value;
        // The level is 2 when LOG.INI has no LEVEL.
        EXPECT_EQ(2, log.Level());
    }
    t.Write("LOG.INI", "[LOG]\r\nLEVEL=1\r\n");
    // Made before the next rewrite of LOG.INI, so it starts at level 1.
    CLogWriter log(t.Str(), "m", "p");
    t.Write("LOG.INI", "[LOG]\r\nLEVEL=4\r\n");
    log.Log(1, "first");  // within the minute: still level 1
    // One millisecond past the minute. The re-read happens inside the next Log call, before that
    // call's own level is compared, so "second" already meets level 4.
    platform::testclock::AdvanceTick(60001);
    log.Log(3, "second");  // re-read: level 4 drops it
    EXPECT_EQ(4, log.Level());
    std::string text = Read(log.CurrentFile());
    EXPECT_NE(std::string::npos, text.find("first"));
    EXPECT_EQ(std::string::npos, text.find("second"));
}

TEST(LogWriter8, RollsOverPastOneMegabyteAndLongLinesAreCut) {
    TempFolder t;
    platform::SystemTime st;
    st.wYear = 2024; st.wMonth = 1; st.wDay = 2; st.wHour = 3; st.wMinute = 4; st.wSecond = 5;
    platform::testclock::SetLocalTime(st);
    std::string first;
    {
        CLogWriter log(t.Str(), "streamio", "host");
        std::string chunk(1000, 'x');
        while (true) {
            log.Log(2, "%s", chunk.c_str());
            // Remembered after the first line has been written, and kept so that the loop goes on
            // measuring this file.
            if (first.empty()) first = log.CurrentFile();
            if (fs::file_size(first) > 1048576) break;
        }
        // File names carry the opening time to the second, so the clock must move for the next
        // file to get a name of its own.
        platform::testclock::AdvanceTick(2000);  // the next file starts two seconds later
        log.Log(2, "%s", std::string(20000, 'y').c_str());
        EXPECT_NE(first, log.CurrentFile());
        std::string second = Read(log.CurrentFile());
        // The 10240 bytes include the time stamp and the closing "\r\n", so the cut is made in the
        // text and the line end survives.
        EXPECT_EQ(10240u, second.size()) << "a line never exceeds 10240 bytes";
        EXPECT_EQ("\r\n", second.substr(second.size() - 2));
    }
    platform::testclock::ClearLocalTime();
    auto files = Files(t.path / "Log");
    ASSERT_EQ(2u, files.size());
    EXPECT_EQ(fs::path(first).filename(), files[0].filename()) << "the full file keeps its opening name";
    EXPECT_NE(std::string::npos, files[0].filename().string().find("2024-01-02 03-04-05----2024-01-02 03-04-05"));
}

// The size is counted and the file asked once a second: a second writer of the
// same file name filling it past 1 MB makes the first one leave it within a second.
TEST(LogWriter8, ASecondWriterOfTheSameFileIsSeenWithinASecond) {
    TempFolder t;
    platform::SystemTime st;
    st.wYear = 2024; st.wMonth = 1; st.wDay = 2; st.wHour = 3; st.wMinute = 4; st.wSecond = 5;
    platform::testclock::SetLocalTime(st);
    {
        // The same folder and names and a pinned clock give both writers the same file name.
        CLogWriter first(t.Str(), "streamio", "host");
        CLogWriter second(t.Str(), "streamio", "host");
        const std::string chunk(1000, 'x');
        first.Log(2, "%s", chunk.c_str());
        const std::string name = first.CurrentFile();
        // 1100 lines of at least 1000 bytes pass 1048576. The clock stands still meanwhile, so the
        // second writer stays in this file.
        for (int i = 0; i < 1100; ++i) second.Log(2, "%s", chunk.c_str());
        ASSERT_EQ(name, second.CurrentFile()) << "same second, same name";
        ASSERT_GT(fs::file_size(name), 1048576u);
        // The first writer has written a single line, so its own count is far below the limit; it
        // learns the real size by asking the file.
        platform::testclock::AdvanceTick(1000);
        first.Log(2, "first leaves the full file");
        EXPECT_NE(name, first.CurrentFile());
        EXPECT_NE(std::string::npos, Read(first.CurrentFile()).find("first leaves the full file"));
        // The switch comes before the write: the line must be in the new file and absent from the
        // full one.
        EXPECT_EQ(std::string::npos, Read(name).find("first leaves"));
    }
    platform::testclock::ClearLocalTime();
}

// A writer that opened a file already holding bytes asks it once a second as
// well: the other writer filling it is seen at the first line a second later.
TEST(LogWriter8, TheWriterThatOpenedASharedFileSeesItFilledWithinASecond) {
    TempFolder t;
    platform::SystemTime st;
    st.wYear = 2024; st.wMonth = 1; st.wDay = 2; st.wHour = 3; st.wMinute = 4; st.wSecond = 5;
    platform::testclock::SetLocalTime(st);
    {
        CLogWriter first(t.Str(), "streamio", "host");
        CLogWriter late(t.Str(), "streamio", "host");
        const std::string chunk(1000, 'x');
        first.Log(2, "%s", chunk.c_str());
        // The roles are reversed from the test above: this writer joins a file that already holds
        // a line, and the one that opened it fills it.
        late.Log(2, "late opens the same file");
        const std::string name = first.CurrentFile();
        ASSERT_EQ(name, late.CurrentFile());
        for (int i = 0; i < 1100; ++i) first.Log(2, "%s", chunk.c_str());
        ASSERT_GT(fs::file_size(name), 1048576u);
        platform::testclock::AdvanceTick(1000);
        late.Log(2, "late leaves the full file");
        EXPECT_NE(name, late.CurrentFile());
        EXPECT_NE(std::string::npos, Read(late.CurrentFile()).find("late leaves the full file"));
    }
    platform::testclock::ClearLocalTime();
}

TEST(LogWriter8, OldFilesAreDeletedWhileTheFolderHoldsTheLimit) {
    TempFolder t;
    fs::create_directories(t.path / "Log");
    std::string mb(1048576, 'o');
    for (int i = 0; i < 6; ++i) {
        auto p = t.path / "Log" / ("old" + std::to_string(i) + ".log");
        std::ofstream(p, std::ios::binary) << mb;
        // Ages are set by hand, because files made in quick succession could share a time: old0 is
        // 10 hours old, old5 is 5.
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(10 - i));
    }
    // 6 MB with a limit of 6: the oldest goes, then the folder is below it.
    t.Write("LOG.INI", "[LOG]\r\nSIZE=6\r\n");
    {
        CLogWriter log(t.Str(), "m", "p");
        log.Log(2, "new file");
    }
    auto files = Files(t.path / "Log");
    // Six old files less old0, plus the new one.
    ASSERT_EQ(6u, files.size());
    EXPECT_FALSE(fs::exists(t.path / "Log" / "old0.log"));
    EXPECT_TRUE(fs::exists(t.path / "Log" / "old1.log"));
}

TEST(DebugTrace8, LinesReachTheTrace) {
    // Lines left by earlier tests would otherwise satisfy the search.
    platform::DebugTraceClear();
    DebugTrace("netcommon %s %d", "trace", 42);
    EXPECT_TRUE(platform::DebugTraceContains(L"netcommon trace 42\n"));
    DebugTrace("%s", std::string(2000, 'z').c_str());
    auto lines = platform::DebugTraceLines();
    ASSERT_FALSE(lines.empty());
    // The 2000 characters are cut to 511.
    EXPECT_EQ(511u, lines.back().size());
}
