// The command texts byte for byte, the JSON helpers and the shared helpers,
// as tables; hostile input to the reader and the getters.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "tests/termdesk_frame/BodyLanguage.h"
#include "termdesk/frame/CommandHelpers.h"
#include "termdesk/frame/JsonText.h"

namespace {
// For texts that must parse. The failure message shows the text, and EXPECT is used because the
// function returns a value.
Json::Value Parsed(const char* text) {
    Json::Value v;
    EXPECT_TRUE(JsonParse(text, &v)) << text;
    return v;
}
}  // namespace

TEST(JsonWrite, ByteExactTexts) {
    // The members are set in one order and written in another: the output is sorted by key, so
    // Command comes first although it was set last.
    Json::Value head;
    JsonSetString(head, "Session", "a");
    JsonSetString(head, "DevIDNO", "b");
    JsonSetInt(head, "Command", 33536);
    Json::Value gbk;
    JsonSetString(gbk, "T", "\xC4\xE3\t\"\\\x01");
    // Upper case sorts before lower case, hence B, a, b. The empty array stays [], and 4294967295
    // keeps its unsigned value where a signed 32-bit number would show -1.
    Json::Value nested;
    nested["b"]["z"] = -5;
    nested["b"]["a"] = Json::Value(Json::arrayValue);
    nested["B"] = true;
    nested["a"].append(Json::Value());
    nested["a"].append(4294967295u);
    Json::Value ctl;
    // Covers the edges of the escaping: 1F is the last control byte and is written with upper-case
    // hex digits, while 7F and FF pass through untouched.
    JsonSetString(ctl, "c", std::string("\x1f\b\f\n\r\x7f\xff").c_str());
    struct Case {
        const Json::Value* value;
        // Null and an empty callback both mean no wrapper. With a name the line feed comes after
        // the closing parenthesis.
        const char* callback;
        std::string text;
    } cases[] = {
        {&head, nullptr, "{\"Command\":33536,\"DevIDNO\":\"b\",\"Session\":\"a\"}\n"},
        {&head, "cb", "cb({\"Command\":33536,\"DevIDNO\":\"b\",\"Session\":\"a\"})\n"},
        {&gbk, "", "{\"T\":\"\xC4\xE3\\t\\\"\\\\\\u0001\"}\n"},
        {&nested, nullptr, "{\"B\":true,\"a\":[null,4294967295],\"b\":{\"a\":[],\"z\":-5}}\n"},
        {&ctl, nullptr, "{\"c\":\"\\u001F\\b\\f\\n\\r\x7f\xff\"}\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonWrite(*c.value, c.callback), c.text);
    EXPECT_EQ(JsonWrite(Json::Value()), "null\n");
    // A string with a zero byte keeps its length.
    Json::Value zero(std::string("a\0b", 3));
    EXPECT_EQ(JsonWrite(zero), "\"a\\u0000b\"\n");
}

TEST(JsonWrite, DeepValueDoesNotRecurse) {
    Json::Value root;
    Json::Value* at = &root;
    // Indexing a null value with 0 turns it into an array holding one null, and the pointer then
    // moves to that null. The result is 200000 arrays inside each other, more than a writer with
    // one call per level could be expected to stand.
    for (int i = 0; i < 200000; ++i) at = &(*at)[0];
    std::string text = JsonWrite(root);
    // 200000 opening and as many closing brackets, four letters of null and the line feed: 400005
    // bytes. The ten bytes from 199997 on are the last three openings, null and the first three
    // closings.
    EXPECT_EQ(text.size(), 200000u * 2 + 5);
    EXPECT_EQ(text.substr(199997, 10), "[[[null]]]");
    // Free the chain iteratively too.
    while (root.isArray() && root.size()) {
        // Each pass takes the child out, makes it the new root and drops the emptied shell, so no
        // destructor has to go down 200000 levels.
        Json::Value inner;
        inner.swap(root[0]);
        root.swap(inner);
    }
}

TEST(JsonHelpers, ConversionsAndGetters) {
    // Strings follow the C prefixes, so 0x10 is 16 and 010 is 8, and reading stops at the first
    // odd character. Fractions are cut toward zero, and a number too large is held at 2147483647.
    // What cannot be read as a number gives 0.
    struct IntCase {
        const char* json;
        int value;
    } ints[] = {{"\"0x10\"", 16}, {"\"010\"", 8}, {"\"12abc\"", 12}, {"\"abc\"", 0}, {"3.9", 3},
                {"-3.9", -3},     {"true", 1},    {"null", 0},       {"[1]", 0},      {"1e300", 2147483647}};
    for (const auto& c : ints) EXPECT_EQ(JsonToInt(Parsed(c.json)), c.value) << c.json;
    EXPECT_EQ(JsonToString(Parsed("2.5")), "2.500000");
    EXPECT_EQ(JsonToString(Parsed("4294967295")), "4294967295");
    EXPECT_EQ(JsonToString(Parsed("-1")), "-1");
    EXPECT_EQ(JsonToString(Parsed("{}")), "");

    // A missing key, a null value, an array and a plain string all fail, and the 99 shows that a
    // failed read leaves the caller's variable alone.
    int out = 99;
    EXPECT_FALSE(JsonGetInt(Parsed("{}"), "result", &out));
    EXPECT_FALSE(JsonGetInt(Json::Value(), "result", &out));
    EXPECT_FALSE(JsonGetInt(Parsed("[1,2]"), "result", &out));
    EXPECT_FALSE(JsonGetInt(Parsed("\"x\""), "result", &out));
    EXPECT_EQ(out, 99);
    EXPECT_TRUE(JsonGetInt(Parsed("{\"result\":\"7\"}"), "result", &out));
    EXPECT_EQ(out, 7);
    Json::Value obj;
    // An array counts as an object for this getter, a number does not.
    EXPECT_FALSE(JsonGetObject(Parsed("{\"list\":5}"), "list", &obj));
    EXPECT_TRUE(JsonGetObject(Parsed("{\"list\":[5]}"), "list", &obj));
    EXPECT_EQ(obj.size(), 1u);

    char buffer[8];
    // Filled with x so that each byte the getter writes, or leaves, can be seen. With size 5 it
    // copies at most four characters; a shorter text is followed by zeros up to that point. The
    // caller has to put the closing zero at size - 1.
    std::memset(buffer, 'x', sizeof(buffer));
    buffer[7] = 0;
    EXPECT_TRUE(JsonGetString(Parsed("{\"t\":\"abcdefghij\"}"), "t", buffer, 5));
    EXPECT_EQ(std::string(buffer, 5), "abcdx");  // the byte at size - 1 is the caller's
    EXPECT_TRUE(JsonGetString(Parsed("{\"t\":\"ab\"}"), "t", buffer, 5));
    EXPECT_EQ(std::string(buffer, 5), std::string("ab\0\0x", 5));
    EXPECT_EQ(JsonGetCString(Parsed("{\"t\":\"\xC4\xE3\"}"), "t"), L"你");
    EXPECT_FALSE(JsonGetCString(Parsed("{\"t\":\"\xFF\xFF\"}"), "t").empty());  // invalid GBK: replaced
    // Long texts are cut: of 400 characters 258 arrive.
    EXPECT_EQ(JsonGetCString(Parsed(("{\"t\":\"" + std::string(400, 'a') + "\"}").c_str()), "t").size(), 258u);

    Json::Value rows;
    // Setting the same key again adds to a list instead of replacing: the first call already makes
    // an array of one.
    JsonSetValue(rows, "Rows", Json::Value(1));
    JsonSetValue(rows, "Rows", Json::Value(2));
    EXPECT_EQ(JsonWrite(rows), "{\"Rows\":[1,2]}\n");
    Json::Value scalar(5);
    JsonSetInt(scalar, "a", 1);  // not an object: left alone, nothing thrown
    JsonSetValue(rows["Rows"], "x", Json::Value(1));
    EXPECT_EQ(scalar.asInt(), 5);
}

TEST(JsonHelpers, ParseAcceptsCommentsAndRefusesBadText) {
    Json::Value v;
    EXPECT_FALSE(JsonParse(nullptr, &v));
    EXPECT_FALSE(JsonParse("", &v));
    EXPECT_FALSE(JsonParse("[1,2", &v));
    EXPECT_FALSE(JsonParse("not json", &v));
    // The text null is valid and gives a null value, so the return value, not the parsed value,
    // has to be used to detect a failure.
    EXPECT_TRUE(JsonParse("null", &v));
    EXPECT_TRUE(v.isNull());
    EXPECT_TRUE(JsonParse("// note\n{\"a\":1 /* x */}", &v));
    EXPECT_EQ(v["a"].asInt(), 1);
    std::string deep(100000, '[');
    EXPECT_FALSE(JsonParse(deep.c_str(), &v));  // the reader's nesting limit: refused, not thrown
}

TEST(CommandHelpers, TimeTexts) {
    SYSTEMTIME t{};
    t.wYear = 2013, t.wMonth = 7, t.wDay = 31, t.wHour = 8, t.wMinute = 5, t.wSecond = 9;
    // Two digits per part and no separators; the year keeps its last two, so 2013 gives 13.
    EXPECT_EQ(SystemTimeToBcdText(t), "130731080509");
    SYSTEMTIME y{};
    y.wYear = 999, y.wMonth = 1, y.wDay = 2;
    // The year is padded with a blank, not a zero, while the other parts get zeros.
    EXPECT_EQ(SystemTimeToText(y), " 999-01-02 00:00:00");
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"2013-07-31 08:05:09", true}, {"2013-07-31 08:05:09.123", true}, {"2013/07/31 08:05:09", false},
                 {"2013-07-31", false},         {"2013-13-31 08:05:09", false},     {"2013-07-31 24:00:00", false},
                 {"2013-07-00 08:05:09", false}, {"2013-07-31 08:05:0", false}, {nullptr, false}};
    for (const auto& c : cases) {
        SYSTEMTIME out{};
        // Values the parser must not touch, whether it takes the text or not. Even a text ending
        // in .123 is accepted without the fraction reaching wMilliseconds. After a refused text
        // the year must still be 0.
        out.wDayOfWeek = 3;
        out.wMilliseconds = 7;
        EXPECT_EQ(TextToSystemTime(c.text, &out), c.ok) << (c.text ? c.text : "null");
        EXPECT_EQ(out.wDayOfWeek, 3);
        EXPECT_EQ(out.wMilliseconds, 7);
        if (c.ok) EXPECT_EQ(SystemTimeToBcdText(out), "130731080509");
        else EXPECT_EQ(out.wYear, 0);
    }
    // An unset time compares as earlier than any real one and equal to itself. The second is the
    // one difference between t and later, so all the parts above it have to tie first.
    SYSTEMTIME unset{}, later = t;
    later.wSecond = 10;
    EXPECT_EQ(CompareSystemTime(&unset, &unset), 0);
    EXPECT_EQ(CompareSystemTime(&unset, &t), -1);
    EXPECT_EQ(CompareSystemTime(&t, &unset), 1);
    EXPECT_EQ(CompareSystemTime(&t, &later), -1);
    EXPECT_EQ(CompareSystemTime(&later, &t), 1);
    EXPECT_EQ(CompareSystemTime(&t, &t), 0);
}

