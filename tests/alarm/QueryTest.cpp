// Handling kinds, the choice between two alarms, and the lists of alarm types
// that can carry linkage actions.
#include "AlarmFixture.h"
#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/switches/VersionsMgr.h"

using namespace alarmtest;

namespace {

// Collects the link list of a vehicle. The callback is a plain function pointer and can't capture,
// so the vector travels through the context pointer; each record is copied into it.
std::vector<_tagAlarmLinkInfo> Links(Plugin& p, int vehicle) {
    std::vector<_tagAlarmLinkInfo> out;
    EXPECT_EQ(0, p.PA_GetAlarmLinkInfo(vehicle, &out, [](void* c, const _tagAlarmLinkInfo* l) {
        static_cast<std::vector<_tagAlarmLinkInfo>*>(c)->push_back(*l);
    }));
    return out;
}

// The result points into the given vector, so callers keep the list in a local variable while they
// use it. Null means the type is not listed.
const _tagAlarmLinkInfo* Find(const std::vector<_tagAlarmLinkInfo>& links, int code) {
    for (const auto& l : links)
        if (l.nAlarmType == code) return &l;
    return nullptr;
}

}  // namespace

// Unlike a fixture that starts the plugin itself, this one leaves Start to each test, so hidden
// types and the server mode can be set before it.
class QueryTest : public AlarmFixture {
protected:
    // Replaces the whole shield list; an empty vector clears it.
    void Shield(std::vector<int> keys) {
        CVMgrDeviceUserAlarmShield::GetInstance()->SetListAlarmShield(keys.data(), static_cast<int>(keys.size()));
    }
    int Kind(Plugin& p, int type, int sub = 0) {
        const Item item(type, sub);
        return p.PA_GetAlarmHandle(&item.a);
    }
};

// The expected kind depends on the type, the shield list and the version mask together.
TEST_F(QueryTest, HandlingKindsOfAlertbase) {
    Plugin& p = Base();
    p.Start();
    // Shielding does not always win: 17 keeps kind 1, and 137 turns from 0 to 8 once bit 13 of the
    // version mask is set, while 19 stays 0 even then.
    Shield({17, 137, 19, 52});
    struct Case {
        int versionMask;
        int type;
        int kind;
    } cases[] = {
        {0, 17, 1},          {0, 67, 1},   {0, 127, 2},       {0, 129, 3},  {0, 137, 0},
        {0, 636, 17},        {0, 11, 9},   {0, 52, 0},        {0, 18, 9},   {0, 162, 9},
        {0, 9999, 14},       {1, 18, 4},   {1, 68, 4},        {1, 19, 0},   {1, 11, 9},
        {1 << 13, 18, 8},    {1 << 13, 137, 8}, {(1 << 13) | 1, 19, 0}, {1 << 13, 17, 1},
    };
    for (const Case& c : cases) {
        // Set before every query, because the mask lives in a singleton and would carry over from
        // the previous row.
        CVersionsMgr::GetInstance()->SetVersionValue(c.versionMask);
        EXPECT_EQ(c.kind, Kind(p, c.type)) << "mask " << c.versionMask << " type " << c.type;
    }
    CVersionsMgr::GetInstance()->SetVersionValue(0);
}

TEST_F(QueryTest, UnregisteredPictureAndDiskTypes) {
    // Done before Start. Type 162 then gives 13, where the registered type gives 9 in the test
    // above.
    HideTypes("130,162");
    Plugin& p = Base();
    p.Start();
    // Changed after Start and again between the queries, so the setting is read at each call.
    store()->WriteIniInt(75, 1);
    EXPECT_EQ(ALARM_HANDLE_SHOW_PICTURE, Kind(p, 130));
    store()->WriteIniInt(75, 0);
    EXPECT_EQ(14, Kind(p, 130));
    EXPECT_EQ(13, Kind(p, 162));
}

TEST_F(QueryTest, HandlingKindsOfAlertplus) {
    Plugin& p = Plus();
    p.Start();
    // Shield key for type 113: the sub type in the high 16 bits, the type in the low ones. Sub
    // type 6 gives 6 * 65536 + 113 = 393329.
    const auto key = [](int s) { return (s << 16) | 113; };
    Shield({key(6), key(40), key(44), key(45), key(21), key(2)});
    struct Case {
        int sub;
        int kind;
    } cases[] = {{6, 5}, {40, 6}, {44, 18}, {45, 19}, {21, 0}, {2, 0}, {22, 7},
                 {33, 7}, {41, 7}, {25, 7}, {1, 14},  {99, 14}, {10, 0}, {34, 0}};
    for (const Case& c : cases) EXPECT_EQ(c.kind, Kind(p, 113, c.sub)) << c.sub;
    // With the list cleared, sub type 21 shows its own kind 11 instead of 0.
    Shield({});
    EXPECT_EQ(11, Kind(p, 113, 21));
}

