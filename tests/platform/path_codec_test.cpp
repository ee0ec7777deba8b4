/*
 * Checks path normalising, case-insensitive lookup, special folders, the conversions between ANSI,
 * UTF-8, UTF-16 and wide text, and the debug trace sink, against fixed expectations. The file test
 * works in a TempDir, and its later steps depend on files that earlier steps made. Environment
 * variables, the ANSI code page and the trace lines outlast a single call, so a test that changes
 * the page sets it back to GBK, and the trace test clears the sink first. The wide literals hold
 * whole code points, which takes a 32-bit wchar_t.
 */
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/core/Codec.h"
#include "platform/core/Debug.h"
#include "platform/core/Path.h"

using namespace platform;

TEST(Paths, SeparatorsAndNormalisation) {
    EXPECT_EQ(NormalizeSeparators("a\\b//c\\"), "a/b/c/");
    EXPECT_EQ(NormalizePath("/A/Lib\\..\\Client/"), "/A/Client/");
    // The three ".." steps remove b, then a, and the last one finds nothing left and stays at the
    // root.
    EXPECT_EQ(NormalizePath("/a/./b/../../.."), "/");
    EXPECT_EQ(JoinPath("/x\\", "\\Log\\y.log"), "/x/Log/y.log");
    EXPECT_EQ(FolderOf("/a/b\\c.ini"), "/a/b/");
    EXPECT_EQ(FileNameOf("C:\\x\\c.ini"), "c.ini");
    EXPECT_EQ(StemOf("/p/libbasekit.so"), "libbasekit");
    EXPECT_EQ(StemOf("/p/english"), "english");
}

TEST(Paths, FilesFoldersAndCaseInsensitiveLookup) {
    TempDir dir;
    ASSERT_TRUE(CreateFolderTree(dir.file("Lang\\Sub")));
    ASSERT_TRUE(WriteWholeFile(dir.file("Lang/Sub/English"), "x"));
    EXPECT_TRUE(PathIsFile(dir.file("Lang/Sub/English")));
    EXPECT_FALSE(PathIsFile(dir.file("Lang")));
    EXPECT_TRUE(PathIsFolder(dir.file("Lang")));
    EXPECT_EQ(ResolveCaseInsensitive(dir.file("lang\\SUB\\english")), dir.file("Lang/Sub/English"));
    // When some part of the path is not found, the path comes back as it was asked for: "lang" is
    // not corrected to "Lang" even though that folder exists.
    EXPECT_EQ(ResolveCaseInsensitive(dir.file("lang/none")), dir.file("lang/none"));
    // Starts as true so that the call has to write false itself when it finds the file.
    bool missing = true;
    EXPECT_EQ(ResolveCaseInsensitive(dir.file("Lang/Sub/ENGLISH"), &missing), dir.file("Lang/Sub/English"));
    EXPECT_FALSE(missing) << "only the last name differs";
    EXPECT_EQ(ResolveCaseInsensitive(dir.file("Lang/Sub/French"), &missing), dir.file("Lang/Sub/French"));
    EXPECT_TRUE(missing);
    EXPECT_EQ(ResolveCaseInsensitive(dir.file("lang/sub/none"), &missing), dir.file("lang/sub/none"));
    EXPECT_TRUE(missing);
    EXPECT_EQ(ResolveCaseInsensitive(dir.file("LANG/Sub"), &missing), dir.file("Lang/Sub"));
    EXPECT_FALSE(missing);
    EXPECT_EQ(FileSize(dir.file("Lang/Sub/English")), 1);
    EXPECT_EQ(FileSize(dir.file("missing")), -1);
    // With true as the last argument an existing target is a failure, so the same copy works once
    // and is refused the second time.
    EXPECT_TRUE(CopyFileTo(dir.file("Lang/Sub/English"), dir.file("copy"), true));
    EXPECT_FALSE(CopyFileTo(dir.file("Lang/Sub/English"), dir.file("copy"), true));
    EXPECT_TRUE(RenameFile(dir.file("copy"), dir.file("moved")));
    auto entries = ListFolder(dir.path());
    // The two entries are Lang and moved; what lies inside Lang is not listed.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(DeleteFileAt(dir.file("moved")));
    EXPECT_FALSE(DeleteFileAt(dir.file("moved")));
    std::string temp = CreateTempFile(dir.path(), "pre");
    EXPECT_TRUE(PathIsFile(temp));
    EXPECT_EQ(FileNameOf(temp).substr(0, 3), "pre");
}

TEST(Paths, ModuleProcessAndSpecialFolders) {
    // The address of a library function selects the module, so the answer is the shared library
    // and not the test program.
    std::string module = ModulePathOf(reinterpret_cast<const void*>(&NormalizePath));
    EXPECT_EQ(FileNameOf(module), "libplatformcore.so");
    EXPECT_EQ(ProcessName(), "platform_core_tests");
    EXPECT_EQ(ProcessPath()[0], '/');
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(AppDataFolder(), "/data/home/");
    // XDG_DATA_HOME wins while it is set, so it must go before the fallback built from HOME can
    // show.
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(AppDataFolder(), "/home/u/.local/share/");
    setenv("TMPDIR", "/scratch", 1);
    EXPECT_EQ(TempFolder(), "/scratch/");
    unsetenv("TMPDIR");
    EXPECT_EQ(TempFolder(), "/tmp/");
}

