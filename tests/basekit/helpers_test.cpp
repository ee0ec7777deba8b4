// The exact rules of the small helpers, as tables of cases.
#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basekit/foundation/core/AppPath.h"
#include "basekit/foundation/records/GpsPredicates.h"
#include "basekit/foundation/core/ListUtils.h"
#include "basekit/foundation/text/StringSTL.h"
#include "TempDir.h"
#include "basekit/foundation/text/TextConvert.h"
#include "basekit/foundation/core/TimeUtils.h"
#include "platform/core/Codec.h"
#include "platform/core/Debug.h"
#include "platform/core/Path.h"
#include "platform/core/Tick.h"

namespace {

// Calls small helpers with literal inputs and compares what comes back with values worked out by
// hand. Date builds the calendar inputs: it narrows each number to 16 bits without a range check
// and leaves weekday and milliseconds zero. The tests keep no shared state of their own, but the
// tick test takes over the platform's test clock and must reset it at the end. The folder tests
// write real files under a TempDir and read the running program's own paths, so they depend on how
// the test binary is named and placed.
SYSTEMTIME Date(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    SYSTEMTIME st{};
    st.wYear = static_cast<uint16_t>(y);
    st.wMonth = static_cast<uint16_t>(m);
    st.wDay = static_cast<uint16_t>(d);
    st.wHour = static_cast<uint16_t>(h);
    st.wMinute = static_cast<uint16_t>(mi);
    st.wSecond = static_cast<uint16_t>(s);
    return st;
}

// When now is below stored, the counter has wrapped and one more millisecond is needed. 0xE960 is
// 59,744 and 0xFFFFFF00 lies 256 below the wrap, so the true distance is 60,000, yet the helper
// counts 59,999 and says no. Without a wrap, 61,000 - 1,000 = 60,000 is enough.
TEST(Helpers, TickElapsedWithWrap) {
    struct Case {
        uint32_t stored, now, interval;
        bool expected;
    } cases[] = {
        {1000, 61000, 60000, true},
        {1000, 60999, 60000, false},
        {0xFFFFFF00u, 0x0000E960u, 60000, false},  // wrapped difference 60,000, minus one
        {0xFFFFFF00u, 0x0000E961u, 60000, true},
        {5, 5, 0, true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsTickElapsedAt(c.stored, c.now, c.interval), c.expected) << c.now;
    platform::testclock::SetScale(1e-9);
    platform::testclock::SetTick(0x0000E960u);
    uint32_t stored = 0xFFFFFF00u;
    // The pointer form must leave stored alone when it answers false. Had it moved stored to the
    // current tick here, only 1 ms would have passed at the next check, and that one could not be
    // true.
    EXPECT_FALSE(IsTickElapsed(&stored, 60000));
    platform::testclock::AdvanceTick(1);
    EXPECT_TRUE(IsTickElapsed(&stored, 60000));
    platform::testclock::Reset();
}

// Months carry into the year in both directions: November 2013 less 14 months is September 2012,
// and May 2013 plus 25 is June 2015. The day is carried over as it is, which is how 31 February
// can come out, while added days do roll over month and year.
TEST(Helpers, CalendarArithmetic) {
    struct Case {
        SYSTEMTIME in;
        int years, months, days;
        int y, m, d;
    } cases[] = {
        {Date(2013, 11, 15), 0, 3, 0, 2014, 2, 15},
        {Date(2013, 11, 15), 0, -14, 0, 2012, 9, 15},
        {Date(2013, 1, 31), 0, 1, 0, 2013, 2, 31},  // not normalised
        {Date(2013, 1, 15), 1, 0, 0, 2014, 1, 15},
        {Date(2013, 1, 15), 0, -1, 0, 2012, 12, 15},
        {Date(2013, 12, 30), 0, 0, 2, 2014, 1, 1},
        {Date(2013, 5, 15), 0, 25, 0, 2015, 6, 15},
    };
    for (const auto& c : cases) {
        SYSTEMTIME out{};
        AddSystemTimeDate(&out, &c.in, c.years, c.months, c.days);
        EXPECT_EQ(out.wYear, c.y);
        EXPECT_EQ(out.wMonth, c.m);
        EXPECT_EQ(out.wDay, c.d);
    }
    SYSTEMTIME a = Date(2024, 2, 28, 23, 59, 30), b{};
    // 2024 is a leap year, so the sum crosses two midnights: 31 seconds lead from 28 February
    // 23:59:30 to 29 February 00:00:01, and 86,400 more to 1 March 00:00:01.
    AddSystemTimeSeconds(&b, &a, 31 + 86400);
    EXPECT_EQ(b.wMonth, 3);
    EXPECT_EQ(b.wDay, 1);
    EXPECT_EQ(b.wSecond, 1);
    // The difference is the first argument minus the second, so swapping them turns the sign.
    EXPECT_EQ(DiffSystemTimeSeconds(&b, &a), 86431);
    EXPECT_EQ(DiffSystemTimeSeconds(&a, &b), -86431);
    SYSTEMTIME local = Date(2024, 3, 5, 6, 7, 8);
    // Compared by a round trip, so the test needs no fixed time value. Time64 counts whole
    // seconds, hence the zero milliseconds.
    SYSTEMTIME back = Time64ToSystemTime(SystemTimeToTime64(&local));
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wSecond, 8);
    EXPECT_EQ(back.wMilliseconds, 0);
    EXPECT_EQ(Time64ToSystemTime(-1).wYear, 0) << "all zero on failure";
}

// The year is stored as an offset from 2000, so 24 gives 2024. The seconds field reaches bit 31 of
// the word; reading it with a signed shift would make 34 negative, which the second row would
// show.
TEST(Helpers, PackedGpsTime) {
    // Year, month, day, hour, minute and second in 6, 4, 5, 5, 6 and 6 bits; the
    // second row sets each field's top bit, with a value of its own.
    struct Case {
        uint32_t packed;
        int year, month, day, hour, minute, second;
    } const cases[] = {
        {24u | (3u << 6) | (9u << 10) | (13u << 15) | (45u << 20) | (59u << 26), 2024, 3, 9, 13, 45, 59},
        {33u | (8u << 6) | (16u << 10) | (17u << 15) | (32u << 20) | (34u << 26), 2033, 8, 16, 17, 32, 34},
    };
    for (const Case& c : cases) {
        SYSTEMTIME st{};
        // These two fields have no bits in the packed word. They start non-zero to prove that
        // unpacking clears them instead of leaving what the caller had.
        st.wDayOfWeek = 5;
        st.wMilliseconds = 7;
        UnpackGpsTime(reinterpret_cast<const _tagGPSTime*>(&c.packed), &st);
        SYSTEMTIME value{};
        UnpackGpsTimeValue(c.packed, &value);
        // Both forms, by record pointer and by value, must give the same fields from the same
        // word.
        for (const SYSTEMTIME& t : {st, value}) {
            EXPECT_EQ(t.wYear, c.year) << std::hex << c.packed;
            EXPECT_EQ(t.wMonth, c.month);
            EXPECT_EQ(t.wDay, c.day);
            EXPECT_EQ(t.wHour, c.hour);
            EXPECT_EQ(t.wMinute, c.minute);
            EXPECT_EQ(t.wSecond, c.second);
            EXPECT_EQ(t.wDayOfWeek, 0);
            EXPECT_EQ(t.wMilliseconds, 0);
        }
    }
}

// The two splitters differ at the end of the text: the narrow one returns the empty piece after
// the last separator, the wide one drops it. Both keep an empty piece in the middle.
TEST(Helpers, ListSplitting) {
    std::vector<std::string> pieces;
    SplitString("a,,b,", ",", pieces);
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "", "b", ""}));
    std::vector<std::wstring> wpieces;
    SplitStringW(L"a,,b,", L",", wpieces);
    EXPECT_EQ(wpieces, (std::vector<std::wstring>{L"a", L"", L"b"}));
    std::vector<int> ints{99};
    // The text has four pieces but adds three numbers, so only one of the empty piece and the x
    // turns into 0. The 99 put in beforehand shows that the vector is not cleared.
    SplitToIntVector(L"12,,x,7", L",", ints);
    EXPECT_EQ(ints, (std::vector<int>{99, 12, 0, 7})) << "appends";
    std::set<int> set;
    // Spaces before a number are accepted, the repeated 3 merges, and the empty piece adds no 0 to
    // the set.
    SplitToIntSet(L"3, -2,3,,  5", L",", set);
    EXPECT_EQ(set, (std::set<int>{-2, 3, 5}));
    std::set<int> ansiSet;
    SplitToIntSet(std::string_view("1;2"), std::string_view(";"), ansiSet);
    EXPECT_EQ(ansiSet, (std::set<int>{1, 2}));
    char fixed[4] = {'a', 'b', 'c', 'd'};  // no NUL
    // After the field count come pairs of text and length. A length of -1 reads up to the NUL, so
    // the z behind it is lost; a positive length limits the read, which is what makes an array
    // without a NUL usable: xy + abc + lo.
    EXPECT_EQ(ConcatTextFields(3, "xy\0z", -1, fixed, 3, "long", 2), "xyabclo");
}