TEST(CommandHelpers, GbkAndUrlEncoding) {
    // A '%' or '+' switches the encoding on for the whole text. Without one, blanks and GBK bytes
    // stay raw, as in the next line; with one, the GBK bytes are escaped as well (%C4%E3).
    EXPECT_EQ(UrlEncodeIfNeeded(L"100%"), "100%25");
    EXPECT_EQ(UrlEncodeIfNeeded(L"你好 a"), "\xC4\xE3\xBA\xC3 a");
    EXPECT_EQ(UrlEncodeIfNeeded(L"a+你"), "a%2B%C4%E3");
    EXPECT_EQ(UrlEncodeIfNeeded(nullptr), "");
    // Form-style encoding: a blank becomes '+', the characters *-._ stay, and '~' is escaped.
    EXPECT_EQ(UrlEncodeBytes("a b*-._~"), "a+b*-._%7E");
    // Exactly enough for two characters of two bytes each and the closing zero. The return value
    // counts that zero, so 5 is success, and 0 stands for every failure.
    char buf[5];
    EXPECT_EQ(WideToGbk(L"你好", buf, 5), 5);
    EXPECT_EQ(std::string(buf), "\xC4\xE3\xBA\xC3");
    EXPECT_EQ(WideToGbk(L"你好a", buf, 5), 0);      // does not fit with its NUL
    EXPECT_EQ(WideToGbk(L"\U0001F600", buf, 5), 0);  // GBK lacks it
    EXPECT_EQ(WideToGbk(nullptr, buf, 5), 0);
    // The limit counts characters, not bytes: 1 keeps the first one whole, with both its bytes.
    EXPECT_EQ(WideToGbkString(L"你好", 1), "\xC4\xE3");
}