TEST(Codec, Utf8GbkAndUtf16BothWaysWithReplacement) {
    const std::wstring chinese = L"\x4E2D\x6587";
    EXPECT_EQ(WideToAnsi(chinese), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(AnsiToWide("\xD6\xD0\xCE\xC4"), chinese);
    EXPECT_EQ(Utf8ToAnsi("a\xE4\xB8\xAD"), "a\xD6\xD0");
    EXPECT_EQ(AnsiToUtf8("\xD6\xD0z"), "\xE4\xB8\xADz");
    EXPECT_EQ(WideToUtf8(L"\x00E4\x1F600"), "\xC3\xA4\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), L"\x1F600");
    // Bad input is replaced, never thrown.
    EXPECT_EQ(Utf8ToWide("a\xFF" "b\xC3"), L"a\xFFFD" L"b\xFFFD");
    // These bytes would spell U+D800; each of the three is replaced on its own.
    EXPECT_EQ(Utf8ToWide("\xED\xA0\x80"), L"\xFFFD\xFFFD\xFFFD") << "no surrogates from UTF-8";
    EXPECT_EQ(AnsiToWide("x\xFF"), L"x\xFFFD");
    // GBK has no code for U+1F600, so one '?' stands in for it. The literal is split because the b
    // would otherwise be read as another hex digit.
    EXPECT_EQ(WideToAnsi(L"a\x1F600" L"b"), "a?b");
    EXPECT_EQ(WideToUtf16(L"\x1F600"), u"\xD83D\xDE00");
    // The first two units are a pair and join into one character; the last is a low surrogate with
    // no partner, so it is replaced.
    EXPECT_EQ(Utf16ToWide(u"\xD83D\xDE00x\xDC00"), L"\x1F600x\xFFFD");
    EXPECT_TRUE(IsValidUtf8("\xE4\xB8\xAD"));
    // D6 opens a two-byte sequence in UTF-8, but D0 is not a continuation byte.
    EXPECT_FALSE(IsValidUtf8("\xD6\xD0\xCE\xC4"));
    SetAnsiCodePage("ISO-8859-1");
    EXPECT_EQ(WideToAnsi(L"\x00E4"), "\xE4");
    SetAnsiCodePage("GBK");
}

// The 8-bit texts the INI layer decodes straight to UTF-8 give the bytes of the
// road through wide text, bad bytes included, in more than one code page; and
// UTF-8 widened a block of plain bytes at a time reads as byte by byte.
TEST(Codec, StraightConversionsGiveWhatTheWideRoadGives) {
    // The fixed seed gives the same bytes on each run, so a failing page and round can be
    // repeated.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (const char* page : {"GBK", "SHIFT_JIS", "CP1252", "GB18030"}) {
        SetAnsiCodePage(page);
        for (int round = 0; round < 300; ++round) {
            std::string s;
            const size_t n = next() % 64;
            // Takes bits 16 to 23, because the lowest bits of such a generator repeat after a
            // short cycle.
            for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(next() >> 16));
            ASSERT_EQ(AnsiToUtf8(s), WideToUtf8(AnsiToWide(s))) << page << " round " << round;
        }
    }
    SetAnsiCodePage("GBK");
    // A block of eight plain bytes, then a sequence; a bad byte inside the first block.
    EXPECT_EQ(Utf8ToWide("abcdefgh\xE4\xB8\xADz"), L"abcdefgh\x4E2Dz");
    // The bad byte is the eighth, the last one of the first block.
    EXPECT_EQ(Utf8ToWide("abcdefg\xFFhijklmnop"), L"abcdefg\xFFFDhijklmnop");
}

TEST(Codec, WideAppendedAsUtf8KeepsWhatTheBufferHeld) {
    // Plain runs, a character of each UTF-8 length, a surrogate and a value past
    // U+10FFFF (both replaced), in every position of the piece.
    const std::wstring pieces[] = {L"", L"plain ASCII text", L"\x00E4 at the start", L"in \x4E2D the middle",
                                   L"at the end \x1F600", std::wstring(L"bad \xD800 and ") + wchar_t(0x110000),
                                   L"seven\x00E4", L"eight ch\x00E4", L"sixteen chars ok\x00E4 then more",
                                   std::wstring(L"negative ") + wchar_t(-1)};
    std::string line = "kept: ";
    std::string expected = line;
    for (const std::wstring& piece : pieces) {
        // The pieces go onto one growing line, so each comparison also covers the text appended
        // before.
        platform::AppendWideAsUtf8(line, piece);
        expected += WideToUtf8(piece);
        EXPECT_EQ(line, expected);
    }
    EXPECT_NE(expected.find("bad \xEF\xBF\xBD and \xEF\xBF\xBD"), std::string::npos);
    EXPECT_NE(expected.find("eight ch\xC3\xA4sixteen chars ok\xC3\xA4 then more"), std::string::npos);
    // Twelve bytes are the nine of "negative " and the three of U+FFFD.
    EXPECT_EQ(expected.substr(expected.size() - 12), "negative \xEF\xBF\xBD");
}

TEST(DebugTrace, SinkKeepsLinesTestsCanRead) {
    DebugTraceClear();
    // Text with directives in it is passed as an argument, so it must come out unchanged and never
    // be read as a format.
    const wchar_t* outside = L"%s%n";
    DebugTrace(L"CX::Run %s %d", outside, 5);
    auto lines = DebugTraceLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], L"CX::Run %s%n 5");
    EXPECT_TRUE(DebugTraceContains(L"CX::Run"));
}
