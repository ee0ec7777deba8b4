/*
 * Checks the small text functions against fixed inputs and exact results: joining, HTML fragments,
 * numbered placeholders, splitting into integers, colours, hex bytes and GUIDs. Many of them
 * append to or fill a caller's variable, so the tests give outputs a known value first and also
 * check what must stay unchanged. The cases do not depend on one another.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/TextHelpers.h"

namespace {

TEST(TextHelpers, JoiningRule) {
    struct Case {
        std::wstring text, item, sep, expected;
    } cases[] = {
        {L"A", L"B", L", ", L"A, B"},
        {L"", L"B", L", ", L"B"},
        {L"A", L"", L", ", L"A"},
        {L"A, ", L"B", L", ", L"A, B"},  // the separator is not doubled
        {L"A", L"B", L"", L"AB"},
    };
    for (const auto& c : cases) {
        std::wstring t = c.text;
        AddStringStatus(t, c.item, c.sep);
        EXPECT_EQ(t, c.expected);
    }
    std::wstring t = L"A";
    AddSeparator(t, L";");
    // A text that already ends in the separator is left alone, and so is an empty text.
    AddSeparator(t, L";");
    EXPECT_EQ(t, L"A;");
    std::wstring e;
    AddSeparator(e, L";");
    EXPECT_EQ(e, L"");
}

TEST(TextHelpers, HtmlFragments) {
    std::wstring html;
    FormatProStatus(html, L"Speed", L"60");
    FormatProStatus(html, L"Title");
    FormatProStatusEx(html, L"N", L"V");
    EXPECT_EQ(html,
              L"<span class =\"b\">Speed:</span>60<br/>"
              L"<span class =\"b\">Title</span><br/>"
              L"<span class =\"b\">N:</span>V&nbsp&nbsp&nbsp&nbsp&nbsp");
}

TEST(TextHelpers, PositionalNumbersAreLiteralSubstitution) {
    EXPECT_EQ(FormatStringInt(L"%1 vehicles", 12), L"12 vehicles");
    // Placeholders go by number and not by position, and may repeat: %1 is 3 both times and %2 is
    // -4.
    EXPECT_EQ(FormatStringInt2(L"%2 of %1, %1", 3, -4), L"-4 of 3, 3");
    // A translated text cannot reach arguments that were not passed.
    EXPECT_EQ(FormatStringInt(L"%2 %s %1!s! %n", 5), L"%2 %s 5!s! %n");
    EXPECT_EQ(FormatStringInt(nullptr, 1), L"");
}

TEST(TextHelpers, SplitStringToInt) {
    // The 7s reveal elements that were not written. With a count of 2 the third piece, 30, is
    // ignored.
    uint32_t v[4] = {7, 7, 7, 7};
    SplitStringToInt(L"10-20-30", L"-", v, 2);
    EXPECT_EQ(v[0], 10u);
    EXPECT_EQ(v[1], 20u);
    EXPECT_EQ(v[2], 7u);
    uint32_t t[3] = {};
    SplitStringToInt(L"08:30:15", L":", t, 3);
    EXPECT_EQ(t[0], 8u);
    EXPECT_EQ(t[1], 30u);
    EXPECT_EQ(t[2], 15u);
    uint32_t r[4] = {1, 1, 1, 1};
    // Each character of the separator string separates, and empty pieces are skipped. Only "5" and
    // "x" remain, so r[2] keeps its 1.
    SplitStringToInt(L"::5,,x:", L":,", r, 4);
    EXPECT_EQ(r[0], 5u);
    EXPECT_EQ(r[1], 0u) << "x reads as 0";
    EXPECT_EQ(r[2], 1u) << "left unchanged";
    std::wstring longText(1023, L'1');
    longText += L"-9";
    uint32_t l[2] = {5, 5};
    SplitStringToInt(longText.c_str(), L"-", l, 2);
    EXPECT_EQ(l[1], 5u) << "text past 1023 characters is ignored";
}

TEST(TextHelpers, ColoursHexAndGuid) {
    // The text is in red, green, blue order but the result holds red in its lowest byte: FF0000
    // becomes 255 and 0000ff becomes 0xFF0000. Seven digits give 0.
    EXPECT_EQ(FormatColorString2Int(L"FF0000"), 255);
    EXPECT_EQ(FormatColorString2Int(L"00FF00"), 65280);
    EXPECT_EQ(FormatColorString2Int(L"0000ff"), 0xFF0000);
    EXPECT_EQ(FormatColorString2Int(L"FF00001"), 0);

    // A null pointer asks the function to allocate. The size passed in is then ignored and
    // replaced by the byte count, and the caller frees the block with BASEKIT_Release.
    unsigned char* data = nullptr;
    int size = -5;
    ASSERT_EQ(HexString2CharArr(L"0A 1b\tff\r\n", &data, size), 1);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(data[0], 0x0A);
    EXPECT_EQ(data[1], 0x1B);
    EXPECT_EQ(data[2], 0xFF);
    EXPECT_EQ(data[3], 0);
    BASEKIT_Release(data);
    unsigned char mine[2] = {9, 9};
    unsigned char* p = mine;
    // With a caller's buffer the size is its capacity: three bytes do not fit in two, so the call
    // returns 0 and changes nothing.
    int two = 2;
    EXPECT_EQ(HexString2CharArr(L"0A1BFF", &p, two), 0);
    EXPECT_EQ(two, 2);
    EXPECT_EQ(mine[0], 9);
    int big = 8;
    EXPECT_EQ(HexString2CharArr(L"0AzzF", &p, big), 1);
    // Of five characters, 0A and zz form pairs; the single F at the end is dropped.
    EXPECT_EQ(big, 2);
    EXPECT_EQ(mine[0], 0x0A);
    EXPECT_EQ(mine[1], 0) << "a pair that is not hex";
    unsigned char* none = nullptr;
    int keep = 4;
    // Blank input succeeds without allocating and leaves both outputs as they were.
    EXPECT_EQ(HexString2CharArr(L" ", &none, keep), 1);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(keep, 4);

    GUID null{};
    EXPECT_EQ(ConvertGUID2Str(null), L"00000000-0000-0000-0000-000000000000");
    // The first two of the eight trailing bytes form the fourth group and the other six the fifth.
    GUID g{0x1234ABCD, 0x0102, 0xFEDC, {0, 1, 2, 3, 0xA4, 0xB5, 0xC6, 0xD7}};
    EXPECT_EQ(ConvertGUID2Str(g), L"1234ABCD-0102-FEDC-0001-0203A4B5C6D7");
}

}  // namespace