TEST(Helpers, UrlEncodingAndConversions) {
    // Escapes are made from the UTF-8 bytes with capital hex digits, so one character can give
    // several. A space becomes a plus sign, and * - . _ pass unchanged.
    EXPECT_EQ(UrlEncodeUtf8(L"a \x00E4/\t*-._"), L"a+%C3%A4%2F%09*-._");
    char buf[4];
    // The result is the length of the whole text, 10, not the 3 characters that fit. A caller must
    // not use it as the count of what is in the buffer.
    EXPECT_EQ(Utf8ToAnsiBuf("0123456789", buf, 4), 10);
    EXPECT_STREQ(buf, "012");
    char cut[4];
    // The limit applies to the converted text. One letter, one two-byte character and the NUL fill
    // the 4 bytes, whereas the same character takes 3 bytes in the UTF-8 input.
    Utf8ToAnsiBuf("a\xE4\xB8\xAD\xE4\xB8\xAD", cut, 4);  // a + two GBK characters of 2 bytes
    EXPECT_STREQ(cut, "a\xD6\xD0") << "never half a character";
    EXPECT_EQ(Utf8ToAnsiBuf(nullptr, buf, 4), 0);
    wchar_t wbuf[8];
    // Here the result counts the units written with the NUL: two characters and the NUL make 3.
    EXPECT_EQ(Utf8ToWideBuf("h\xC3\xA4", wbuf, 8), 3);
    EXPECT_STREQ(wbuf, L"h\x00E4");
    // Four characters into four places: three and the NUL, nothing after them.
    wchar_t four[6] = {L'#', L'#', L'#', L'#', L'#', L'#'};
    EXPECT_EQ(Utf8ToWideBuf("abcd", four, 4), 4);
    EXPECT_STREQ(four, L"abc");
    EXPECT_EQ(four[4], L'#');
    // A text that fits exactly returns 4, just like the longer one cut above, so the result alone
    // does not tell whether anything was lost.
    EXPECT_EQ(Utf8ToWideBuf("abc", four, 4), 4);
    EXPECT_STREQ(four, L"abc");
    char abuf[8];
    // The NUL is counted here too: 2 GBK bytes give 3, and the 3 UTF-8 bytes of the same character
    // give 4 below.
    EXPECT_EQ(WideToAnsi(L"\x4E2D", abuf, 8), 3);
    EXPECT_STREQ(abuf, "\xD6\xD0");
    EXPECT_EQ(WideToUtf8Buf(L"\x4E2D", abuf, 8), 4);
    EXPECT_EQ(AnsiToWide("\xD6\xD0"), L"\x4E2D");
    EXPECT_EQ(AnsiToWide(nullptr), L"");
    EXPECT_EQ(Utf8ToWide("abc", 2), L"ab");
    EXPECT_EQ(WideToAnsiStr(L"\x4E2Dx"), "\xD6\xD0x");
    EXPECT_EQ(WideToUtf8(L"\x00E4"), "\xC3\xA4");
    EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), "\xD6\xD0");
    EXPECT_EQ(Utf8ToWide("\xFF"), L"\xFFFD") << "replaced, never thrown";
}

