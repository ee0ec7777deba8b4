// Lists, filters, searches, counts and statistics on a ten-vehicle fixture whose
// states are known, with the statistics counted by hand.
#include "RegistryFixture.h"

namespace regtest {
namespace {

// Ten vehicles in two groups are merged into the registry before each test, and every list,
// search, count and statistic is compared with the ids or totals picked out of that table by hand.
// The peers below answer the alarm and recording questions from these two sets, so the results do
// not depend on real status bits. Set-up fills the lists first and merges them last, since the
// registry finds vehicles only after the merge. Some tests then add a second, push-to-talk store
// to show where its vehicles join the normal ones and where they do not.
const std::set<int> kDiskAlarm = {2, 3, 6};  // 3 is offline: never counted
const std::set<int> kNoRecord = {8, 9, 10};  // 9 is offline: never counted

// The status texts' disk-alarm and missing-recording tests, answered by vehicle id.
struct HandCountedPeers : CModelPeers {
    int ParseIsDiskAlarm(const _tagGPSVehicleGps&, CVehicleBase* v, std::wstring& alarm) override {
        if (!kDiskAlarm.count(v->GetID())) return 0;
        alarm = L"disk";
        return 1;
    }
    int ParseIsNoRecord(const _tagGPSVehicleGps&, CVehicleBase* v, std::wstring& alarm) override {
        if (!kNoRecord.count(v->GetID())) return 0;
        alarm = L"no record";
        return 1;
    }
};

class ListTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        modelsettings::SetConfigItem(67, 24);  // lost after 24 hours offline
        // The previous peers are kept because the replacement is a member of this test and ends
        // with it; TearDown has to put them back.
        m_libraryPeers = model::ReplacePeers(&m_peers);
        m_lists.Group(1, 0, "Alpha", 1);
        m_lists.Group(2, 0, "Beta", 1);
        struct Row {
            int id;
            const char* idno;
            bool online;
            _tagGPSTime time;
            int kind;
            int ended;
        };
        const _tagGPSTime none{};
        // Against noon on 15 June, vehicle 3 is 6 hours old and 7 is 16, both within the limit of
        // 24, while 4 and 9 are days past it. Vehicle 5 has no time at all and kind 7, which none
        // of the kind bits used below covers.
        const Row rows[] = {
            {1, "K1", true, T(2026, 6, 15, 8), 1, 0},   {2, "A2", true, T(2026, 6, 15, 9), 2, 0},
            {3, "M3", false, T(2026, 6, 15, 6), 3, 0},  {4, "B4", false, T(2026, 6, 10, 6), 4, 0},
            {5, "X5", false, none, 7, 0},               {6, "C6", true, T(2026, 6, 15, 7), 1, 1},
            {7, "Q7", false, T(2026, 6, 14, 20), 1, 2}, {8, "D8", true, T(2026, 6, 15, 7), 1, 0},
            {9, "R9", false, T(2026, 6, 1, 0), 1, 0},   {10, "E10", true, T(2026, 6, 15, 7), 1, 0},
        };
        for (const Row& r : rows) {
            CVehicleBase* v = m_lists.Vehicle(r.id, r.idno, r.id <= 5 ? 1 : 2,
                                              {{r.id, "DEV" + std::to_string(r.id), r.online, r.time}}, r.kind);
            Lists::Edit(v, [&](_tagGPSDevInfo& i) { i.ServiceEnded = static_cast<int8_t>(r.ended); });
        }
        MergeNormal(m_lists);
        // Done after the merge, because the vehicle is looked up in the registry. It is the only
        // one counted as online this month without having been active today.
        Registry()->FindVehicleByID(5).GetData()->SetMonthOnlineStatus(1);
    }

    static std::vector<int> All(int limit, int w1, int w2, int w3) {
        // The count goes in as the limit and comes back as the number of vehicles found, which the
        // return value has to equal.
        CVehicleBase** out = nullptr;
        int count = limit;
        const int n = Registry()->GetAllVehiMap(&out, count, w1, w2, w3);
        EXPECT_EQ(n, count);
        return IdsOf(out, count);
    }
    static std::vector<int> Search(const std::wstring& text, int limit) {
        CVehicleBase** out = nullptr;
        int count = limit;
        Registry()->SearchDevice(text, &out, count);
        return IdsOf(out, count);
    }
    static std::vector<int> Search7(const wchar_t* t4, const wchar_t* t5) {
        CVehicleBase** out = nullptr;
        int count = 0;
        Registry()->SearchDevice(L"", L"", L"", t4, t5, L"", L"", &out, count);
        return IdsOf(out, count);
    }
    void TearDown() override {
        model::ReplacePeers(m_libraryPeers);
        RegistryTest::TearDown();
    }

    Lists m_lists;
    HandCountedPeers m_peers;
    CModelPeers* m_libraryPeers = nullptr;
};

using Ids = std::vector<int>;

