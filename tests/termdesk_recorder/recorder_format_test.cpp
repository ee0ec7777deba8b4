// The recorder answer texts: one table row per edge case (JSON answer text in,
// exact text out, labels as "L<id>"), the fixed-row tables of the logged
// records, hostile answers, and the command-word names and lists.
#include <gtest/gtest.h>

#include <string>

#include "RecorderFixture.h"
#include "termdesk/dialogs/recorder/RecorderCollection.h"
#include "termdesk/dialogs/recorder/RecorderFormat.h"
#include "termdesk/frame/JsonText.h"

namespace {

// Parses the answer and formats it in one step. A text that does not parse is reported by EXPECT,
// which does not end the test, so the caller's comparison still runs and the message shows the
// JSON at fault.
std::wstring Formatted(int standard, int word, const char* json) {
    Json::Value answer;
    EXPECT_TRUE(JsonParse(json, &answer)) << json;
    return FormatRecorderRecord(standard, word, answer);
}

// One row of the 15H table: the index with two digits, then both bytes.
std::wstring PairRow(int j, int high, int low) {
    // Only the index is padded: PairRow(5, 55, 45) gives "05", "55" and "45" between tabs, while a
    // byte of 0 stays a single "0".
    return (j < 10 ? L"0" : L"") + std::to_wstring(j) + L"\t" + std::to_wstring(high) + L"\t" + std::to_wstring(low) +
           L"\r\n";
}

std::wstring Repeat(const std::wstring& text, int times) {
    std::wstring out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

constexpr int k03 = kRecorderStandard2003;
constexpr int k12 = kRecorderStandard2012;

}  // namespace

TEST(RecorderFormat, TableOfAnswers) {
    // The expected texts are made of label ids, so this object has to stay alive until the last
    // row is formatted.
    rectest::LabelLanguage lang;
    // The label is 20110 and the "1" after it is the record's number. D5 is blank because the JSON
    // leaves out SINNM5: a missing name keeps its place, so D6 and D7 do not move up.
    const std::wstring sig1 =
        L"L201101\r\nD0=: n0\tD1=: n1\tD2=: n2\tD3=: n3\r\nD4=: n4\tD5=: \tD6=: n6\tD7=: n7\r\n";
    // The second record carries SINNM0 only, yet all eight places are still printed, four to a
    // line.
    const std::wstring sig2 = L"L201102\r\nD0=: b\tD1=: \tD2=: \tD3=: \r\nD4=: \tD5=: \tD6=: \tD7=: \r\n";
    // The 08H rows split each sample into two bytes: 15361 is 60 * 256 + 1, so the low byte gives
    // the signal 1 and the high byte the speed 60. The sample -1 has all its low bits set and
    // shows 255 for both, while true, null and 1.5 count as 0.
    struct Row {
        int standard;
        // The same member can be shown differently under the two standards. MILE counts tenths in
        // the 2003 words, so 12345 becomes 1234.5, but 2012 word 03H prints 7301 as it came.
        int word;
        // Narrow bytes, as an answer arrives: D4 C1 is the GBK code of 粤. The literal is split
        // after \xC1 because B and 1 are hexadecimal digits too and would otherwise be read as
        // part of the escape.
        const char* json;
        // A wide string and not a pointer, since one row joins sig1 and sig2 at run time. For STA
        // the label is chosen by the whole value and other values fall back to the low byte in
        // hexadecimal: in 12H, 2 gives L12105, but 258 (102H) gives "02". In 07H a year of 16
        // becomes 2016, and a month of 0 is taken from the number that starts MODE, 5 for "5ABC"
        // and 0 for "ABC".
        std::wstring text;
    } rows[] = {
        // GB/T 19056-2003
        {k03, 0x01, R"({"GDI":123,"GCP":"A1"})", L"L13426: 123\r\nL20000: A1\r\n"},
        {k03, 0x01, "[1]", L"L13426: 0\r\nL20000: \r\n"},
        {k03, 0x02, R"({"DTM":"2024-01-02 03:04:05"})", L"L20001: 2024-01-02 03:04:05\r\n"},
        {k03, 0x03, R"({"MILE":5})", L"L20001: \r\nL20002: 0.5 L20012\r\n"},
        {k03, 0x08, R"({"DTM":"d","MILE":12345})", L"L20001: d\r\nL20002: 1234.5 L20012\r\n"},
        {k03, 0x04, R"({"FEA":"3600"})", L"L20003: 3600\r\n"},
        {k03, 0x05, R"({"Item":[{"DTM":"a","SPD":60},{"DTM":"b","SPD":"70"}]})",
         L"L20001: a\t\tL20004: 60 km/h \r\nL20001: b\t\tL20004: 70 km/h \r\n"},
        {k03, 0x05, R"({"Item":[]})", L""},
        {k03, 0x05, R"({"Item":5})", L""},
        {k03, 0x05, R"({"Item":[5]})", L"L20001: \t\tL20004: 0 km/h \r\n"},
        {k03, 0x06, "{\"CARID\":\"\xD4\xC1" "B1\",\"SORT\":\"02\",\"VIN\":\"LVX\"}",
         L"L20005: 粤B1\r\nL20006: 02\r\nL20007: LVX\r\n"},
        {k03, 0x07, R"({"DTM":"t","Item":[{"SIN":7,"SPD":30}]})", L"L20001:t\r\nL20008:007\t\tL20004: 30 km/h \r\n"},
        {k03, 0x07, R"({"DTM":"t"})", L"L20001:t\r\n"},
        {k03, 0x11, R"({"GDI":42,"Item":[{"BTM":"b","ETM":"e"}]})", L"L20009:42\r\nL20010: b\t\tL20011: e\r\n"},
        {k03, 0x11, R"({"Item":"x"})", L"L20009:\r\n"},
        // GB/T 19056-2012, 00H to 07H
        {k12, 0x00, R"({"YEAR":12,"MODNUM":0})", L"L20103: 12\r\nL20104: 0\r\n"},
        {k12, 0x01, R"({"GCP":"G1"})", L"L20009: G1\r\n"},
        {k12, 0x02, R"({"DTM":"c"})", L"L20001: c\r\n"},
        {k12, 0x03, R"({"RDTM":"r","IDTM":"i","INITMILE":1,"MILE":7301})",
         L"L20001: r\r\nL20105: i\r\nL20106: 1\r\nL20107: 7301\r\n"},
        {k12, 0x04, R"({"DTM":"d","FEA":3600})", L"L20001: d\r\nL20108: 3600\r\n"},
        {k12, 0x05, R"({"VIN":"V"})", L"L20005: \r\nL20006: \r\nL20007: V\r\n"},
        {k12, 0x06,
         R"({"DTM":"d","SIN":3,"Item":[{"SINNM0":"n0","SINNM1":"n1","SINNM2":"n2","SINNM3":"n3","SINNM4":"n4",)"
         R"("SINNM6":"n6","SINNM7":"n7"},{"SINNM0":"b"}]})",
         L"L20001: d\r\nL20109: 3\r\n" + sig1 + sig2},
        {k12, 0x06, R"({"DTM":"d"})", L"L20001: d\r\nL20109: 0\r\n"},
        {k12, 0x07, R"({"CCCCODE":"C","MODE":"M","YEAR":16,"MONTH":3,"DAY":9,"SERNM":"42"})",
         L"L20111: C\r\nL20112: M\r\nL20113: 2016-3-9\r\nL20114: 42\r\n"},
        {k12, 0x07, R"({"YEAR":2016,"MONTH":3,"DAY":9})", L"L20111: \r\nL20112: \r\nL20113: 2016-3-9\r\nL20114: 0\r\n"},
        {k12, 0x07, R"({"YEAR":16,"MONTH":0,"DAY":32,"MODE":"5ABC"})",
         L"L20111: \r\nL20112: 5ABC\r\nL20113: 2016-5-32\r\nL20114: 0\r\n"},
        {k12, 0x07, R"({"MODE":"ABC","DAY":9})", L"L20111: \r\nL20112: ABC\r\nL20113: 2000-0-9\r\nL20114: 0\r\n"},
        // GB/T 19056-2012, 08H to 15H
        {k12, 0x08, R"({"Item":[{"DTM":"d","SPDSGN":[15361]}]})", L"L12408: d\r\n1\tL20008:1\tL20004:60\r\n"},
        {k12, 0x08, R"({"Item":[{"DTM":"d","SPDSGN":["15361",true,null,1.5,-1]}]})",
         L"L12408: d\r\n1\tL20008:1\tL20004:60\r\n2\tL20008:0\tL20004:0\r\n3\tL20008:0\tL20004:0\r\n"
         L"4\tL20008:0\tL20004:0\r\n5\tL20008:255\tL20004:255\r\n"},
        {k12, 0x08, R"({"Item":[{"DTM":"a"},{"DTM":"b","SPDSGN":7}]})", L"L12408: a\r\nL12408: b\r\n"},
        {k12, 0x08, R"({"VER":2012})", L""},
        {k12, 0x11, R"({"Item":[{"GCP":"g","BTM":"b","ETM":"e","POS":[{"JD":1,"WD":2,"GAODU":3}]}]})",
         L"L20009: g\r\nL20118: b\r\nL20119: e\r\n"},
        {k12, 0x11,
         R"({"Item":[{"GCP":"g","BTM":"b","ETM":"e","POS":[{"JD":1,"WD":2,"GAODU":3},{"JD":4,"WD":5,"GAODU":6}]}]})",
         L"L20009: g\r\nL20118: b\r\nL20119: e\r\nL20120: \r\nL12102: 1\tL12101: 2\tL20013: 3\r\n"
         L"L20121: \r\nL12102: 4\tL12101: 5\tL20013: 6\r\n"},
        {k12, 0x12, R"({"Item":[{"DTM":"d","GCP":"g","STA":258}]})", L"L20122: d\r\nL20009: g\r\nL20123: 02\r\n"},
        {k12, 0x12, R"({"Item":[{"STA":1},{"STA":2}]})",
         L"L20122: \r\nL20009: \r\nL20123: L12104\r\nL20122: \r\nL20009: \r\nL20123: L12105\r\n"},
        {k12, 0x12, R"({"Item":[[1,2]]})", L"L20122: \r\nL20009: \r\nL20123: 00\r\n"},
        {k12, 0x13, R"({"Item":[{"DTM":"d","STA":2},{"STA":1},{"STA":"0x1F"}]})",
         L"L20122: d\r\nL20123: L20125\r\nL20122: \r\nL20123: L20124\r\nL20122: \r\nL20123: 1F\r\n"},
        {k12, 0x14, R"({"Item":[{"DTM":"d","STA":130},{"STA":1}]})",
         L"L20122: d\r\nL20123: 82\r\nL20122: \r\nL20123: 01\r\n"},
        // No formatter: words outside the tables, other standards.
        {k12, 0x0A, R"({"Item":[{"DTM":"d"}]})", L""},
        {k03, 0x10, R"({"DTM":"d"})", L""},
        {2, 0x02, R"({"DTM":"d"})", L""},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every row that differs.
    for (const Row& row : rows) {
        EXPECT_EQ(Formatted(row.standard, row.word, row.json), row.text)
            << "standard " << row.standard << " word " << row.word << ": " << row.json;
    }
}

TEST(RecorderFormat, FixedRowTablesOfTheLoggedRecords) {
    rectest::LabelLanguage lang;
    // 2003 09H: the number padded to two places up to 9.
    std::string items;
    // The comma goes before each item but the first. It is wrapped in std::string because two
    // character pointers cannot be added.
    for (int i = 0; i < 12; ++i) items += std::string(i ? "," : "") + R"({"DTM":"t","SPD":1})";
    std::wstring days = Formatted(k03, 0x09, ("{\"Item\":[" + items + "]}").c_str());
    EXPECT_EQ(days.substr(0, 4), L" 1\tL");
    // The step from 9 to 10 is where the padding ends: " 9" has a leading space and "10" has none,
    // so both numbers take two places.
    EXPECT_NE(days.find(L"\r\n 9\tL20001: t\t\tL20004: 1 km/h \r\n10\tL20001"), std::wstring::npos);
    const std::wstring last = L"12\tL20001: t\t\tL20004: 1 km/h \r\n";
    // The subtraction below is unsigned. With a text shorter than the last row it would wrap
    // round, and substr would throw instead of reporting a plain failure.
    ASSERT_GT(days.size(), last.size());
    EXPECT_EQ(days.substr(days.size() - last.size()), last);

    // 09H: exactly 60 rows whatever POS holds; -1 and 255 are shown invalid.
    std::wstring positions = Formatted(
        k12, 0x09, R"({"Item":[{"POS":[{"JD":-1,"WD":2,"GAODU":3,"SPD":40},{"JD":5,"WD":-1,"SPD":255},7]}]})");
    // POS holds three elements. The first two give the rows with L12103 in place of the invalid
    // values, and the GAODU missing from the second shows 0. The third, 7, is no object and
    // becomes a row of zeros, which with the 57 absent ones makes 58, and 60 rows in all.
    EXPECT_EQ(positions, L"L12102\tL12101\tL20013\tL20004\r\n"
                         L"L12103\t2\t3\t40\r\n5\tL12103\t0\tL12103\r\n" +
                             Repeat(L"0\t0\t0\t0\r\n", 58));

    // 10H: 100 sample rows at 0.2 s steps, missing samples as zeros.
    std::wstring accident = Formatted(
        k12, 0x10, R"({"Item":[{"ETM":"e","GCP":"g","SPDSGN":[15361],"JD":1,"WD":2,"GAODU":3}]})");
    // The time follows its label without a space, so "L201160.0" is label 20116 and then 0.0. The
    // single sample 15361 gives signal 1 and speed 60.
    const std::wstring head = L"L20115: e\r\nL20009: g\r\n1\tL201160.0\tL20008:1\tL20004:60\r\n2\tL201160.2\t";
    EXPECT_EQ(accident.substr(0, head.size()), head);
    // Row n stands at (n - 1) * 0.2 seconds, so row 51 is at 10.0.
    EXPECT_NE(accident.find(L"\r\n51\tL2011610.0\tL20008:0\tL20004:0\r\n"), std::wstring::npos);
    // Row 100 is at 99 * 0.2 = 19.8 seconds. The position comes only after the whole table and an
    // empty line.
    EXPECT_NE(accident.find(L"\r\n100\tL2011619.8\tL20008:0\tL20004:0\r\n\r\nL20117: L12102: 1\tL12101: 2\tL20013: 3\r\n"),
              std::wstring::npos);
    EXPECT_EQ(accident.find(L"\r\n101\t"), std::wstring::npos);

    // 15H: 60 pairs counted from 00, high byte first.
    std::string pairs;
    // Each value packs two different bytes, so that a swap would show: for i = 0 it is 50 * 256 +
    // 40 = 12840, expected back as 50 and then 40.
    for (int i = 0; i < 10; ++i) pairs += std::string(i ? "," : "") + std::to_string((i + 50) * 256 + i + 40);
    const std::string record = "{\"Item\":[{\"STA\":1,\"BTM\":\"b\",\"ETM\":\"e\",\"SPD\":[" + pairs + "]}]}";
    std::wstring log = Formatted(k12, 0x15, record.c_str());
    std::wstring expect = L"L20128: L20129\r\nL20131: b\r\nL20132: e\r\nL13431\tL20126\tL20127\r\n";
    for (int j = 0; j < 10; ++j) expect += PairRow(j, j + 50, j + 40);
    // Ten pairs were given, so indexes 10 to 59 must still appear, with zeros.
    for (int j = 10; j < 60; ++j) expect += PairRow(j, 0, 0);
    EXPECT_EQ(log, expect);
    // A state without a label falls back to two hexadecimal digits here too. Twelve characters are
    // just the first line with its line end.
    EXPECT_EQ(Formatted(k12, 0x15, R"({"Item":[{"STA":3}]})").substr(0, 12), L"L20128: 03\r\n");
}

TEST(RecorderFormat, HostileAnswersNeverThrowOrReadPastArrays) {
    rectest::LabelLanguage lang;
    // Scalars, nested arrays, objects where arrays belong and numbers beyond 32 bits. JsonCpp's
    // own conversions throw on a wrong type or a value out of range, so the formatters cannot rely
    // on them unchecked.
    const char* answers[] = {
        "null", "7", "\"text\"", "[[],[]]", R"({"Item":{"a":1,"b":[2]}})", R"({"Item":[null,{"POS":{"x":1}}]})",
        R"({"Item":[{"SPDSGN":{"a":"15361"},"SPD":[99999999999,-5],"POS":[1,2],"STA":4294967295}]})",
        R"({"YEAR":99999999999,"MONTH":"x","DAY":-2147483649,"SERNM":1e300,"MILE":-1e300})",
    };
    for (const char* json : answers) {
        Json::Value answer;
        ASSERT_TRUE(JsonParse(json, &answer)) << json;
        for (int standard : {k03, k12}) {
            // The range goes past the last word, 15H, and covers the gap from 0AH to 0FH, so words
            // without a formatter get these answers as well.
            for (int word = 0; word < 32; ++word) {
                // The returned text is dropped on purpose: for these answers the loop asks only
                // that nothing is thrown.
                EXPECT_NO_THROW(FormatRecorderRecord(standard, word, answer)) << json << " " << word;
            }
        }
    }
    // An object in place of the record array counts its members as records.
    EXPECT_EQ(Formatted(k12, 0x14, R"({"Item":{"a":{"STA":1},"b":{"STA":2}}})"),
              L"L20122: \r\nL20123: 01\r\nL20122: \r\nL20123: 02\r\n");
}

// A sample's low 16 bits, the top one included, for each kind of element.
TEST(RecorderFormat, SampleValuesKeepTheirLow16Bits) {
    // The elements are built directly and not parsed, which fixes the JsonCpp type each one has.
    // The two UInt64 values are too large for a signed 64-bit integer, so they need the unsigned
    // reading. "98304 km" is read up to the blank: 98304 is 18000H, whose low 16 bits are 8000H.
    struct Case {
        Json::Value element;
        int value;
    } const cases[] = {
        {Json::Value(Json::Int64(0x1FFFF)), 0xFFFF},
        {Json::Value(Json::Int64(0x18000)), 0x8000},
        {Json::Value(Json::UInt64(0x800000000000FFFFull)), 0xFFFF},
        {Json::Value(Json::UInt64(0x8000000000008000ull)), 0x8000},
        {Json::Value("98304 km"), 0x8000},
        {Json::Value(1.5), 0},
    };
    // The result is compared as an int, so 8000H has to come back as 32768 and not as a negative
    // number.
    for (const Case& c : cases) EXPECT_EQ(RecorderSampleValue(c.element), c.value) << c.element.toStyledString();
}

TEST(RecorderFormat, CommandWordNamesAndLists) {
    {
        // The inner block ends this language before the next one, with its missing texts, is set
        // up.
        rectest::LabelLanguage lang;
        // A name is the label and then the word as two hexadecimal digits. Labels follow the place
        // in the list and not the word's value: 11H is the tenth 2003 word, so 13301 + 9 = 13310.
        EXPECT_EQ(GetRecorderCommandName(k03, 0x11), L"L13310(11H)");
        EXPECT_EQ(GetRecorderCommandName(k12, 0x00), L"L13320(00H)");
        // 15H is the sixteenth 2012 word: 13320 + 15 = 13335.
        EXPECT_EQ(GetRecorderCommandName(k12, 0x15), L"L13335(15H)");
        // The entry for all words stands for no single word, so it has no number in brackets.
        EXPECT_EQ(GetRecorderCommandName(k12, kRecorderAllWords), L"L13313");
        // 00H exists in the 2012 list only, and 16H lies one past its end; both give an empty
        // name, as does an unknown standard.
        EXPECT_EQ(GetRecorderCommandName(k03, 0x00), L"");
        EXPECT_EQ(GetRecorderCommandName(k12, 0x16), L"");
        EXPECT_EQ(GetRecorderCommandName(5, 0x01), L"");
        EXPECT_EQ(CRecorderCollection::Words(k03), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0x11}));
        std::vector<int> all2012;
        // 16 to 21 are the words 10H to 15H; the list jumps there straight from 9.
        for (int w : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 18, 19, 20, 21}) all2012.push_back(w);
        EXPECT_EQ(CRecorderCollection::Words(k12), all2012);
        EXPECT_TRUE(CRecorderCollection::Words(3).empty());
    }
    // A word whose text is missing is neither named nor listed.
    rectest::LabelLanguage lang({13305, 13330});
    // 05H is the fifth 2003 word, so its text is 13301 + 4 = 13305, one of the two left out.
    EXPECT_EQ(GetRecorderCommandName(k03, 0x05), L"");
    EXPECT_EQ(CRecorderCollection::Words(k03).size(), 9u);
    // The other text left out, 13330, is 13320 + 10 and belongs to 10H, the eleventh 2012 word; 16
    // words less one leaves 15.
    EXPECT_EQ(CRecorderCollection::Words(k12).size(), 15u);
}
