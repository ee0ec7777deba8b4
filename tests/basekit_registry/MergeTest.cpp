// The three merges: first load, the change list of a second merge (table of
// cases), update semantics, group moves and removals, and what is alive after.
#include "RegistryFixture.h"

namespace regtest {
namespace {

class MergeTest : public RegistryTest {};

using Changes = std::vector<std::pair<uint32_t, int>>;
const Changes kRefused = {{0xFFFFFFFFu, -7}};  // GetChangeInfo returned 0, count untouched

// The first version every case starts from: company 1 with groups 2 and 3,
// vehicles 10, 11 in group 2 and 12 in group 3.
void Base(Lists& l) {
    l.Group(1, 0, "Company", 1);
    l.Group(2, 1, "East", 2);
    l.Group(3, 1, "West", 2);
    l.Vehicle(10, "V10", 2, {{100, "D100"}});
    l.Vehicle(11, "V11", 2, {{110, "D110"}});
    l.Vehicle(12, "V12", 3, {{120, "D120"}});
}

void RenameGroup(Lists& l, int id, const char* name) {
    for (CDevGroup* g : l.groups)
        if (g->GetGroupID() == id) {
            _tagGPSDEVGroup rec = *g->GetGroupInfo();
            SetText(rec.GroupName, sizeof(rec.GroupName), name);
            g->SetGroupInfo(&rec);
        }
}
void ReparentGroup(Lists& l, int id, int parent) {
    for (CDevGroup* g : l.groups)
        if (g->GetGroupID() == id) {
            _tagGPSDEVGroup rec = *g->GetGroupInfo();
            rec.ParentID = parent;
            g->SetGroupInfo(&rec);
        }
}
CVehicleBase* VehicleOf(Lists& l, int id) {
    for (CVehicleBase* v : l.vehicles)
        if (v->GetID() == id) return v;
    return nullptr;
}
void RemoveVehicle(Lists& l, int id) {
    for (auto it = l.vehicles.begin(); it != l.vehicles.end(); ++it)
        if ((*it)->GetID() == id) {
            CFactory::GetInstance()->DeleteVehicleObject(*it);
            l.vehicles.erase(it);
            return;
        }
}
void RemoveGroup(Lists& l, int id) {
    for (auto it = l.groups.begin(); it != l.groups.end(); ++it)
        if ((*it)->GetGroupID() == id) {
            CFactory::GetInstance()->DeleteGroupObject(*it);
            l.groups.erase(it);
            return;
        }
}

struct ChangeCase {
    const char* name;
    void (*edit)(Lists&);
    Changes expected;
};

const ChangeCase kChangeCases[] = {
    {"identical lists", [](Lists&) {}, {}},
    {"one vehicle removed, one added",
     [](Lists& l) {
         RemoveVehicle(l, 11);
         l.Vehicle(13, "V13", 2, {{130, "D130"}});
     },
     {{0x12, 11}, {0x22, 13}}},
    {"group renamed and channel 2 renamed",
     [](Lists& l) {
         RenameGroup(l, 3, "Westside");
         Lists::Edit(VehicleOf(l, 12), [](_tagGPSDevInfo& i) {
             SetText(reinterpret_cast<char*>(&i) + vehirec::kChnName + 16 * 2, 16, "Rear");
         });
     },
     {{0x41, 3}, {0x82, 12}}},
    {"vehicle renamed and moved",
     [](Lists& l) {
         Lists::Edit(VehicleOf(l, 10), [](_tagGPSDevInfo& i) {
             SetText(i.VehiIDNO, sizeof(i.VehiIDNO), "V10-new");
             i.GroupID = 3;
         });
     },
     {{0x142, 10}}},
    {"channel count changed", [](Lists& l) { Lists::Edit(VehicleOf(l, 11), [](_tagGPSDevInfo& i) { i.ChnCount = 8; }); },
     {{0x82, 11}}},
    {"new group under a known parent", [](Lists& l) { l.Group(4, 1, "North", 2); }, {{0x21, 4}}},
    {"group moved", [](Lists& l) { ReparentGroup(l, 3, 2); }, kRefused},
    {"group removed", [](Lists& l) { RemoveGroup(l, 3); }, kRefused},
    {"new top-level group", [](Lists& l) { l.Group(8, 0, "Top", 1); }, kRefused},
};

TEST_F(MergeTest, ChangeListOfASecondMerge) {
    for (const ChangeCase& c : kChangeCases) {
        SCOPED_TRACE(c.name);
        Registry()->FreeDevInfo();
        Lists first;
        Base(first);
        MergeNormal(first);
        EXPECT_EQ(ChangeList(), kRefused);  // a first load has nothing to compare with
        Lists second;
        Base(second);
        c.edit(second);
        MergeNormal(second);
        EXPECT_EQ(ChangeList(), c.expected);
        // Reading does not empty the list.
        EXPECT_EQ(ChangeList(), c.expected);
    }
}

TEST_F(MergeTest, IdenticalSecondMergeAllocatesNothing) {
    Lists l;
    Base(l);
    MergeNormal(l);
    MergeNormal(l);
    _tagChangeInfo_S* out = reinterpret_cast<_tagChangeInfo_S*>(0x10);
    int count = 5;
    EXPECT_EQ(Registry()->GetChangeInfo(&out, count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(out, reinterpret_cast<_tagChangeInfo_S*>(0x10));
    // Emptied stores: the list no longer describes them.
    Registry()->FreeDevInfo();
    EXPECT_EQ(ChangeList(), kRefused);
}

TEST_F(MergeTest, UpdateKeepsIdsHandlesAndTreePositionAcrossARenumbering) {
    Lists first;
    Base(first);
    MergeNormal(first);
    auto* r = Registry();
    CVehicleFunc before = r->FindVehicleByID(10);
    CDevFunc oldDev = r->FindDvsDeviceByIDNO("D100");
    ASSERT_TRUE(oldDev.IsValid());

    Lists second;
    Base(second);
    Lists::Edit(VehicleOf(second, 10), [](_tagGPSDevInfo& i) { SetText(i.VehiIDNO, sizeof(i.VehiIDNO), "V10-B"); });
    MergeNormal(second);

    EXPECT_FALSE(r->FindVehicleByIDNO("V10").IsValid());
    EXPECT_EQ(r->FindVehicleByIDNO("V10-B").GetData(), before.GetData());  // same object, same id
    CVehicleBase** out = nullptr;
    int count = 0;
    r->GetGroupDevID(2, &out, count, -1, -1, -1);
    EXPECT_EQ(IdsOf(out, count), std::vector<int>({10, 11}));
    // A device the list brings unchanged stays the same object.
    EXPECT_EQ(r->FindDvsDeviceByIDNO("D100").GetData(), oldDev.GetData());

    // A changed device record replaces the device; the old handle still holds the
    // old, intact one.
    Lists third;
    Base(third);
    Lists::Edit(VehicleOf(third, 10), [](_tagGPSDevInfo& i) { SetText(i.VehiIDNO, sizeof(i.VehiIDNO), "V10-B"); });
    CDevBase* d = VehicleOf(third, 10)->GetDevList().front();
    _tagGPSVehiDevRelation rec = *d->GetDevRelationInfo();
    SetText(rec.Sim, sizeof(rec.Sim), "13900000000");
    d->SetDevRelationInfo(&rec);
    MergeNormal(third);
    CDevFunc newDev = r->FindDvsDeviceByIDNO("D100");
    ASSERT_TRUE(newDev.IsValid());
    EXPECT_NE(newDev.GetData(), oldDev.GetData());
    EXPECT_EQ(newDev.GetData()->GetSim(), L"13900000000");
    EXPECT_EQ(oldDev.GetID(), 100);
    EXPECT_STREQ(oldDev.GetDevIDNOForChar(), "D100");
    EXPECT_EQ(r->FindVehicleFromDev("D100").GetData(), before.GetData());
}

// What a first load keeps of the caller's objects: a vehicle nobody else holds
// (with devices only it lists) is kept itself; one shared with a handle, another
// list or another store is copied, so the store never changes an object under a
// holder it does not know.
TEST_F(MergeTest, KeepsTheCallersVehicleOnlyWhenNobodyElseHoldsIt) {
    struct Case {
        const char* name;
        void (*share)(CVehicleBase* v, CVehicleBase* other, std::vector<CVehicleFunc>& holders,
                      std::vector<CDevFunc>& devs);
        bool kept;
    };
    const Case cases[] = {
        {"held by the caller alone", [](CVehicleBase*, CVehicleBase*, std::vector<CVehicleFunc>&, std::vector<CDevFunc>&) {}, true},
        {"vehicle held by a handle",
         [](CVehicleBase* v, CVehicleBase*, std::vector<CVehicleFunc>& h, std::vector<CDevFunc>&) { h.emplace_back(v); }, false},
        {"device held by a handle",
         [](CVehicleBase* v, CVehicleBase*, std::vector<CVehicleFunc>&, std::vector<CDevFunc>& d) {
             d.emplace_back(v->GetDevList().front());
         },
         false},
        {"device names another owner",
         [](CVehicleBase* v, CVehicleBase* other, std::vector<CVehicleFunc>&, std::vector<CDevFunc>&) {
             v->GetDevList().front()->SetDevVehicleHandle(other);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CVehicleFunc> holders;
        std::vector<CDevFunc> devs;
        {
            Lists l;
            CVehicleBase* v = l.Vehicle(1, "V1", 0, {{1, "D1"}});
            CVehicleBase* other = l.Vehicle(2, "V2", 0);  // a vehicle the list also holds
            c.share(v, other, holders, devs);
            MergeNormal(l);
            CVehicleFunc stored = Registry()->FindVehicleByID(1);
            EXPECT_EQ(stored.GetData() == v, c.kept);
            EXPECT_EQ(Registry()->FindVehicleFromDev("D1").GetData(), stored.GetData());
            EXPECT_EQ(Registry()->FindDvsDeviceByIDNO("D1").GetData()->GetDevVehicleHandle(), stored.GetData());
            if (!c.kept) v->GetDevList().front()->SetDevVehicleHandle(v);
        }
        // The caller released its list: the store's objects live on, and go with it.
        EXPECT_STREQ(Registry()->FindVehicleByID(1).GetData()->GetVehicleIDNOForChar(), "V1");
        holders.clear();
        devs.clear();
        Registry()->FreeDevInfo();
        EXPECT_EQ(LiveSinceSetUp(CFactory::kVehicle), 0);
        EXPECT_EQ(LiveSinceSetUp(CFactory::kDevice), 0);
    }
    // The same objects handed to both stores: the second store copies them.
    Lists both;
    CVehicleBase* v = both.Vehicle(2, "V2", 0, {{2, "D2"}});
    MergeNormal(both);
    Registry()->UpdatePttVehiAndGroupInfo(both.V(), both.VN(), both.G(), both.GN());
    CVehicleBase** out = nullptr;
    int count = 0;
    Registry()->GetAllPttVehiIDMap(&out, count);
    ASSERT_EQ(count, 1);
    EXPECT_NE(out[0], v);
    BASEKIT_Release(out);
    EXPECT_EQ(Registry()->FindVehicleByID(2).GetData(), v);
}

// A reload from new objects updates the stored ones in place and makes nothing:
// once the caller releases the second list only the stored objects are alive.
TEST_F(MergeTest, ReloadOfAnEqualListMakesNoObject) {
    {
        Lists first;
        Base(first);
        MergeNormal(first);
    }
    const long vehicles = LiveSinceSetUp(CFactory::kVehicle);
    const long devices = LiveSinceSetUp(CFactory::kDevice);
    CVehicleFunc held = Registry()->FindVehicleByID(11);
    {
        Lists second;
        Base(second);
        MergeNormal(second);
        EXPECT_EQ(ChangeList(), Changes{});
    }
    EXPECT_EQ(LiveSinceSetUp(CFactory::kVehicle), vehicles);
    EXPECT_EQ(LiveSinceSetUp(CFactory::kDevice), devices);
    EXPECT_EQ(Registry()->FindVehicleByID(11).GetData(), held.GetData());
}

// A caller that keeps its list, edits one of its objects (now the stored one)
// and hands the list back: the change list cannot tell what changed and is
// refused, and the maps follow the edit.
TEST_F(MergeTest, HandedBackEditedListIsRefusedAndReindexed) {
    Lists l;
    Base(l);
    MergeNormal(l);
    MergeNormal(l);
    EXPECT_EQ(ChangeList(), Changes{});  // handed back as it was: nothing changed
    Lists::Edit(VehicleOf(l, 10), [](_tagGPSDevInfo& i) {
        SetText(i.VehiIDNO, sizeof(i.VehiIDNO), "V10-x");
        i.GroupID = 3;
    });
    MergeNormal(l);
    EXPECT_EQ(ChangeList(), kRefused);
    auto* r = Registry();
    EXPECT_FALSE(r->FindVehicleByIDNO("V10").IsValid());
    EXPECT_EQ(r->FindVehicleByIDNO("V10-x").GetID(), 10);
    EXPECT_EQ(r->FindVehicleFromDev("D100").GetID(), 10);
    CVehicleBase** out = nullptr;
    int count = 0;
    r->GetGroupDevID(3, &out, count, -1, -1, -1);
    EXPECT_EQ(IdsOf(out, count), std::vector<int>({10, 12}));
    MergeNormal(l);
    EXPECT_EQ(ChangeList(), Changes{});
}

// A stored vehicle renamed and moved through a handle, then removed by the next
// download: no map keeps its old number or group (the freed object would be
// handed out again).
TEST_F(MergeTest, EditsThroughHandlesAreFollowedByTheNextMerge) {
    {
        Lists first;
        Base(first);
        MergeNormal(first);
    }
    auto* r = Registry();
    {
        CVehicleFunc v = r->FindVehicleByID(11);
        Lists::Edit(v.GetData(), [](_tagGPSDevInfo& i) { SetText(i.VehiIDNO, sizeof(i.VehiIDNO), "V11-h"); });
        v.SetGroup(3);
        CDevFunc d = r->FindDvsDeviceByIDNO("D110");
        _tagGPSVehiDevRelation rec = *d.GetData()->GetDevRelationInfo();
        SetText(rec.DevIDNO, sizeof(rec.DevIDNO), "D110-h");
        d.GetData()->SetDevRelationInfo(&rec);
    }
    Lists second;
    Base(second);
    RemoveVehicle(second, 11);
    MergeNormal(second);
    EXPECT_EQ(ChangeList(), (Changes{{0x12, 11}}));
    for (const char* number : {"V11", "V11-h"}) EXPECT_FALSE(r->FindVehicleByIDNO(number).IsValid()) << number;
    for (const char* dev : {"D110", "D110-h"}) {
        EXPECT_FALSE(r->FindVehicleFromDev(dev).IsValid()) << dev;
        EXPECT_FALSE(r->FindDvsDeviceByIDNO(dev).IsValid()) << dev;
    }
    CVehicleBase** out = nullptr;
    int count = 0;
    r->GetGroupDevID(2, &out, count, -1, -1, -1);
    EXPECT_EQ(IdsOf(out, count), std::vector<int>({10}));
    r->GetGroupDevID(3, &out, count, -1, -1, -1);
    EXPECT_EQ(IdsOf(out, count), std::vector<int>({12}));
}

TEST_F(MergeTest, MovedVehicleLeavesItsOldGroup) {
    Lists first;
    Base(first);
    MergeNormal(first);
    Lists second;
    Base(second);
    Lists::Edit(VehicleOf(second, 11), [](_tagGPSDevInfo& i) { i.GroupID = 3; });
    MergeNormal(second);
    CVehicleBase** out = nullptr;
    int count = 0;
    Registry()->GetGroupDevID(2, &out, count, -1, -1, -1);
    EXPECT_EQ(IdsOf(out, count), std::vector<int>({10}));
    Registry()->GetGroupDevID(3, &out, count, -1, -1, -1);
    EXPECT_EQ(IdsOf(out, count), std::vector<int>({11, 12}));
    Registry()->GetGroupAllDevID(1, &out, count, -1, -1, -1);
    EXPECT_EQ(IdsOf(out, count), std::vector<int>({10, 11, 12}));
}

TEST_F(MergeTest, MovedGroupKeepsItsMembersAndChildren) {
    Lists first;
    Base(first);
    first.Group(5, 3, "West shift", 3);
    first.Vehicle(14, "V14", 5);
    MergeNormal(first);
    Lists second;
    Base(second);
    second.Group(5, 3, "West shift", 3);
    second.Vehicle(14, "V14", 5);
    ReparentGroup(second, 3, 2);  // West (with its child 5) moves under East
    MergeNormal(second);
    auto* r = Registry();
    EXPECT_EQ(r->GetCount(3, 1), 1);  // its own member 12
    EXPECT_EQ(r->GetCount(3, 2), 2);  // and 14 of the child group
    EXPECT_EQ(r->GetCount(2, 2), 4);  // East now holds 10, 11 and the moved subtree
    EXPECT_EQ(r->GetCount(1, 2), 4);
}

TEST_F(MergeTest, RemovedGroupIsFreedAndItsVehiclesStayListed) {
    Lists first;
    Base(first);
    MergeNormal(first);
    const long groupsAfterFirst = LiveSinceSetUp(CFactory::kGroup);
    Lists second;
    Base(second);
    RemoveGroup(second, 3);  // vehicle 12 still names group 3
    MergeNormal(second);
    auto* r = Registry();
    EXPECT_EQ(r->FindDvsGroupByID(3), nullptr);
    // The caller's second list is alive; of the registry's groups one was freed.
    EXPECT_EQ(LiveSinceSetUp(CFactory::kGroup), groupsAfterFirst + second.GN() - 1);
    EXPECT_EQ(r->GetCount(3, 1), 1);  // the node of group 3 keeps its member
    CDevGroup** groups = nullptr;
    int count = 0;
    r->GetGroup(&groups, count);
    EXPECT_EQ(count, 2);
    BASEKIT_Release(groups);
}

TEST_F(MergeTest, AppendAddsAndUpdatesWithoutRemoving) {
    Lists all;
    Base(all);
    Registry()->UpdatePttVehiAndGroupInfo(all.V(), all.VN(), all.G(), all.GN());
    Lists subset;
    subset.Group(2, 1, "East renamed", 2);
    subset.Vehicle(11, "V11", 2, {{110, "D110"}});
    subset.Vehicle(20, "V20", 2, {{200, "D200"}});
    Registry()->AppendPttVehiAndGroupInfo(subset.V(), subset.VN(), subset.G(), subset.GN());
    CVehicleBase** out = nullptr;
    int count = 0;
    Registry()->GetAllPttVehiIDMap(&out, count);
    EXPECT_EQ(IdsOf(out, count), std::vector<int>({10, 11, 12, 20}));
    EXPECT_EQ(Registry()->FindDvsGroupByID(3)->GetGroupName(), L"West");
    EXPECT_EQ(Registry()->FindDvsGroupByID(2)->GetGroupName(), L"East renamed");
    // The push-to-talk merges leave the change list alone.
    EXPECT_EQ(ChangeList(), kRefused);
}

TEST_F(MergeTest, ReplacedDevicesKeepANewerLiveState) {
    Lists first;
    first.Vehicle(1, "V1", 0, {{1, "D1", true, T(2026, 6, 15, 8)}, {2, "D2", true, T(2026, 6, 15, 8)}});
    MergeNormal(first);
    // A live state arrives after the download.
    CVehicleFunc v = Registry()->FindVehicleByID(1);
    _GPSVehicleState live = *Registry()->FindDvsDeviceByIDNO("D1").GetVehiRunning();
    live.Gps.Time = T(2026, 6, 15, 11);
    v.GetData()->UpdateVehiRunning(&live, 1);
    // The next download still carries the older states (and a newer one for D2).
    Lists second;
    second.Vehicle(1, "V1", 0, {{1, "D1", true, T(2026, 6, 15, 8)}, {2, "D2", true, T(2026, 6, 15, 9)}});
    MergeNormal(second);
    EXPECT_EQ(Registry()->FindDvsDeviceByIDNO("D1").GetVehiRunning()->Gps.Time.Hour, 11u);
    EXPECT_EQ(Registry()->FindDvsDeviceByIDNO("D2").GetVehiRunning()->Gps.Time.Hour, 9u);
}

TEST_F(MergeTest, DuplicateVehicleNumberIsOwnedOnceAndTakesOverTheNumber) {
    Lists first;
    first.Vehicle(1, "SAME", 0, {{1, "D1"}});
    first.Vehicle(2, "SAME", 0, {{2, "D2"}});
    MergeNormal(first);
    auto* r = Registry();
    EXPECT_EQ(r->FindVehicleByIDNO("SAME").GetID(), 1);
    EXPECT_TRUE(r->FindVehicleByID(2).IsValid());
    EXPECT_EQ(r->FindVehicleFromDev("D2").GetID(), 2);
    // The holder leaves: the other vehicle takes the number.
    Lists second;
    second.Vehicle(2, "SAME", 0, {{2, "D2"}});
    MergeNormal(second);
    EXPECT_EQ(r->FindVehicleByIDNO("SAME").GetID(), 2);
    r->FreeDevInfo();
    EXPECT_EQ(LiveSinceSetUp(CFactory::kVehicle), first.VN() + second.VN());
    EXPECT_EQ(LiveSinceSetUp(CFactory::kDevice), 3);
}

TEST_F(MergeTest, ObjectsOfRemovedVehiclesLiveWhileHandlesHoldThem) {
    Lists first;
    Base(first);
    MergeNormal(first);
    CVehicleFunc held = Registry()->FindVehicleByID(12);
    CDevFunc heldDev = Registry()->FindDvsDeviceByIDNO("D120");
    Lists second;
    Base(second);
    RemoveVehicle(second, 12);
    MergeNormal(second);
    EXPECT_FALSE(Registry()->FindVehicleByID(12).IsValid());
    EXPECT_FALSE(Registry()->FindDvsDeviceByIDNO("D120").IsValid());
    EXPECT_EQ(held.GetID(), 12);
    EXPECT_STREQ(held.GetData()->GetVehicleIDNOForChar(), "V12");
    EXPECT_EQ(heldDev.GetID(), 120);
    Registry()->FreeDevInfo();
    EXPECT_EQ(held.GetID(), 12);
}

}  // namespace
}  // namespace regtest