TEST_F(ListTest, FilteredVehicleLists) {
    const int kOnline = 0x1, kAnyKind = 0x1111, kAnyService = 0xFFF;
    // Three words of -1 mean no filter at all, which is why vehicle 5 with its kind 7 appears in
    // the next list but in none of the masked ones.
    EXPECT_EQ(All(3, -1, -1, -1), Ids({1, 2, 3}));
    EXPECT_EQ(All(0, -1, -1, -1), Ids({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));  // kind 7 included
    // The limit counts the vehicles that pass, not those looked at: 3, 4 and 5 are skipped and 6
    // still fills the third place.
    EXPECT_EQ(All(3, kOnline, kAnyKind, kAnyService), Ids({1, 2, 6}));
    EXPECT_EQ(All(0, kOnline | 0x10, 0x1, kAnyService), Ids({1, 6, 7, 8, 9, 10}));
    EXPECT_EQ(All(0, 0x10, kAnyKind, 0x400), Ids({7}));  // offline, service ended value 2
    EXPECT_EQ(All(0, -1, -1, 0), Ids({}));
    // Limit 0 adds the push-to-talk store's passing vehicles; a limit does not.
    Lists ptt;
    ptt.Vehicle(50, "P50", 0, {{50, "PD50", true}});
    Registry()->UpdatePttVehiAndGroupInfo(ptt.V(), ptt.VN(), ptt.G(), ptt.GN());
    EXPECT_EQ(All(0, kOnline, kAnyKind, kAnyService), Ids({1, 2, 6, 8, 10, 50}));
    // -1 sets no limit on the normal vehicles, yet it does not bring in number 50 as 0 does. A
    // limit of 6 with only five passing leaves the sixth place empty too.
    EXPECT_EQ(All(-1, kOnline, kAnyKind, kAnyService), Ids({1, 2, 6, 8, 10}));
    EXPECT_EQ(All(6, kOnline, kAnyKind, kAnyService), Ids({1, 2, 6, 8, 10}));
}

TEST_F(ListTest, GroupListsAndCounts) {
    CVehicleBase** out = nullptr;
    int count = 0;
    Registry()->GetGroupDevID(1, &out, count, 0x1, 0x1111, 0xFFF);
    EXPECT_EQ(IdsOf(out, count), Ids({1, 2}));
    Registry()->GetGroupDevID(99, &out, count, -1, -1, -1);
    EXPECT_EQ(count, 0);
    auto* r = Registry();
    EXPECT_EQ(r->GetCount(1), 10);
    EXPECT_EQ(r->GetCount(2), 5);
    EXPECT_EQ(r->GetCount(3), 5);
    EXPECT_EQ(r->GetCount(4), 2);  // 4 and 9
    EXPECT_EQ(r->GetCount(5), 2);  // 2 and 6
    EXPECT_EQ(r->GetCount(6), 10);
    EXPECT_EQ(r->GetCount(7), 0);
    EXPECT_EQ(r->GetCount(1, 1), 5);
    // In the form with two arguments the group comes first and the second says what to count, here
    // the online vehicles of group 2.
    EXPECT_EQ(r->GetCount(2, 3), 3);  // 6, 8, 10
    EXPECT_EQ(r->GetCount(2, 9), 0);
}

TEST_F(ListTest, DeviceAndNumberLists) {
    CDevBase** devs = nullptr;
    int count = 0;
    EXPECT_EQ(Registry()->GetAllDevMap(&devs, count, 0x1, 0x1, 0xFFFF), 5);
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) ids.push_back(devs[i]->GetID());
    BASEKIT_Release(devs);
    EXPECT_EQ(ids, Ids({1, 2, 6, 8, 10}));
    // No shortcut for three words of -1 on devices: -1 has every bit.
    EXPECT_EQ(Registry()->GetAllDevMap(nullptr, count, -1, -1, -1), 10);

    Lists ptt;
    ptt.Vehicle(50, "P50", 0, {{50, "DEV1"}, {51, "AAA"}});
    Registry()->UpdatePttVehiAndGroupInfo(ptt.V(), ptt.VN(), ptt.G(), ptt.GN());
    _tagGPSDeviceIDNO* idnos = nullptr;
    // Ten normal devices and two from the push-to-talk store, less the DEV1 that both have, make
    // 11. The ids come sorted as text, so DEV10 follows DEV1 directly.
    EXPECT_EQ(Registry()->GetExistGPSDeviceIDNO(&idnos, count), 11);  // DEV1 once
    EXPECT_STREQ(idnos[0].szDevIDNO, "AAA");
    EXPECT_STREQ(idnos[1].szDevIDNO, "DEV1");
    EXPECT_STREQ(idnos[2].szDevIDNO, "DEV10");
    BASEKIT_Release(idnos);
    EXPECT_EQ(Registry()->GetAllPttGPSDeviceIDNO(nullptr, count), 2);
}

