// Finders by id, vehicle number, device number and device id, names, groups and
// companies; the two stores; the login company; the model's seam answered by the
// registry.
#include "RegistryFixture.h"

namespace regtest {
namespace {

class LookupTest : public RegistryTest {};

TEST_F(LookupTest, EmptyRegistryFindsNothingAndAllocatesNothing) {
    auto* r = Registry();
    EXPECT_FALSE(r->FindVehicleByID(1).IsValid());
    EXPECT_FALSE(r->FindVehicleByIDNO("A").IsValid());
    EXPECT_FALSE(r->FindVehicleFromDev("D").IsValid());
    EXPECT_FALSE(r->FindVechicleFromDevID(1).IsValid());
    EXPECT_FALSE(r->FindDvsDeviceByID(1).IsValid());
    EXPECT_FALSE(r->FindDvsDeviceByIDNO("D").IsValid());
    EXPECT_FALSE(r->FindDevByVehicleID(1).IsValid());
    EXPECT_EQ(r->FindDvsGroupByID(1), nullptr);
    EXPECT_EQ(r->FindCompanyGroupByID(1), nullptr);
    EXPECT_EQ(r->FindGroupByName(L"x"), nullptr);
    EXPECT_EQ(r->GetLoginCompanyID(), 0);

    CVehicleBase** out = reinterpret_cast<CVehicleBase**>(0x1);  // must stay untouched
    int count = 5;
    EXPECT_EQ(r->GetAllVehiMap(&out, count, -1, -1, -1), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(out, reinterpret_cast<CVehicleBase**>(0x1));
    count = 3;
    r->GetAllVehiMap(nullptr, count, -1, -1, -1);  // a null array pointer still gets the count
    EXPECT_EQ(count, 0);

    CDevGroup** groups = reinterpret_cast<CDevGroup**>(0x2);
    count = 9;
    r->SearchCompany(L"x", &groups, count);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(groups, reinterpret_cast<CDevGroup**>(0x2));
}

TEST_F(LookupTest, EveryKeyFindsTheStoredVehicle) {
    Lists l;
    l.Group(1, 0, "Company");
    CVehicleBase* input = l.Vehicle(10, "V10", 1, {{100, "D100"}, {101, "D101"}});
    MergeNormal(l);
    auto* r = Registry();

    CVehicleFunc byId = r->FindVehicleByID(10);
    ASSERT_TRUE(byId.IsValid());
    EXPECT_EQ(byId.GetData(), input);  // nobody else held it: the registry keeps the caller's object
    EXPECT_EQ(r->FindVehicleByIDNO("V10").GetData(), byId.GetData());
    EXPECT_EQ(r->FindVehicleFromDev("D101").GetData(), byId.GetData());
    EXPECT_EQ(r->FindVechicleFromDevID(100).GetData(), byId.GetData());
    CDevFunc dev = r->FindDvsDeviceByIDNO("D101");
    ASSERT_TRUE(dev.IsValid());
    EXPECT_EQ(dev.GetID(), 101);
    EXPECT_EQ(r->FindDvsDeviceByID(101).GetData(), dev.GetData());
    EXPECT_EQ(r->FindDvsDeviceByIDNO(std::wstring(L"D101")).GetData(), dev.GetData());
    EXPECT_EQ(dev.GetData()->GetDevVehicleHandle(), byId.GetData());
    EXPECT_EQ(r->FindDevByVehicleID(10).GetID(), 100);  // the main device
    EXPECT_EQ(r->CheckGroupID(1), 1);
    EXPECT_EQ(r->CheckGroupID(2), 0);
    EXPECT_EQ(r->GetVehicleNum(), 1);
    EXPECT_EQ(r->GetCount(6), 2);

    // A handle carries one reference of its own.
    const int32_t refs = byId.GetData()->GetRefCount();
    {
        CVehicleFunc again = r->FindVehicleByID(10);
        EXPECT_EQ(byId.GetData()->GetRefCount(), refs + 1);
    }
    EXPECT_EQ(byId.GetData()->GetRefCount(), refs);
}

TEST_F(LookupTest, NormalStoreFirstThenPushToTalk) {
    Lists normal, ptt;
    normal.Vehicle(5, "N5", 0, {{50, "ND50"}});
    ptt.Vehicle(5, "P5", 0, {{51, "PD51"}});
    ptt.Vehicle(6, "P6", 0, {{60, "PD60"}});
    MergeNormal(normal);
    Registry()->UpdatePttVehiAndGroupInfo(ptt.V(), ptt.VN(), ptt.G(), ptt.GN());
    auto* r = Registry();
    EXPECT_EQ(r->FindVehicleByID(5).GetData()->GetID(), 5);
    EXPECT_STREQ(r->FindVehicleByID(5).GetData()->GetVehicleIDNOForChar(), "N5");  // present in both
    EXPECT_TRUE(r->FindVehicleByID(6).IsValid());                                // only in push-to-talk
    EXPECT_TRUE(r->FindVehicleFromDev("PD60").IsValid());
    EXPECT_TRUE(r->FindVehicleByIDNO("P5").IsValid());
    EXPECT_EQ(r->GetVehicleNum(), 1);  // counts read the normal store
}

TEST_F(LookupTest, NameLookupsNeedTheVehicleNumberAndTheExactName) {
    Lists l;
    CVehicleBase* v = l.Vehicle(1, "Truck 1", 0);
    (void)v;
    MergeNormal(l);
    // On new servers the display name is the vehicle number.
    EXPECT_TRUE(Registry()->FindDevByName(L"Truck 1").IsValid());
    EXPECT_FALSE(Registry()->FindDevByName(L"truck 1").IsValid());
    EXPECT_FALSE(Registry()->FindDevByName(L"Truck").IsValid());
    EXPECT_TRUE(Registry()->FindDevByNameAndPlate(L"Truck 1").IsValid());
    modelsettings::SetConfigItem(140, 1);  // the name with plate colour now adds the colour
    EXPECT_FALSE(Registry()->FindDevByNameAndPlate(L"Truck 1").IsValid());
}

TEST_F(LookupTest, GroupsCompaniesAndNames) {
    Lists l;
    l.Group(1, 0, "North", 1);
    l.Group(2, 1, "Depot", 2);
    l.Group(3, 2, "Shift", 3);
    l.Vehicle(7, "V7", 3);
    MergeNormal(l);
    auto* r = Registry();
    ASSERT_NE(r->FindCompanyGroupByID(3), nullptr);
    EXPECT_EQ(r->FindCompanyGroupByID(3)->GetGroupID(), 1);
    EXPECT_EQ(r->FindCompanyGroupByID(1)->GetGroupID(), 1);
    EXPECT_EQ(r->FindGroupByName(L"dEPOT")->GetGroupID(), 2);
    // The vehicle texts reach the group names through the model's seam.
    CVehicleFunc v = r->FindVehicleByID(7);
    EXPECT_EQ(v.GetData()->GetCompanyName(), L"North");
    EXPECT_EQ(v.GetData()->GetGroupName(), L"Shift");
    // A device asks the registry for its owner (no test hook installed).
    CDevFunc none = r->FindDvsDeviceByIDNO("x");
    EXPECT_FALSE(none.IsValid());
}

TEST_F(LookupTest, DeviceOwnerComesFromTheRegistry) {
    Lists l;
    l.Vehicle(1, "OWNER", 0, {{11, "DEV11"}});
    MergeNormal(l);
    CDevFunc dev = Registry()->FindDvsDeviceByIDNO("DEV11");
    ASSERT_TRUE(dev.IsValid());
    CVehicleFunc owner = dev.GetData()->FindOwnerVehicle();
    EXPECT_EQ(owner.GetData(), Registry()->FindVehicleByID(1).GetData());
    EXPECT_EQ(dev.GetData()->GetVehicleName(), L"OWNER");
}

// The owner a device remembers follows the registry: a merge that gives its number
// to another vehicle, a clear, and a new relation record on the device are seen by
// the next question, which answers as FindVehicleFromDev of the number does.
TEST_F(LookupTest, RememberedOwnerFollowsMergesClearsAndANewNumber) {
    Lists first;
    first.Vehicle(1, "FIRST", 0, {{11, "DEV11"}});
    first.Vehicle(2, "OTHER", 0, {{12, "DEV12"}});
    MergeNormal(first);
    Lists mine;  // the caller's own device object with the same number
    CVehicleBase* holder = mine.Vehicle(9, "MINE", 0, {{11, "DEV11"}});
    CDevBase* dev = holder->GetDevList().front();
    auto owner = [&] { return Registry()->FindOwnerOfDevice(dev).GetData(); };
    ASSERT_NE(owner(), nullptr);
    EXPECT_EQ(owner(), Registry()->FindVehicleByID(1).GetData());
    EXPECT_EQ(owner(), Registry()->FindVehicleByID(1).GetData()) << "remembered";

    Lists second;  // DEV11 moves to vehicle 3, vehicle 1 goes
    second.Vehicle(2, "OTHER", 0, {{12, "DEV12"}});
    second.Vehicle(3, "THIRD", 0, {{11, "DEV11"}});
    MergeNormal(second);
    EXPECT_EQ(owner(), Registry()->FindVehicleByID(3).GetData());
    EXPECT_EQ(owner(), Registry()->FindVehicleFromDev("DEV11").GetData());

    _tagGPSVehiDevRelation rec = *dev->GetDevRelationInfo();
    std::snprintf(rec.DevIDNO, sizeof(rec.DevIDNO), "DEV12");
    dev->SetDevRelationInfo(&rec);
    EXPECT_EQ(owner(), Registry()->FindVehicleByID(2).GetData());

    Registry()->FreeDevInfo();
    EXPECT_EQ(owner(), nullptr);
}

TEST_F(LookupTest, LoginCompanyClimbsCompaniesIsCachedAndResetByAMerge) {
    Lists l;
    l.Group(4, 9, "Branch", 2);   // lowest id; its parent 9 is the company
    l.Group(9, 0, "Head", 1);
    MergeNormal(l);
    modelsettings::SetAdmin(true);
    EXPECT_EQ(Registry()->GetLoginCompanyID(), -1);
    modelsettings::SetAdmin(false);
    EXPECT_EQ(Registry()->GetLoginCompanyID(), 9);

    Lists other;
    other.Group(20, 0, "Other", 1);
    MergeNormal(other);
    EXPECT_EQ(Registry()->GetLoginCompanyID(), 20);  // not the first login's value
    Registry()->FreeDevInfo();
    EXPECT_EQ(Registry()->GetLoginCompanyID(), 0);
}

TEST_F(LookupTest, HostileListsMergeIntoAConsistentRegistry) {
    Lists l;
    l.Group(1, 1, "Self", 2);       // its own parent
    l.Group(2, 3, "A", 2);          // 2 -> 3 -> 2: a cycle
    l.Group(3, 2, "B", 2);
    l.Group(4, 77, "Dangling", 2);  // parent never sent
    l.Group(4, 0, "Second four", 1);
    l.Group(5, 0, "", 1);           // empty name
    l.Vehicle(1, "SAME", 2, {{1, "D1"}});
    l.Vehicle(1, "OTHER", 2, {{2, "D2"}});  // equal id: the first wins
    l.Vehicle(2, "V2", 4, {{3, "D1"}});     // a device number already taken
    l.vehicles.push_back(nullptr);          // a hole in the caller's array
    Registry()->UpdateVehiAndGroupInfo(l.V(), l.VN(), l.G(), l.GN());
    l.vehicles.pop_back();
    auto* r = Registry();
    EXPECT_EQ(r->GetVehicleNum(), 2);
    EXPECT_STREQ(r->FindVehicleByID(1).GetData()->GetVehicleIDNOForChar(), "SAME");
    EXPECT_FALSE(r->FindVehicleByIDNO("OTHER").IsValid());
    EXPECT_EQ(r->FindDvsGroupByID(4)->GetGroupName(), L"Dangling");
    EXPECT_EQ(r->FindVehicleFromDev("D1").GetID(), 1);  // first holder of the number
    // Walks over the cyclic groups end.
    EXPECT_EQ(r->FindCompanyGroupByID(2), nullptr);
    EXPECT_EQ(r->FindCompanyGroupByID(1), nullptr);
    EXPECT_EQ(r->GetLoginCompanyID(), 1);  // lowest group; no company above it
    CVehicleBase** out = nullptr;
    int count = 0;
    r->GetGroupAllDevID(2, &out, count, -1, -1, -1);
    EXPECT_EQ(IdsOf(out, count), std::vector<int>({1}));
    // 2 hangs under 3; 3 under 2 would close the cycle, so 3 stays at the top.
    EXPECT_EQ(r->GetCount(3, 2), 1);
    EXPECT_EQ(r->GetCount(2, 2), 1);
    CDevGroup** groups = nullptr;
    EXPECT_EQ(r->GetGroup(&groups, count), 5);
    BASEKIT_Release(groups);
    // Nothing leaks: after emptying, only the caller's objects are alive.
    r->FreeDevInfo();
    EXPECT_EQ(LiveSinceSetUp(CFactory::kVehicle), l.VN());
    EXPECT_EQ(LiveSinceSetUp(CFactory::kGroup), l.GN());
    EXPECT_EQ(LiveSinceSetUp(CFactory::kDevice), 3);
}

}  // namespace
}  // namespace regtest