TEST(CommandHelpers, MarkerPointsPairTheShorterList) {
    MarkPoints mark;
    // Three latitudes meet two longitudes, so the third latitude, 24, is dropped.
    EXPECT_EQ(ParseMarkerPoints("22.5,-23.25,24", "113.1,114.2", &mark, false, 0), 2);
    ASSERT_EQ(mark.points.size(), 2u);
    EXPECT_EQ(mark.points[1], (std::pair<std::wstring, std::wstring>(L"-23.25", L"114.2")));
    // Appended to what the record holds; the count is this call's.
    EXPECT_EQ(ParseMarkerPoints("1,", "2,", &mark, false, 0), 2);
    // Two points were there and two are added. The comma at the end of "1," opens a second, empty
    // piece, and that counts as a point too.
    EXPECT_EQ(mark.points.size(), 4u);
    EXPECT_EQ(mark.points[3], (std::pair<std::wstring, std::wstring>(L"", L"")));
    EXPECT_EQ(ParseMarkerPoints(nullptr, "1", &mark, false, 0), 0);
    // Converted from a map system of its own (type 3) to plain GPS: moved, written with six decimals.
    MarkPoints converted;
    ASSERT_EQ(ParseMarkerPoints("39.9", "116.4", &converted, true, 3), 1);
    const double lat = std::wcstod(converted.points[0].first.c_str(), nullptr);
    const double lng = std::wcstod(converted.points[0].second.c_str(), nullptr);
    EXPECT_EQ(converted.points[0].first.size(), 9u);  // "39.89xxxx"
    EXPECT_NEAR(lat, 39.9, 0.02);
    EXPECT_NEAR(lng, 116.4, 0.02);
    // The tolerance above would also accept numbers that were not moved at all; this line makes
    // sure that a conversion took place.
    EXPECT_FALSE(lat == 39.9 && lng == 116.4);
    // Type 1 is plain GPS already: the numbers stay, formatted.
    MarkPoints plain;
    // With conversion asked for, the numbers are written anew with six decimals. Without it, the
    // texts above are kept as given, such as -23.25.
    ParseMarkerPoints("-22.5", "113", &plain, true, 1);
    EXPECT_EQ(plain.points[0], (std::pair<std::wstring, std::wstring>(L"-22.500000", L"113.000000")));
}

