/*
 * Checks the functions behind deleting and querying a terminal's areas, as plain text and numbers
 * with no window or terminal. Typed text goes through ParseAreaIdList to a list of IDs, which
 * BuildAreaDeleteBodies turns into JSON bodies. In the other direction ParseAreaQueryAnswer turns
 * a JSON reply into items, and AreaQueryAnswerText writes them out as one line. Expected strings
 * are compared whole, so key order and the final newline count as part of the format.
 */
#include <gtest/gtest.h>

#include <cwchar>

#include "termdesk/dialogs/area/AreaDeletion.h"
#include "termdesk/frame/JsonText.h"

namespace {

TEST(AreaDeletionTest, SortedBatchesOfHundred) {
    // Duplicates survive: 3 goes out twice and is counted twice.
    auto small = BuildAreaDeleteBodies({5, 3, 3});
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(JsonWrite(small[0]), "{\"Count\":3,\"Item\":[{\"ID\":3},{\"ID\":3},{\"ID\":5}]}\n");

    // The sizes sit around the limit of 100. An empty list gives no body at all, so it can't turn
    // into the delete-all body checked below.
    struct Case {
        int ids;
        std::vector<int> counts;
    };
    for (const Case& c : {Case{0, {}}, Case{100, {100}}, Case{101, {100, 1}}, Case{250, {100, 100, 50}}}) {
        std::vector<int> ids;
        for (int i = c.ids; i >= 1; --i) ids.push_back(i * 2);  // descending on purpose
        auto bodies = BuildAreaDeleteBodies(ids);
        ASSERT_EQ(bodies.size(), c.counts.size()) << c.ids;
        // The IDs are 2, 4, 6 and so on, so for 250 of them the three batches start at 2, 202 and
        // 402. That holds only if sorting comes before splitting.
        int expectedFirst = 2;
        for (size_t b = 0; b < bodies.size(); ++b) {
            EXPECT_EQ(bodies[b]["Count"].asInt(), c.counts[b]) << c.ids;
            EXPECT_EQ(bodies[b]["Item"].size(), size_t(c.counts[b])) << c.ids;
            EXPECT_EQ(bodies[b]["Item"][0]["ID"].asInt(), expectedFirst) << c.ids << " packet " << b;
            expectedFirst += 2 * c.counts[b];
        }
    }
    EXPECT_EQ(JsonWrite(BuildAreaDeleteAllBody()), "{\"Count\":0}\n");
}

TEST(AreaDeletionTest, IdListText) {
    struct Case {
        const wchar_t* text;
        bool ok;
        std::vector<int> ids;
        const wchar_t* bad;
    };
    // Empty fields and outer spaces are skipped, while one bad field fails the whole text and is
    // handed back trimmed of its neighbours. 4294967296 is 2 to the 32nd, which would wrap to 0 in
    // 32 bits.
    const Case cases[] = {
        {L"5,3,,3", true, {5, 3, 3}, L""},
        {L" 7 , 8,", true, {7, 8}, L""},
        {L"", true, {}, L""},
        {L"abc", false, {}, L"abc"},
        {L"1,2x,3", false, {}, L"2x"},
        {L"-4", false, {}, L"-4"},
        {L"4294967296", false, {}, L"4294967296"},
    };
    for (const Case& c : cases) {
        // The leftover 99 shows that a successful parse replaces the old contents.
        std::vector<int> ids{99};
        std::wstring bad;
        EXPECT_EQ(ParseAreaIdList(c.text, &ids, &bad), c.ok) << std::string(c.text, c.text + wcslen(c.text));
        if (c.ok) EXPECT_EQ(ids, c.ids);
        else EXPECT_EQ(bad, c.bad);
    }
    std::vector<int> ids;
    ASSERT_TRUE(ParseAreaIdList(L"5,3,,3", &ids, nullptr));
    EXPECT_EQ(JsonWrite(BuildAreaDeleteBodies(ids)[0]), "{\"Count\":3,\"Item\":[{\"ID\":3},{\"ID\":3},{\"ID\":5}]}\n");
}

TEST(AreaDeletionTest, CommandsOfKinds) {
    const int byKind[] = {0, 0x8601, 0x8603, 0x8605, 0x8607, 0};
    for (int kind = 0; kind <= 5; ++kind) EXPECT_EQ(AreaDeleteCommand(kind), byKind[kind]) << kind;
    EXPECT_EQ(AreaDeleteCommandOfWindowKind(4), 34305);
    EXPECT_EQ(AreaDeleteCommandOfWindowKind(7), 34311);
    EXPECT_EQ(AreaDeleteCommandOfWindowKind(3), 0);
    EXPECT_EQ(AreaDeleteCommandOfWindowKind(8), 0);
}

TEST(AreaQueryTest, AnswerTextAndKinds) {
    auto items = ParseAreaQueryAnswer(
        "{\"Item\":[{\"ID\":1,\"Type\":1},{\"ID\":2,\"Type\":3},{\"ID\":9,\"Type\":9}],\"result\":0}");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(AreaQueryAnswerText(items), L"数量:3;ID1:1,Type1:1;ID2:2,Type2:3;ID3:9,Type3:9");
    EXPECT_EQ(AreaKindText(items[0].kind), L"圆形");
    EXPECT_EQ(AreaKindText(items[1].kind), L"多边形");
    EXPECT_EQ(AreaKindText(items[2].kind), L"");

    // A broken reply reads as zero rows, not as an error.
    for (const char* bad : {"", "not json", "{\"result\":0}", "{\"Item\":5}"})
        EXPECT_EQ(AreaQueryAnswerText(ParseAreaQueryAnswer(bad)), L"数量:0") << bad;
    auto missing = ParseAreaQueryAnswer("{\"Item\":[{\"Type\":2},{}]}");
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(AreaQueryAnswerText(missing), L"数量:2;ID1:0,Type1:2;ID2:0,Type2:0");
}

TEST(AreaQueryTest, LongAnswerIsReadWhole) {
    // 152 rows are several kilobytes: all of them must come through.
    std::string reply = "{\"Item\":[";
    for (int i = 0; i < 152; ++i) reply += (i ? "," : "") + std::string("{\"ID\":") + std::to_string(i) + ",\"Type\":" +
                                           (i < 150 ? "1" : "4") + "}";
    reply += "],\"result\":0}";
    ASSERT_GT(reply.size(), 1024u);
    auto items = ParseAreaQueryAnswer(reply);
    ASSERT_EQ(items.size(), 152u);
    EXPECT_EQ(items[151].id, 151);
    EXPECT_EQ(items[151].kind, 4);
}

}  // namespace
