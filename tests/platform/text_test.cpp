/*
 * Checks printf-style formatting, number parsing, clamped substrings, trimming, comparison and
 * replacement. One table of format cases runs in the starting locale and again in a German one, so
 * a decimal comma cannot slip into the results unnoticed. The appending forms are held against
 * Format, and Format's number output against snprintf. Those snprintf comparisons read the current
 * locale too, which is why the German test puts the saved one back.
 */
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/Codec.h"
#include "platform/core/Text.h"

using namespace platform;

namespace {

// Run by both locale tests, so no expectation here may depend on the current locale. %s takes text
// of the format's own width and %S the other: in a wide format %s is wide and %S narrow, in a
// narrow format it is the reverse. The prefixes h, l and w fix the width whatever the format is.
void CheckFormatTable() {
    const wchar_t* wide = L"w\x4E2D";
    const char* narrow = "n";
    EXPECT_EQ(Format(L"%s|%S", wide, narrow), L"w\x4E2D|n");
    EXPECT_EQ(Format(L"%ls|%hs|%ws", wide, narrow, wide), L"w\x4E2D|n|w\x4E2D");
    EXPECT_EQ(Format(L"%5s|%-4s|%.1s", L"ab", L"c", L"xyz"), L"   ab|c   |x");
    EXPECT_EQ(Format(L"%c%C", L'\x4E2D', 'z'), L"\x4E2Dz");
    EXPECT_EQ(Format(L"%d %i %u %x %X %o", -5, 7, 4294967295u, 255, 255, 8), L"-5 7 4294967295 ff FF 10");
    EXPECT_EQ(Format(L"%I64d %I64u %lld", INT64_MIN, UINT64_MAX, 123456789012LL),
              L"-9223372036854775808 18446744073709551615 123456789012");
    EXPECT_EQ(Format(L"%04d-%02d-%02d   %02d:%02d:%02d   ", 2024, 1, 2, 3, 4, 5), L"2024-01-02   03:04:05   ");
    // 0.25 lies exactly between 0.2 and 0.3, and the tie goes to the even digit, 0.2.
    EXPECT_EQ(Format(L"%0.2f %.1f %g %e", 62.14159, 0.25, 1.5, 1234.5), L"62.14 0.2 1.5 1.234500e+03");
    // A star takes its number from the arguments, ahead of the value: 4 and 7 give a 7 in a field
    // of four, 2 and 3.14159 give two decimals.
    EXPECT_EQ(Format(L"%*d|%-*d|%.*f", 4, 7, 3, 8, 2, 3.14159), L"   7|8  |3.14");
    EXPECT_EQ(Format(L"%+d % d %#x", 3, 4, 255), L"+3  4 0xff");
    EXPECT_EQ(Format(L"100%% %s", static_cast<const wchar_t*>(nullptr)), L"100% (null)");
    // The value is cut to the named size: 70000 - 65536 is 4464, and 300 - 256 is 44.
    EXPECT_EQ(Format(L"%hd %hhu", 70000, 300), L"4464 44");
    EXPECT_EQ(Format(L"odd %"), L"odd %");
    EXPECT_EQ(Format("%s|%S|%.2f", "n", L"w", 2.5), "n|w|2.50");
    // Compared exactly, so the parser has to arrive at the same double as the compiler does for
    // the literal.
    EXPECT_EQ(ParseDouble(std::wstring(L"113.93428055555556")), 113.93428055555556);
    // Leading blanks are skipped and reading stops at the x, which leaves -2.5e1.
    EXPECT_EQ(ParseDouble(std::string(" -2.5e1x")), -25.0);
}

}  // namespace

TEST(Format, MfcSemanticsInTheCLocale) { CheckFormatTable(); }

TEST(Format, SameTextUnderAGermanLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied, because a later setlocale call may overwrite the string that the pointer refers to.
    std::string saved = old ? old : "C";
    // The name is spelt differently between systems. A failed call leaves the locale as it was, so
    // the skip has nothing to restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "de_DE locale not installed";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // Without a comma here the table would pass again without having tested anything new.
    EXPECT_STREQ(probe, "1,5") << "the locale is really in force";
    CheckFormatTable();
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(Parse, LikeTheCrtConversions) {
    // Reading stops at the first character that is not a digit, so "0x10" gives 0, and "- 5" gives
    // 0 because a blank follows the sign. Numbers too large for an int stop at its limits.
    struct Case {
        const wchar_t* text;
        int value;
    } cases[] = {
        {L"42", 42}, {L"  -17xyz", -17}, {L"+8", 8}, {L"", 0}, {L"abc", 0}, {L"\t\n 5", 5},
        {L"99999999999", INT32_MAX}, {L"-99999999999", INT32_MIN}, {L"- 5", 0}, {L"0x10", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(WToI(c.text), c.value) << static_cast<const void*>(c.text);
    EXPECT_EQ(WToI(nullptr), 0);
    EXPECT_EQ(AToI("12,5"), 12);
    // The magnitude of INT64_MIN is one more than INT64_MAX, so a parser that builds the positive
    // number first and then negates it would overflow.
    EXPECT_EQ(ParseInt64(std::wstring_view(L"-9223372036854775808")), INT64_MIN);
    EXPECT_DOUBLE_EQ(WToF(L"  3.75e2"), 375.0);
    EXPECT_EQ(WToF(L"x1"), 0.0);
}

TEST(Substrings, ClampedNeverThrow) {
    std::wstring s = L"abcdef";
    EXPECT_EQ(Left(s, 2), L"ab");
    EXPECT_EQ(Left(s, 99), L"abcdef");
    EXPECT_EQ(Left(s, -1), L"");
    EXPECT_EQ(Right(s, 2), L"ef");
    EXPECT_EQ(Right(s, 99), L"abcdef");
    EXPECT_EQ(Right(s, 0), L"");
    EXPECT_EQ(Mid(s, 2), L"cdef");
    // A negative start counts as 0 and takes nothing off the count, so two characters still come
    // back.
    EXPECT_EQ(Mid(s, -3, 2), L"ab");
    EXPECT_EQ(Mid(s, 4, 99), L"ef");
    EXPECT_EQ(Mid(s, 6), L"");
    // A start past the end gives empty text, where std::wstring::substr would throw.
    EXPECT_EQ(Mid(s, 100, 1), L"");
    EXPECT_EQ(Mid(std::string("xyz"), 1, 1), "y");
}

TEST(Strings, TrimCaseAndReplace) {
    EXPECT_EQ(Trim(std::wstring_view(L" \t a b \r\n")), L"a b");
    EXPECT_EQ(TrimLeft(std::string_view("  x ")), "x ");
    EXPECT_EQ(TrimRight(std::string_view("  x ")), "  x");
    // The second argument replaces the set of blanks with the characters to strip.
    EXPECT_EQ(Trim(std::wstring_view(L"--a-"), L"-"), L"a");
    EXPECT_EQ(CompareNoCase(std::wstring_view(L"Admin"), std::wstring_view(L"aDMIN")), 0);
    // The third letter decides, c before d. A plain comparison would stop at the first letter and
    // give the opposite sign, since 'a' is above 'A'.
    EXPECT_LT(CompareNoCase(std::string_view("abc"), std::string_view("ABD")), 0);
    EXPECT_GT(CompareNoCase(std::string_view("abcd"), std::string_view("ABC")), 0);
    EXPECT_FALSE(EqualsNoCase(std::wstring_view(L"\x00C4"), std::wstring_view(L"\x00E4"))) << "ASCII only";
    EXPECT_EQ(ToLowerAscii(std::wstring_view(L"LANGID=\x00C4")), L"langid=\x00C4");
    std::wstring r = L"a%1b%1";
    // Works in place and returns the number of replacements.
    EXPECT_EQ(ReplaceAll(r, L"%1", L"X"), 2);
    EXPECT_EQ(r, L"aXbX");
}

namespace {

// Makes the va_list that AppendFormatAscii takes, for narrow and wide formats alike. The result is
// held in ok because va_end must run before the return.
template <class CharT>
bool AppendPlain(std::string& out, const CharT* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = platform::AppendFormatAscii(out, format, args);
    va_end(args);
    return ok;
}

}  // namespace

// The short path gives what Format gives, and refuses (leaving the text as it
// was) whatever it does not handle itself.
TEST(Format, PlainAsciiAppendMatchesFormatOrRefuses) {
    std::string out = "head ";
    EXPECT_TRUE(AppendPlain(out, "%d|%u|%x|%X|%lld|%lu|%s|%c|%%", -7, 4000000000u, 0xbeefu, 0xbeefu, LLONG_MIN,
                            ULONG_MAX, "ab", 'e'));
    EXPECT_EQ(out, "head " + platform::Format("%d|%u|%x|%X|%lld|%lu|%s|%c|%%", -7, 4000000000u, 0xbeefu, 0xbeefu,
                                              LLONG_MIN, ULONG_MAX, "ab", 'e'));
    out.clear();
    EXPECT_TRUE(AppendPlain(out, "%I64d %S %C", LLONG_MAX, L"cd", L'f'));
    EXPECT_EQ(out, "9223372036854775807 cd f");
    out = "w";
    EXPECT_TRUE(AppendPlain(out, L"%s %S %s", L"wide", "narrow", static_cast<const wchar_t*>(nullptr)));
    EXPECT_EQ(out, "wwide narrow (null)");
    const std::string before = "kept";
    out = before;
    // The append has already run when this is called, as it is the argument. It must have returned
    // false with the text untouched; the text is then restored so that one failing case does not
    // spoil the next.
    auto refused = [&](bool ok) {
        bool unchanged = !ok && out == before;
        out = before;
        return unchanged;
    };
    // Each refused format has plain text ahead of the part that is refused, so an append that had
    // already written that text would show up here.
    EXPECT_TRUE(refused(AppendPlain(out, "x%5d", 1)));
    EXPECT_TRUE(refused(AppendPlain(out, "x%.1f", 1.0)));
    EXPECT_TRUE(refused(AppendPlain(out, "x%hd", 1)));
    EXPECT_TRUE(refused(AppendPlain(out, "x%s", "\xD6\xD0")));
    EXPECT_TRUE(refused(AppendPlain(out, L"x%s", L"\x4E2D")));
    EXPECT_TRUE(refused(AppendPlain(out, L"x\x4E2D")));
    EXPECT_TRUE(refused(AppendPlain(out, "a %d %", 1)));
    EXPECT_TRUE(refused(AppendPlain(out, "x%c", 0)));
}

// The fixed-point and plain integer forms print what the C library's printf
// prints, over values that round at every digit (halves, tiny and huge values,
// negative zero, infinities and NaN), in both the narrow and the wide format.
TEST(Format, FixedPointAndIntegersMatchPrintf) {
    const char* patterns[] = {"%f",   "%.2f", "%0.2f", "%lf",  "%.0f",  "%.10f", "%5.1f", "%-8.3f",
                              "%+f",  "%.1f", "%.3f",  "%.4f", "%.5f",  "%.7f",  "%.8f",  "%.9f"};
    // 0.125 is stored exactly and is a true tie at two decimals, giving 0.12. 2.675 is stored
    // slightly below its written value, so it gives 2.67 without being a tie.
    std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.005, 1.005, 2.675, 1e-7, 123456789.987654321,
                                  1e300, -1e-300, 22.512320, 113.912310, HUGE_VAL, -HUGE_VAL, std::nan("")};
    uint64_t state = 2026;
    for (int i = 0; i < 2000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Gives values from 0 to just under 2000 with six decimals.
        values.push_back(static_cast<double>(static_cast<int64_t>(state >> 20) % 2000000000) / 1e6);
        // Any bit pattern (subnormals, values around 2^63 / 10^n), speeds kept as
        // float tenths, and exact halves at each decimal.
        double any;
        std::memcpy(&any, &state, sizeof any);
        values.push_back(any);
        // A 53-bit whole number, which a double holds exactly, scaled by a power of two from -70
        // to 69.
        values.push_back(std::ldexp(static_cast<double>(state >> 11), static_cast<int>(state % 140) - 70));
        values.push_back(static_cast<float>((state >> 40) % 16384 / 10.0));
        // An odd number over a power of two from 2 to 4096 ends in the digit 5, so it is a tie one
        // decimal earlier: 3/4 is 0.75, a tie at one decimal.
        values.push_back(static_cast<double>((state >> 30) % 100000 * 2 + 1) / (2 << (state % 12)));
    }
    // Each edge goes in with its negative and its nearest neighbours on both sides, so a limit or
    // rounding that is off by the smallest step is caught.
    for (double edge : {9.2233720368547758e18, 9.223372036854775e17, 9.2233720368547758e15, 4.9e-324, 2.2e-308, 0.05,
                        0.15, 0.25, 0.35, 1e-10, 5e-10, 0.0000000005})
        values.insert(values.end(), {edge, -edge, std::nextafter(edge, 0.0), std::nextafter(edge, 1e300)});
    for (const char* p : patterns) {
        const std::wstring wide(p, p + std::strlen(p));
        for (double v : values) {
            // The longest result is about 321 characters: a sign, 309 digits, the point and ten
            // decimals.
            char want[512];
            std::snprintf(want, sizeof want, p, v);
            EXPECT_EQ(platform::Format(p, v), want) << p << " " << v;
            EXPECT_EQ(platform::WideToUtf8(platform::Format(wide.c_str(), v)), want) << p << " " << v;
        }
    }
    // AppendFixed appends what "%.<precision>f" prints (a negative precision: 6).
    for (int precision = -1; precision <= 10; ++precision) {
        for (double v : values) {
            char want[512] = "x";
            // Both buffers begin with x, so a call that replaced the text instead of adding to it
            // would fail.
            std::snprintf(want + 1, sizeof want - 1, "%.*f", precision < 0 ? 6 : precision, v);
            std::wstring out = L"x";
            platform::AppendFixed(out, v, precision);
            EXPECT_EQ(platform::WideToUtf8(out), want) << precision << " " << v;
        }
    }
    for (const char* p : {"%02d", "%5d", "%-5d", "%05d", "%-05d", "%08x", "%-4X", "%010o", "%0d"}) {
        const std::wstring wide(p, p + std::strlen(p));
        // INT_MIN has no positive counterpart in an int. The hex and octal forms read negative
        // values as unsigned, so -5 with %08x is fffffffb.
        for (int v : {0, 5, -5, 123456, -123456, INT_MIN}) {
            char want[64];
            std::snprintf(want, sizeof want, p, v);
            EXPECT_EQ(platform::Format(p, v), want) << p << " " << v;
            EXPECT_EQ(platform::WideToUtf8(platform::Format(wide.c_str(), v)), want) << p << " " << v;
        }
    }
    EXPECT_EQ(platform::Format(L"[%5s|%-4s|%1s]", L"ab", L"cd", L"ef"), L"[   ab|cd  |ef]");
    for (long long v : {0ll, -1ll, 42ll, LLONG_MIN, LLONG_MAX}) {
        char want[160];
        std::snprintf(want, sizeof want, "%lld|%llu|%llx|%llX|%llo", v, static_cast<unsigned long long>(v),
                      static_cast<unsigned long long>(v), static_cast<unsigned long long>(v),
                      static_cast<unsigned long long>(v));
        EXPECT_EQ(platform::Format(L"%I64d|%I64u|%I64x|%I64X|%I64o", v, v, v, v, v), platform::Utf8ToWide(want));
    }
}

// AppendFormat adds exactly what Format gives to the text already there, also when
// the pieces outgrow the room made for them and for the bare %s and %d forms.
TEST(Format, AppendFormatAddsWhatFormatGives) {
    const std::wstring longText(300, L'x');
    // Both functions of a row spell out the same format and arguments, because a variadic argument
    // list cannot be stored. Change them together.
    struct Case {
        std::wstring head;
        std::wstring (*expect)();
        void (*append)(std::wstring&);
    } cases[] = {
        {L"", [] { return Format(L"%s%d", L"CH", 1); }, [](std::wstring& o) { AppendFormat(o, L"%s%d", L"CH", 1); }},
        {L"ACC on, ", [] { return Format(L"%s:%d (km/h)", L"Speed", INT_MIN); },
         [](std::wstring& o) { AppendFormat(o, L"%s:%d (km/h)", L"Speed", INT_MIN); }},
        {L"a", [] { return Format(L"%s|%s|%S", static_cast<const wchar_t*>(nullptr), L"\x4E2D", "n"); },
         [](std::wstring& o) { AppendFormat(o, L"%s|%s|%S", static_cast<const wchar_t*>(nullptr), L"\x4E2D", "n"); }},
        {std::wstring(40, L'h'), [] { return Format(L"(%02d:%02d:%02d) %.1lf%%", 1, 57, 21, 2.25); },
         [](std::wstring& o) { AppendFormat(o, L"(%02d:%02d:%02d) %.1lf%%", 1, 57, 21, 2.25); }},
    };
    for (const Case& c : cases) {
        std::wstring out = c.head;
        c.append(out);
        EXPECT_EQ(out, c.head + c.expect());
    }
    std::wstring out = L"head:";
    // Five appends of 303 characters bring the text to 1520, so it has to grow while keeping what
    // it holds.
    for (int i = 0; i < 5; ++i) AppendFormat(out, L"%s-%d,", longText.c_str(), i);
    std::wstring want = L"head:";
    for (int i = 0; i < 5; ++i) want += longText + L"-" + std::to_wstring(i) + L",";
    EXPECT_EQ(out, want);
}