TEST(CommandHelpers, RoutePointsAndNames) {
    // Degrees become whole millionths without a sign, so -22.5 gives 22500000. The rest is cut,
    // not rounded: 1.0000009 gives 1000000, and abc gives 0.
    CoordinatePairs pairs = {{L"-22.5", L"113.25"}, {L"1.0000009", L"abc"}};
    RoutePointList list;
    // A stale count, to show that it is set anew and not added to.
    list.count = 9;
    BuildRoutePoints(&pairs, &list);
    ASSERT_EQ(list.count, 2);
    ASSERT_EQ(list.points.size(), 2u);
    EXPECT_EQ(list.points[0].latitude, 22500000u);
    EXPECT_EQ(list.points[0].longitude, 113250000u);
    // Point and segment ids both count from 1.
    EXPECT_EQ(list.points[1].pointId, 2u);
    EXPECT_EQ(list.points[1].segmentId, 2u);
    EXPECT_EQ(list.points[1].latitude, 1000000u);
    EXPECT_EQ(list.points[1].longitude, 0u);
    EXPECT_EQ(list.points[1].width, 100);
    EXPECT_EQ(list.points[1].tooLongSeconds, 1200);
    EXPECT_EQ(list.points[1].overspeedSeconds, 20);
    // Without pairs the list is left as it was, not emptied.
    BuildRoutePoints(nullptr, &list);
    EXPECT_EQ(list.count, 2);
    // This table starts at -1, whereas the area kinds have no name for -1.
    EXPECT_EQ(FenceTypeName(-1), L"所有围栏(=一般围栏)");
    EXPECT_EQ(FenceTypeName(4), L"绿色围栏") << "the last";
    EXPECT_EQ(FenceTypeName(5), L"");
    EXPECT_EQ(AreaKindName(6), L"禁区");
    EXPECT_EQ(AreaKindName(-1), L"");
    EXPECT_EQ(UnloadKindName(3), L"保留");
    EXPECT_EQ(UnloadKindName(4), L"");
}