TEST_F(ListTest, Searches) {
    EXPECT_EQ(Search(L"", 0), Ids({2, 4, 6, 8, 10, 1, 3, 7, 9, 5}));  // vehicle-number order
    EXPECT_EQ(Search(L"", 4), Ids({2, 4, 1, 3}));  // the first four by id, in number order
    // The text may stand anywhere in the name or device number, so DEV1 also finds DEV10. Vehicle
    // 10 comes first because E10 sorts before K1.
    EXPECT_EQ(Search(L"DEV1", 0), Ids({10, 1}));    // names with device numbers, any case
    EXPECT_EQ(Search(L"beta", 0), Ids({6, 8, 10, 7, 9}));  // group name
    EXPECT_EQ(Search(L"nothing", 0), Ids({}));
    EXPECT_EQ(Search7(L"", L"beta"), Ids({6, 8, 10, 7, 9}));
    EXPECT_EQ(Search7(L"dev10", L""), Ids({}));  // item 144 off: field 4 is the name
    EXPECT_EQ(Search7(L"k1", L""), Ids({1}));
    modelsettings::SetConfigItem(144, 1);  // item 144 on: field 4 is the name with device numbers
    EXPECT_EQ(Search7(L"dev10", L""), Ids({10}));
    // All fields given must match: dev10 belongs to vehicle 10, which is in Beta and not in Alpha.
    EXPECT_EQ(Search7(L"dev10", L"alpha"), Ids({}));

    CDevGroup** groups = nullptr;
    int count = 0;
    Registry()->SearchGroup(L"ALP", &groups, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(groups[0]->GetGroupID(), 1);
    BASEKIT_Release(groups);
}

TEST_F(ListTest, StatisticsEqualTheHandCounts) {
    modelsettings::SetExtensionLevel(6);  // the extended transfer level
    _tagStatusStatistics_S st;
    // The structure is filled with a pattern first, so a field that GetStaticsInfo failed to write
    // would show up as a wrong number, the reserved ones included.
    std::memset(&st, 0x5A, sizeof(st));
    Registry()->GetStaticsInfo(&st);
    EXPECT_EQ(st.nTotal, 10);
    EXPECT_EQ(st.nOnline, 5);         // 1 2 6 8 10
    EXPECT_EQ(st.nActiveToday, 6);    // the online ones and 3
    EXPECT_EQ(st.nLost, 2);           // 4 and 9 (7 is 16 hours old)
    EXPECT_EQ(st.nDiskAlarm, 2);      // 2 and 6
    EXPECT_EQ(st.nServiceEnded1, 1);  // 6
    EXPECT_EQ(st.nServiceEnded2, 1);  // 7
    EXPECT_EQ(st.nNoRecord, 2);       // 8 and 10
    // The six active today are 1, 2, 3, 6, 8 and 10, and vehicle 5 makes seven.
    EXPECT_EQ(st.nMonthOnline, 7);    // active today and 5 (set by the host)
    for (int32_t r : st.nReserved) EXPECT_EQ(r, 0);
    modelsettings::SetExtensionLevel(5);
    Registry()->GetStaticsInfo(&st);
    EXPECT_EQ(st.nServiceEnded1, 0);  // counted only on extended-level servers
}

TEST_F(ListTest, StatisticsFallBackToPushToTalkWhenTheNormalStoreIsEmpty) {
    Lists ptt;
    ptt.Vehicle(50, "P50", 0, {{50, "PD50", true}});
    ptt.Vehicle(51, "P51", 0, {{51, "PD51", false}});
    Registry()->UpdatePttVehiAndGroupInfo(ptt.V(), ptt.VN(), ptt.G(), ptt.GN());
    Lists empty;
    MergeNormal(empty);  // removes every normal vehicle
    _tagStatusStatistics_S st;
    Registry()->GetStaticsInfo(&st);
    // Both numbers can only come from vehicles 50 and 51, of which 50 is online.
    EXPECT_EQ(st.nTotal, 2);
    EXPECT_EQ(st.nOnline, 1);
}

TEST_F(ListTest, AgainFilter) {
    CVehicleBase** out = nullptr;
    int count = 0;
    Registry()->GetAllVehiIDMap(&out, count);
    ASSERT_EQ(count, 10);
    // The pointer is kept to show that conditions of 0 are skipped: the same array comes back,
    // neither replaced nor shortened.
    CVehicleBase** original = out;
    const int zeros[] = {0, 0};
    EXPECT_EQ(Registry()->VehicleAgainFilter(&out, count, zeros, 2), 10);
    EXPECT_EQ(out, original);
    const int online[] = {0, 17};  // 17: online
    EXPECT_EQ(Registry()->VehicleAgainFilter(&out, count, online, 2), 5);
    EXPECT_EQ(IdsOf(out, count), Ids({1, 2, 6, 8, 10}));

    Registry()->GetAllVehiIDMap(&out, count);
    // The conditions are joined by and, so a vehicle has to meet both. When nobody does, the list
    // pointer comes back null and there is nothing to release.
    const int impossible[] = {17, 8};  // online and with a host alarm set: nobody
    EXPECT_EQ(Registry()->VehicleAgainFilter(&out, count, impossible, 2), 0);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace regtest