// With no format given, trailing zeros are dropped but one decimal stays, so 2 prints as 2.0. A
// format given by the caller is used as it is.
TEST(Helpers, StringStlAndFormatDouble) {
    struct Case {
        double value;
        const char* format;
        const char* expected;
    } cases[] = {{2, nullptr, "2.0"}, {0.25, nullptr, "0.25"}, {1.5, nullptr, "1.5"},
                 {10, nullptr, "10.0"}, {0, nullptr, "0.0"}, {3.14159, "%.2f", "3.14"}};
    for (const auto& c : cases) EXPECT_STREQ(FormatDouble(c.value, c.format).GetString(), c.expected);
    CStringSTL s("1.500");
    s.TrimRight('0');
    EXPECT_STREQ(s.GetString(), "1.5");
    // A text made of nothing but the trimmed character is left whole, not emptied.
    CStringSTL zeros("000");
    zeros.TrimRight('0');
    EXPECT_STREQ(zeros.GetString(), "000");
    CStringSTL empty(static_cast<const char*>(nullptr));
    EXPECT_TRUE(empty.IsEmpty());
    // Null compares like an empty text. Against a longer text the result is the character's code,
    // so callers may rely on the sign but not on 1 or -1.
    EXPECT_EQ(empty.Compare(nullptr), 0);
    EXPECT_EQ(CStringSTL("b").Compare(nullptr), 'b');
    // Index 2 is the place of the NUL, one past the last character, and already throws.
    EXPECT_THROW(CStringSTL("ab").GetAt(2), std::out_of_range);
    EXPECT_EQ(CStringSTL("abc").Right(2).str(), "bc");
    EXPECT_EQ(CStringSTL("abc").Right(9).str(), "abc");
    EXPECT_EQ(CStringSTL("abc").Right(0).str(), "");
    CStringSTL list;
    // An empty item adds neither text nor separator, so the list goes a, a, then a,b. The closing
    // semicolon is added only because the list holds something by then.
    list.AppendItem("a", ",");
    list.AppendItem("", ",");
    list.AppendItem("b", ",");
    list.AppendIfNotEmpty(";");
    EXPECT_EQ(list.str(), "a,b;");
    EXPECT_EQ(list.Format(nullptr), -1);
    EXPECT_EQ(list.Format("%d-%s", 7, "x"), 3);
    EXPECT_STREQ(IntToStringSTL(42).GetString(), "42");
    EXPECT_STREQ(IntToStringSTL(42, "%04d").GetString(), "0042");
}