TEST(CommandHelpers, SplitTextToIntsReadsPiecesTheWtoiWay) {
    struct Case {
        const wchar_t* text;
        wchar_t delim;
        std::vector<int> ints;
    } cases[] = {
        {L"3,1,2", L',', {3, 1, 2}},
        {L",,7,,", L',', {7}},
        {L" 12x; -4;abc", L';', {12, -4, 0}},
        {L"99999999999,-99999999999", L',', {2147483647, -2147483647 - 1}},
        {L"", L',', {}},
        {L"5", L',', {5}},
    };
    for (const Case& c : cases) {
        // The 42 stands for earlier content that must stay in front. Empty pieces are skipped, but
        // a piece with no digits still gives a 0, and numbers beyond 32 bits are held at the
        // nearest limit.
        std::vector<int> out = {42};
        SplitTextToInts(c.text, c.delim, &out);
        std::vector<int> want = {42};
        want.insert(want.end(), c.ints.begin(), c.ints.end());
        EXPECT_EQ(out, want) << "appended after what was there: " << std::string(c.text, c.text + wcslen(c.text));
    }
    // A null text returns before the output is used, so that may be null as well.
    SplitTextToInts(nullptr, L',', nullptr);
}

TEST(CommandHelpers, AreaAttrToTextRegionalBranches) {
    // The fields share one word: the area kind takes bits 9 to 11 and the unload kind bits 12 and
    // 13, and bit 12 doubles as the ban. So ban | dump reads as area kind 3 with unload kind 1
    // when only the third switch is on, but as a ban with unload kind 0 when the second is on too.
    const int ban = 1 << 12, unload2 = 2 << 12, dump = 3 << 9;
    struct Case {
        int attr;
        AreaRegionFlags flags;
        std::wstring text;
    } cases[] = {
        // Without a regional switch the word names nothing but its bits 0-7.
        {0, {}, L""},
        {ban | dump, {}, L""},
        {ban, {true, true, true}, L"一般围栏,超速管制开启"},
        // The driving speed and time belong to item 168 alone, ban or no ban.
        {0, {false, true, false}, L"行车速度=60,行车时间=10"},
        {ban, {false, true, false}, L"禁运(山区公路禁行),行车速度=60,行车时间=10"},
        {ban | dump, {false, false, true}, L"区域类型:消纳场,卸载类型:该区域禁止卸载"},
        // The area kind's top bit (11) alone, and the unload kind's (13) alone.
        {4 << 9, {false, false, true}, L"区域类型:限速圈,卸载类型:无定义"},
        {unload2, {false, false, true}, L"区域类型:无定义,卸载类型:该区域允许倾倒"},
        // With both switches bit 12 is the transport ban, never an unload type.
        {ban | dump, {false, true, true},
         L"禁运(山区公路禁行),行车速度=60,行车时间=10,区域类型:消纳场,卸载类型:无定义"},
        {ban | unload2, {false, true, true},
         L"禁运(山区公路禁行),行车速度=60,行车时间=10,区域类型:无定义,卸载类型:该区域允许倾倒"},
    };
    for (const Case& c : cases) EXPECT_EQ(AreaAttrToText(c.attr, -1, L"60", L"10", c.flags), c.text) << c.attr;
    // With the first switch on, a fence type from 0 up names the fence; the -1 in the table above
    // gave the general one.
    EXPECT_EQ(AreaAttrToText(0, 3, L"", L"", AreaRegionFlags{true, false, false}), L"三级围栏");
    // Bits 0 and 7, the first and the last with a name.
    bodytest::BodyLanguage language;
    // 0x81 sets bits 0 and 7. Their names come from the language table, joined by a comma.
    EXPECT_EQ(AreaAttrToText(0x81, -1, L"", L"", AreaRegionFlags{}), L"T12401,T12616");
    EXPECT_EQ(AreaAttrToText(0x100, -1, L"", L"", AreaRegionFlags{}), L"") << "bit 8 has no name";
}