// Type 213 gives way to 11 in either position. A single alarm is chosen even if it is 213.
TEST_F(QueryTest, MultiAlarmGivesWayForSomeTypes) {
    Plugin& p = Base();
    Item a(213), b(11);
    const _GPSVehicleAlarm* chosen = nullptr;
    EXPECT_EQ(0, p.PA_AnalyMultiAlarm(&a.a, &b.a, &chosen));
    EXPECT_EQ(&b.a, chosen);
    EXPECT_EQ(0, p.PA_AnalyMultiAlarm(&b.a, &a.a, &chosen));
    EXPECT_EQ(&b.a, chosen);
    EXPECT_EQ(0, p.PA_AnalyMultiAlarm(nullptr, &a.a, &chosen));
    EXPECT_EQ(&a.a, chosen);
    // Cleared because it still points to the alarm chosen by the last call.
    chosen = nullptr;
    EXPECT_EQ(1, p.PA_AnalyMultiAlarm(nullptr, nullptr, &chosen));
    EXPECT_EQ(nullptr, chosen);
}

TEST_F(QueryTest, LinkListWithoutVehicle) {
    Plugin& p = Base();
    p.Start();
    EXPECT_EQ(1, p.PA_GetAlarmLinkInfo(0, nullptr, nullptr));
    const auto links = Links(p, 12345);
    for (int code : {101, 105, 109, 111, 114, 116, 119, 134, 135, 136, 137, 140, 145, 196, -100, 48, 127})
        EXPECT_EQ(nullptr, Find(links, code)) << code;
    for (int code : {1, 2, 17, 67, 130, 151, 600, 637}) EXPECT_NE(nullptr, Find(links, code)) << code;
    // Strictly ascending order also rules out duplicate types.
    for (size_t i = 1; i < links.size(); ++i) EXPECT_LT(links[i - 1].nAlarmType, links[i].nAlarmType);
    const _tagAlarmLinkInfo* l = Find(links, 45);
    ASSERT_NE(nullptr, l);
    EXPECT_EQ("T30052", Utf16Name(l->szName));
    EXPECT_EQ(45, l->wAlarmType);
    _tagAlarmLinkInfo expected;
    // memcmp also covers padding and unused fields, so the expected record must start as all zero
    // bytes.
    std::memset(&expected, 0, sizeof(expected));
    std::memcpy(expected.szName, l->szName, sizeof(expected.szName));
    expected.nAlarmType = 45;
    expected.wAlarmType = 45;
    EXPECT_EQ(0, std::memcmp(&expected, l, sizeof(expected))) << "unused bytes are zero";
}

// Types 19 to 26 are inputs 1 to 8, and 41 to 44 are inputs 9 to 12. An input the vehicle has but
// does not name shows a default such as "IO_ 3" in brackets; one beyond its count has no brackets.
TEST_F(QueryTest, LinkListOfAVehicleNamesItsInputs) {
    Vehicles fleet;
    fleet.Add(7, 10, {"Door", "Horn", "", "", "", "", "", "", "", "Lamp"});
    Plugin& p = Base();
    p.Start();
    const auto links = Links(p, 7);
    auto name = [&](int code) {
        const _tagAlarmLinkInfo* l = Find(links, code);
        return l ? Utf16Name(l->szName) : std::string("<none>");
    };
    EXPECT_EQ("IO_1(Door)", name(19));
    EXPECT_EQ("IO_2(Horn)", name(20));
    EXPECT_EQ("IO_3(IO_ 3)", name(21));
    EXPECT_EQ("IO_8(IO_ 8)", name(26)) << "the last input of the first eight";
    EXPECT_EQ("IO_10(Lamp)", name(42));
    EXPECT_EQ("IO_11", name(43));
    EXPECT_EQ("IO_12", name(44));
    // A vehicle of 12 inputs names its last one.
    fleet.Add(8, 12, {"", "", "", "", "", "", "", "", "", "", "", "Siren"});
    const auto twelve = Links(p, 8);
    const _tagAlarmLinkInfo* last = Find(twelve, 44);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ("IO_12(Siren)", Utf16Name(last->szName));
    // The vehicle's list has no no-link filter.
    EXPECT_EQ("T31127", name(109));
    EXPECT_EQ("T31297", name(-100));
}

TEST_F(QueryTest, PersonTerminalsLinkOnlyPeopleTypes) {
    // Set before Start, together with a vehicle whose last argument is "4".
    CSvrVer::GetInstance()->SetSvrMode(1002);
    Vehicles fleet;
    fleet.Add(7, 4, {}, "4");
    Plugin& p = Base();
    p.Start();
    std::vector<int> codes;
    for (const auto& l : Links(p, 7)) codes.push_back(l.nAlarmType);
    // Compares the complete list, so an extra type fails as well as a missing one.
    EXPECT_EQ(std::vector<int>({2, 17, 67, 211, 302}), codes);
}