// Fields are set by byte offset, so this test also pins the record's layout: moving a field makes
// it fail. A record with its first coordinate set but latitude 0 still counts as having no
// position.
TEST(Helpers, GpsRecordPredicates) {
    uint8_t rec[72] = {};
    auto put = [&](size_t off, uint32_t v) { std::memcpy(rec + off, &v, 4); };
    auto gps = reinterpret_cast<const _tagGPSVehicleGps*>(rec);
    EXPECT_EQ(IsValidGpsRecord(gps), 0);
    put(16, 1);
    put(40, 113000000);
    EXPECT_EQ(IsValidGpsRecord(gps), 0) << "latitude 0";
    put(44, 22000000);
    EXPECT_EQ(IsValidGpsRecord(gps), 1);
    EXPECT_EQ(IsLastValidGpsRecord(gps), 0);
    // Bit 18 of the word at offset 20 marks a last valid position; the coordinates stay as they
    // were.
    put(20, 1u << 18);
    EXPECT_EQ(IsLastValidGpsRecord(gps), 1);
    EXPECT_EQ(IsValidGpsRecord(nullptr), 0);
}

TEST(AppFolder, AppPathIniRules) {
    TempDir dir;
    std::string lib = dir.file("A/Lib/");
    ASSERT_TRUE(platform::CreateFolderTree(lib));
    std::wstring wlib = platform::Utf8ToWide(lib), exe = L"/opt/host/bin/";
    EXPECT_EQ(ResolveApplicationFolder(wlib, exe), exe) << "no AppPath.INI";
    ASSERT_TRUE(platform::WriteWholeFile(lib + "AppPath.INI", "[APPPATH]\r\nSRC_TYPE=1\r\nAPPEND=..\\Client\\\r\n"));
    EXPECT_EQ(ResolveApplicationFolder(wlib, exe), platform::Utf8ToWide(dir.file("A/Client/")));
    // With no APPEND the library's folder itself is the answer; a remembered APPEND from the step
    // before would give A/Client/ again.
    ASSERT_TRUE(platform::WriteWholeFile(lib + "AppPath.INI", "[APPPATH]\r\nSRC_TYPE=1\r\n"));
    EXPECT_EQ(ResolveApplicationFolder(wlib, exe), wlib);
    ASSERT_TRUE(platform::WriteWholeFile(lib + "AppPath.INI", "[APPPATH]\r\nSRC_TYPE=0\r\nAPPEND=../x/\r\n"));
    EXPECT_EQ(ResolveApplicationFolder(wlib, exe), exe);
    ASSERT_TRUE(platform::WriteWholeFile(lib + "apppath.ini", "garbage\x01\x02"));
    EXPECT_EQ(ResolveApplicationFolder(wlib, exe), exe) << "malformed file gives the default";
}