TEST(JsonWriteForLog, SecretsNeverReachTheText) {
    Json::Value v;
    JsonSetString(v, "ADD", "host");
    JsonSetString(v, "DIPWD", "Secret-Pw1");
    JsonSetString(v, "AUT", "Auth-Code9");
    // The second password sits in an object inside an array, so blanking the top level alone would
    // not be enough.
    Json::Value item;
    JsonSetString(item, "DIPWD", "Nested-Pw2");
    JsonSetValue(v, "Item", item);
    // This secret has no key of its own: it is the fifth piece of a text that starts with
    // $$upgrade. The piece is emptied and its ';' kept, so the others keep their places.
    JsonSetString(v, "TextInfo", "$$upgrade;10.0.0.1;21;ftpuser;Ftp-Pw3;/fw/a.bin;");
    const std::string text = JsonWriteForLog(v);
    for (const char* secret : {"Secret-Pw1", "Auth-Code9", "Nested-Pw2", "Ftp-Pw3"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
    // Keys stay with empty values, and the log text ends without the line feed that JsonWrite
    // adds.
    EXPECT_EQ(text,
              "{\"ADD\":\"host\",\"AUT\":\"\",\"DIPWD\":\"\",\"Item\":[{\"DIPWD\":\"\"}],"
              "\"TextInfo\":\"$$upgrade;10.0.0.1;21;ftpuser;;/fw/a.bin;\"}");
    Json::Value plain;
    // It has a fifth piece as well but not the leading word, so nothing is taken out.
    JsonSetString(plain, "TextInfo", "hello;a;b;c;d;e");
    EXPECT_EQ(JsonWriteForLog(plain), "{\"TextInfo\":\"hello;a;b;c;d;e\"}") << "other texts stay";
    EXPECT_EQ(JsonWriteForLog(Json::Value()), "null");
}
