// User privileges and shields in every mode; the user map configuration.
#include "SwitchesFixture.h"

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/switches/UserMapConfig.h"

namespace swtest {
namespace {

using PrivilegeTest = SwitchesTest;

// Packs the flag and the id list in the form the manager takes: four bytes in host order, then
// terminated text. Flag 0 makes an administrator and 1 a user limited to the list.
void SetUser(int flag, const char* ids) {
    std::string record(4, '\0');
    std::memcpy(record.data(), &flag, 4);
    record += ids;
    record.push_back('\0');
    CUserPrivilegeManger::GetInstance()->SetUserPrivilege(record.data());
}

// The inverted ids 662 and 680 answer 1 as long as they are not in the list. Listing 662 therefore
// takes it away, while listing 613 grants it.
TEST_F(PrivilegeTest, ModesOfTheServerFlag) {
    CUserPrivilegeManger* p = CUserPrivilegeManger::GetInstance();
    // before any login: only the inverted ids answer 1
    EXPECT_EQ(p->IsAdmin(), 0);
    EXPECT_EQ(p->IsPrivilege(613), 0);
    EXPECT_EQ(p->IsPrivilege(662), 1);
    EXPECT_EQ(p->IsPrivilege(680), 1);

    SetUser(1, "613,662,");
    EXPECT_EQ(p->IsAdmin(), 0);
    EXPECT_EQ(p->IsPrivilege(613), 1);
    EXPECT_EQ(p->IsPrivilege(662), 0);
    EXPECT_EQ(p->IsPrivilege(680), 1);
    EXPECT_EQ(p->IsPrivilege(621), 0);
    int* ids = nullptr;
    // Starts at -1 so that an unwritten count would be noticed. The trailing comma of the list
    // adds no id, so two are expected.
    int count = -1;
    p->GetPrivilege(&ids, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(ids[0], 613);
    EXPECT_EQ(ids[1], 662);
    // GetPrivilege hands out memory that belongs to the caller and goes back through
    // BASEKIT_Release.
    BASEKIT_Release(ids);

    // administrator: everything but the shields
    WriteFile("app.ini", "[SHIELD]\nLocalPrivilege=500,502\n");
    p->InitLocalShield();
    SetUser(0, "613");
    EXPECT_EQ(p->IsAdmin(), 1);
    // For an administrator the inverted ids need no special case: 662 and 680 answer 1 like the
    // rest, and the two local shields are the sole exceptions in the range.
    for (int id = 500; id <= 680; ++id) EXPECT_EQ(p->IsPrivilege(id), id == 500 || id == 502 ? 0 : 1) << id;
    // The pointer still has its released value here, since an empty list writes none. Just the
    // count may be used, and a second release would be an error.
    p->GetPrivilege(&ids, &count);
    EXPECT_EQ(count, 0);  // the list is not kept for an administrator
    EXPECT_EQ(CMgrAppInfo::GetInstance()->IsAdmin(), 1);
}

TEST_F(PrivilegeTest, AdministratorComesFromTheServerNotTheName) {
    CMgrAppInfo* app = CMgrAppInfo::GetInstance();
    // Each name is tried with both flags, so names that look like an administrator's gain nothing
    // with flag 1 and an ordinary name loses nothing with flag 0.
    for (const wchar_t* name : {L"Admin", L"aDmIn", L"Admin2", L"user"}) {
        app->SetLoginInfo(L"10.0.0.1", 6605, L"c", name, L"pw", L"10.0.0.1");
        SetUser(1, "613");
        EXPECT_EQ(app->IsAdmin(), 0) << name;
        SetUser(0, "");
        EXPECT_EQ(app->IsAdmin(), 1) << name;
    }
}

TEST_F(PrivilegeTest, VariantBitsAndModesShield) {
    CUserPrivilegeManger* p = CUserPrivilegeManger::GetInstance();
    CVersionsMgr* v = CVersionsMgr::GetInstance();

    v->SetVersionValue(1 << 13);
    SetUser(1, "621");
    EXPECT_EQ(p->IsPrivilege(613), 1);  // bit 13 allows the map without the list
    WriteFile("app.ini", "[SHIELD]\nLocalPrivilege=613\n");
    p->InitLocalShield();
    EXPECT_EQ(p->IsPrivilege(613), 0);  // unless shielded

    // Each row combines a variant with the client type and one configuration item, then names ids
    // that must or must not be shielded; the lists are samples, not the full set. Sub-variant bit
    // 0 lifts 651 and 624 from the shields of bit 0. Bit 3 shields 502 for client type 2 but not
    // for type 1. The last row shows that nothing is left from earlier rows.
    struct Case {
        int mask, subMask, clientType, pandrel;
        std::vector<int> shielded, notShielded;
    } cases[] = {
        {1 << 0, 0, 1, 0, {652, 613, 507, 651, 624}, {502, 504}},
        {1 << 0, 1, 1, 0, {652, 507}, {651, 624}},
        {1 << 17, 0, 1, 0, {626, 502, 506}, {504}},
        {1 << 11, 0, 1, 0, {664, 641, 505}, {500}},
        {1 << 3, 0, 1, 0, {654, 641, 500, 623, 624}, {502}},
        {1 << 3, 0, 2, 0, {502}, {}},
        {1 << 18, 0, 1, 0, {504}, {500}},
        {0, 0, 1, 1, {631, 509, 510}, {500}},
        {0, 0, 1, 0, {}, {500, 502, 509, 613}},
    };
    for (const Case& c : cases) {
        // Removes the shield on 613 written above, which would otherwise spoil the rows that
        // expect 613 to be free.
        WriteFile("app.ini", "");
        WriteFile("ver.ini", "[CLIENT_TYPE]\nType=" + std::to_string(c.clientType) + "\n");
        v->SetVersionValue(c.mask);
        v->SetSubVersionValue(c.subMask);
        switchcfg::UpdateInt(switchcfg::kPandrelMode, c.pandrel);
        // Works out the local shields from everything set just before, so it has to come last.
        p->InitLocalShield();
        for (int id : c.shielded) EXPECT_EQ(p->IsPrivilegeShield(id), 1) << c.mask << " id " << id;
        for (int id : c.notShielded) EXPECT_EQ(p->IsPrivilegeShield(id), 0) << c.mask << " id " << id;
    }
    // The item would stay set after the loop and go on adding its shields to the checks that
    // follow.
    switchcfg::UpdateInt(switchcfg::kPandrelMode, 0);

    // bit 27: the server shields; a later InitLocalShield drops them again
    v->SetVersionValue(1 << 27);
    p->InitLocalShield();
    EXPECT_EQ(p->IsPrivilegeShield(680), 0);
    SetUser(0, "");
    // The ids include ends of the shielded ranges, such as 628, 500 and 510; 629 lies just past
    // the first range and stays free.
    for (int id : {622, 628, 631, 641, 651, 657, 661, 664, 680, 500, 510}) EXPECT_EQ(p->IsPrivilegeShield(id), 1) << id;
    EXPECT_EQ(p->IsPrivilegeShield(629), 0);
    // The flag made this user an administrator, and the shield still wins.
    EXPECT_EQ(p->IsPrivilege(680), 0);
    // An empty list replaces the server shields, which removes those that bit 27 had added.
    p->SetShieldPrivilege(nullptr, 0);
    EXPECT_EQ(p->IsPrivilegeShield(680), 0);
    const int extra[] = {601, 602};
    p->SetShieldPrivilege(extra, 2);
    int* ids = nullptr;
    int count = 0;
    p->GetShieldPrivilege(&ids, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(ids[0], 601);
    BASEKIT_Release(ids);
}

TEST_F(PrivilegeTest, PersonOnlyServerClearsCachedItemsButNotTheFile) {
    const std::string config = "[CONFIG]\nJTT1078=1\nChuanStandard=1\nEVENT_MENU=1\n";
    WriteFile("config.ini", config);
    // The first read brings the file's value into the cache, so the 0 read later shows that the
    // cached item was cleared.
    EXPECT_EQ(switchcfg::ReadInt(switchcfg::kJtt1078), 1);
    // The mode is set before the user record, whose processing adds the shields and clears the
    // items. The file text is compared afterwards because the clearing must not be written back.
    CSvrVer::GetInstance()->SetSvrMode(1001);
    SetUser(1, "613");
    EXPECT_EQ(CUserPrivilegeManger::GetInstance()->IsPrivilegeShield(505), 1);
    EXPECT_EQ(CUserPrivilegeManger::GetInstance()->IsPrivilegeShield(509), 1);
    EXPECT_EQ(switchcfg::ReadInt(switchcfg::kJtt1078), 0);
    EXPECT_EQ(switchcfg::ReadInt(switchcfg::kChuanStandard), 0);
    EXPECT_EQ(switchcfg::ReadInt(switchcfg::kEventMenu), 0);
    EXPECT_EQ(ReadFile("config.ini"), config);

    // item 644 clears 168 and 640 in the cache
    CSvrVer::GetInstance()->SetSvrMode(0);
    WriteFile("config.ini", "[CONFIG]\nChuanStandard=1\n");
    WriteFile("app.ini", "[CONFIG]\nXinJiang=1\n[Scrapyard]\nEnable=1\n");
    SetUser(1, "");
    EXPECT_EQ(switchcfg::ReadInt(switchcfg::kChuanStandard), 0);
    EXPECT_EQ(switchcfg::ReadInt(switchcfg::kScrapyardEnable), 0);
    EXPECT_EQ(Ini("app.ini", L"Scrapyard", L"Enable"), L"1");
}

TEST_F(PrivilegeTest, JunkPrivilegeListsAndRecords) {
    CUserPrivilegeManger* p = CUserPrivilegeManger::GetInstance();
    p->SetUserPrivilege(nullptr);  // ignored
    EXPECT_EQ(p->IsAdmin(), 0);
    // Empty pieces, text without a number, a negative id, a blank before 621x and a number too
    // large for an int stand side by side. A bad piece must not end the parsing, so 613 and 621
    // are still found.
    SetUser(1, ",,abc,613,,-5, 621x,99999999999999,\xff\xfe,");
    EXPECT_EQ(p->IsPrivilege(613), 1);
    EXPECT_EQ(p->IsPrivilege(621), 1);   // leading digits
    EXPECT_EQ(p->IsPrivilege(0), 1);     // a piece that is no number adds 0
    EXPECT_EQ(p->IsPrivilege(-5), 1);
    EXPECT_EQ(p->IsPrivilege(624), 0);
    // Any flag but 0 denies administrator rights, even a negative one, and the empty list replaces
    // the earlier one, so 613 is gone.
    SetUser(-7, "");
    EXPECT_EQ(p->IsAdmin(), 0);
    EXPECT_EQ(p->IsPrivilege(613), 0);
    // A null pointer counts as an empty list whatever the count says, be it 3 or -2, and null
    // output pointers are accepted as well.
    p->SetPrivilege(nullptr, 3);
    p->SetShieldPrivilege(nullptr, -2);
    p->GetPrivilege(nullptr, nullptr);
    // A marker that is compared but not dereferenced; it shows whether the call writes the
    // pointer.
    int* ids = reinterpret_cast<int*>(0x1);
    int count = 9;
    p->GetPrivilege(&ids, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ids, reinterpret_cast<int*>(0x1));  // not written for an empty set
    WriteFile("app.ini", "[SHIELD]\nLocalPrivilege=;,x,500,,\n");
    p->InitLocalShield();
    EXPECT_EQ(p->IsPrivilegeShield(500), 1);
}

// The reader ignores its answers, since either value is right while the lists change. What counts
// is that queries and replacements can overlap and that the last list holds at the end.
TEST_F(PrivilegeTest, ConcurrentQueriesWhileTheHostChangesTheLists) {
    CUserPrivilegeManger* p = CUserPrivilegeManger::GetInstance();
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            (void)p->IsPrivilege(613);
            (void)p->IsPrivilegeShield(509);
        }
    });
    for (int i = 0; i < 500; ++i) {
        const int ids[] = {613, 509, i};
        p->SetPrivilege(ids, 3);
        // Passes the second and third id, 509 and i. As i stays below 500, the shields do not
        // touch 621, which is checked after the loop.
        p->SetShieldPrivilege(ids + 1, 2);
        SetUser(1, "613,621");
    }
    // Must come before the join, because the reader loops until it sees the flag.
    stop = true;
    reader.join();
    EXPECT_EQ(p->IsPrivilege(621), 1);
}

// Centre coordinates are whole millionths of a degree and come back as text: 113000000 gives
// "113.000000" and 22500000 gives "22.500000". A longitude of 0 makes both read as empty, even
// with a latitude set.
TEST(UserMapConfigTest, CentreAndLoadedFlag) {
    CUserMapConfig* m = CUserMapConfig::GetInstance();
    // A call without a configuration still marks loading as finished, so whoever waits for the
    // flag does not hang when the user has none.
    m->SetUserMapConfig(0, nullptr);
    EXPECT_EQ(m->IsLoadUserMapConfigFinish(), 1);
    EXPECT_EQ(m->GetMapType(), 0);
    _tagUserMapConfig cfg{};
    cfg.nMapType = 2;
    cfg.nCentreLong = 0;
    cfg.nCentreLat = 22500000;
    cfg.nZoom = 12;
    cfg.reserved[127] = 0x5A;
    m->SetUserMapConfig(1, &cfg);
    EXPECT_EQ(m->GetCentreLat(), L"");  // longitude 0: unset
    EXPECT_EQ(m->GetCentreLong(), L"");
    cfg.nCentreLong = 113000000;
    m->SetUserMapConfig(1, &cfg);
    EXPECT_EQ(m->GetCentreLong(), L"113.000000");
    EXPECT_EQ(m->GetCentreLat(), L"22.500000");
    EXPECT_EQ(m->GetMapZoom(), 12);
    EXPECT_EQ(m->GetUserMapConfig().reserved[127], 0x5A);
    m->SetUserMapConfig(0, nullptr);
    EXPECT_EQ(m->GetMapType(), 2);  // kept
}

}  // namespace
}  // namespace swtest
