// Alarm shields and the black and white lists, from a real app.ini.
#include "SwitchesFixture.h"

namespace swtest {
namespace {

using ShieldTest = SwitchesTest;

// A type is hidden if the black list names it or holds -1, unless the white list names it or holds
// -1. With "21,-1,22" and "21" everything but 21 is hidden; with "5,6" and "6" just 5 of the two
// is.
TEST_F(ShieldTest, BlackAndWhiteLists) {
    struct Case {
        const char* black;
        const char* white;
        int shownTypes[4];   // -1 ends
        int hiddenTypes[4];
    } cases[] = {
        {"21,-1,22", "21", {21, -1}, {5, 22, 0, -1}},
        {"5", "-1", {5, 6, -1}, {-1}},
        {"", "5", {5, 6, 0, -1}, {-1}},        // empty black list: white list unread
        {"5,6", "6", {6, 7, -1}, {5, -1}},
        {"-1", "", {-1}, {1, 5, 600, -1}},
        {"7,abc, 8 ,", "", {1, -1}, {7, 8, 0, -1}},  // junk counts as 0
    };
    for (const Case& c : cases) {
        WriteFile("app.ini", std::string("[Alarm]\nBlacklist=") + c.black + "\nWhitelist=" + c.white + "\n");
        CVMgrDeviceUserAlarmShield* s = CVMgrDeviceUserAlarmShield::GetInstance();
        // The manager outlives the row, so the lists of the previous row are dropped before the
        // new file is read.
        s->Clear();
        s->InitLocalShield();
        for (int t : c.shownTypes) {
            if (t == -1) break;
            EXPECT_EQ(s->IsShowAlarm(t), 1) << c.black << " / " << c.white << " type " << t;
        }
        for (int t : c.hiddenTypes) {
            if (t == -1) break;
            EXPECT_EQ(s->IsShowAlarm(t), 0) << c.black << " / " << c.white << " type " << t;
        }
    }
}

TEST_F(ShieldTest, LocalShieldsAreStoredSortedAndFound) {
    WriteFile("app.ini", "[Alarm]\nShield=3,40\n");
    CVMgrDeviceUserAlarmShield* s = CVMgrDeviceUserAlarmShield::GetInstance();
    s->LoadLocalAlarmShield();
    EXPECT_EQ(s->FindAlarmType(3), 1);
    EXPECT_EQ(s->FindAlarmType(12), 0);
    // Takes up to two types, with -1 for an unused place; the next call uses the other place. Each
    // addition is written to the file at once, in ascending order: 12 goes between 3 and 40.
    s->AddAlarmType(12, -1);
    EXPECT_EQ(Ini("app.ini", L"Alarm", L"Shield"), L"3,12,40");
    EXPECT_EQ(s->FindAlarmType(12), 1);
    s->AddAlarmType(-1, 7);
    EXPECT_EQ(Ini("app.ini", L"Alarm", L"Shield"), L"3,7,12,40");

    // the server list is separate and replaced whole
    const int server[] = {100, 200};
    // Replaces the server list as a whole, so 200 is lost with the next call, while the local type
    // 3 is untouched. A search looks at both lists.
    s->SetListAlarmShield(server, 2);
    EXPECT_EQ(s->FindAlarmType(200), 1);
    const int other[] = {300};
    s->SetListAlarmShield(other, 1);
    EXPECT_EQ(s->FindAlarmType(200), 0);
    EXPECT_EQ(s->FindAlarmType(3), 1);

    // plug-in alarm types are accepted and never found
    const int plugin[] = {555};
    s->SetPluginAlarmType(plugin, 1);
    EXPECT_EQ(s->FindAlarmType(555), 0);
}

TEST_F(ShieldTest, JunkShieldListsAndSubTypedKeys) {
    // a custom alarm type 0x1234 with sub-type 0x8001 is a negative int
    const int subTyped = static_cast<int>(0x80011234u);
    WriteFile("app.ini", "[Alarm]\nShield=,, 5 ,x,0,-1,abc12,12abc,-2147483648," + std::to_string(subTyped) +
                             ",99999999999,\n");
    CVMgrDeviceUserAlarmShield* s = CVMgrDeviceUserAlarmShield::GetInstance();
    s->LoadLocalAlarmShield();
    EXPECT_EQ(s->FindAlarmType(5), 1);
    // Comes from "12abc", where the leading digits count; "abc12" has none.
    EXPECT_EQ(s->FindAlarmType(12), 1);
    EXPECT_EQ(s->FindAlarmType(subTyped), 1);
    // Written as a subtraction because 2147483648 does not fit an int and so cannot simply be
    // negated.
    EXPECT_EQ(s->FindAlarmType(-2147483647 - 1), 1);
    EXPECT_EQ(s->FindAlarmType(2147483647), 1);  // clamped
    // Both 0 and -1 stand in the list, yet neither is found as an alarm type.
    EXPECT_EQ(s->FindAlarmType(0), 0);
    EXPECT_EQ(s->FindAlarmType(-1), 0);
    // A null list with any count empties the server side at most; type 5 from the file is still
    // found.
    s->SetListAlarmShield(nullptr, 5);
    s->SetListAlarmShield(nullptr, -1);
    EXPECT_EQ(s->FindAlarmType(5), 1);

    // the list follows what is written
    EXPECT_EQ(s->WriteAlarmShield(L"9"), 1);
    EXPECT_EQ(s->FindAlarmType(9), 1);
    EXPECT_EQ(s->FindAlarmType(5), 0);
}

TEST_F(ShieldTest, ConcurrentFindsWhileTheListsChange) {
    CVMgrDeviceUserAlarmShield* s = CVMgrDeviceUserAlarmShield::GetInstance();
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) (void)s->FindAlarmType(7);
    });
    for (int i = 0; i < 2000; ++i) {
        // Every list contains 7, so the final check holds for whichever came last. The keys arrive
        // unsorted and at times twice: i = 6 gives 6, 7, 7.
        const int keys[] = {i, 7, i + 1};
        s->SetListAlarmShield(keys, 3);
    }
    // The reader leaves its loop on this flag, so joining first would wait forever.
    stop = true;
    reader.join();
    EXPECT_EQ(s->FindAlarmType(7), 1);
}

}  // namespace
}  // namespace swtest