TEST(AppFolder, NamesFoldersAndDirTree) {
    EXPECT_EQ(GetProcessName(), L"basekit_foundation_tests");
    // A null module stands for the basekit library, not for the test program. The flag 1 strips
    // the lib prefix and the ending.
    EXPECT_EQ(GetModuleName(nullptr, 1), L"basekit");
    EXPECT_EQ(GetModuleName(nullptr, 0), L"libbasekit.so");
    std::wstring folder = GetModuleFolder(nullptr);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'/');
    EXPECT_EQ(GetModuleFolderPath(), folder) << "no AppPath.INI beside the test build";
    TempDir dir;
    std::wstring path = platform::Utf8ToWide(dir.file("x\\y\\z"));
    // True means the folder was there before, so false covers both a tree just made and, as with
    // nofolder below, a path that gave none. Callers cannot read false as failure.
    EXPECT_FALSE(CreateDirTree(path)) << "created now";
    EXPECT_TRUE(platform::PathIsFolder(dir.file("x/y/z")));
    EXPECT_TRUE(CreateDirTree(path)) << "existed before";
    EXPECT_FALSE(CreateDirTree(L"nofolder"));
    EXPECT_FALSE(PathIsFile(path.c_str()));
    EXPECT_FALSE(PathIsFile(nullptr));
    // A trace line keeps 510 characters.
    for (size_t n : {size_t(510), size_t(511)}) {
        // Cleared on each pass, because exactly one line is expected. 510 characters pass whole
        // and 511 lose one.
        platform::DebugTraceClear();
        DebugTrace(L"%s", std::wstring(n, L't').c_str());
        const std::vector<std::wstring> lines = platform::DebugTraceLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], std::wstring(510, L't')) << n;
    }
    wchar_t appData[260];
    GetUserAppDataFolder(appData);
    EXPECT_NE(std::wstring(appData).find(L"/"), std::wstring::npos);
    // A buffer of the folder's length and its NUL takes it whole; one place less
    // cuts its last character; nothing is written past the buffer.
    const std::wstring whole = GetUserAppDataFolder();
    // For a folder of n characters this array has n + 2 places and the call is told n + 1, which
    // leaves the last place as a marker. The second array has n + 1 and the call is told n, so n -
    // 1 characters and the NUL fit.
    std::vector<wchar_t> exact(whole.size() + 2, L'#');
    GetUserAppDataFolder(exact.data(), whole.size() + 1);
    EXPECT_EQ(std::wstring(exact.data()), whole);
    EXPECT_EQ(exact[whole.size() + 1], L'#');
    std::vector<wchar_t> shorter(whole.size() + 1, L'#');
    GetUserAppDataFolder(shorter.data(), whole.size());
    EXPECT_EQ(std::wstring(shorter.data()), whole.substr(0, whole.size() - 1));
    EXPECT_EQ(shorter[whole.size()], L'#');
}

}  // namespace
