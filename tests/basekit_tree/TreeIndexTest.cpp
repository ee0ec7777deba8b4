// The tree index: registration and use counts, the item maps both ways, custom
// and push-to-talk entries, item types, copy-outs and the vehicle of an item.
#include "TreeFixture.h"

using namespace treetest;

namespace {

// Each test here starts with its control already registered in the index, which the plain TreeTest
// fixture leaves to the test.
class TreeIndexTest : public TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        // The result 1 means a new registration. A leftover entry for the same control would give
        // 0 and stop the test here.
        ASSERT_EQ(index->CreateTreeRootData(tree.get()), 1);
    }
    // Runs one of the index's "get all ids" methods, passed as a member pointer, on the fixture's
    // control. The method allocates the array and the caller owns it, so the ids are copied into a
    // vector before BASEKIT_Release gives the array back.
    std::vector<int> Ids(void (CTreeRootMgr::*get)(CTreeCtrl*, int**, int&)) {
        int* out = nullptr;
        int count = -1;
        (index->*get)(tree.get(), &out, count);
        std::vector<int> ids(out, out + count);
        BASEKIT_Release(out);
        return ids;
    }
    CTreeRootMgr* index = CTreeRootMgr::GetInstance();
};

}  // namespace

TEST_F(TreeIndexTest, RegistrationAndUseCounts) {
    TreeCtrl* t = tree.get();
    TreeItem root = t->InsertItem(L"root", 0, 0);
    index->SetRootItem(t, root);
    EXPECT_EQ(index->CreateTreeRootData(t), 0) << "a second registration is refused";
    EXPECT_EQ(index->FindRootItem(t), root) << "and leaves the first intact";

    // Finding the data takes a use of its own beside the one held by the registration, so every
    // successful find needs a matching FindUseFinish.
    CTreeRootData* data = index->FindTreeRootData(t);
    ASSERT_NE(data, nullptr);
    // Deleting ends the registration and its use. The use taken by the find above keeps the object
    // alive, so the count goes from two to one and lookups through the index already fail.
    index->DeleteTreeRootData(t);
    EXPECT_EQ(index->FindTreeRootData(t), nullptr);
    EXPECT_EQ(index->FindRootItem(t), nullptr) << "unregistered controls answer null";
    EXPECT_EQ(index->GetItemType(t, root), -1);
    EXPECT_EQ(data->FindRootItem(), root) << "the found data stays usable";
    data->SetGroupItem(3, root);
    index->FindUseFinish(data);
    EXPECT_EQ(data, nullptr) << "the last use destroys it and nulls the pointer";
    // A null pointer is accepted, so a caller can finish a failed find without a check.
    CTreeRootData* none = nullptr;
    index->FindUseFinish(none);

    // Once deleted, the same control can be registered afresh. Registration and find make two
    // uses, and finishing one leaves the registration's, so the pointer is not nulled.
    ASSERT_EQ(index->CreateTreeRootData(t), 1);
    CTreeRootData* again = index->FindTreeRootData(t);
    CTreeRootData* kept = again;
    index->FindUseFinish(again);
    EXPECT_EQ(again, kept) << "a use that is not the last leaves the pointer";
}

TEST_F(TreeIndexTest, ItemMapsBothWays) {
    TreeCtrl* t = tree.get();
    TreeItem a = t->InsertItem(L"a", 0, 0), b = t->InsertItem(L"b", 0, 0), c = t->InsertItem(L"c", 0, 0);
    index->SetGroupItem(t, 7, a);
    // Group 7 moves from a to b. Both directions must change together: 7 now leads to b, and a no
    // longer leads back to 7.
    index->SetGroupItem(t, 7, b);
    EXPECT_EQ(index->FindGroupItem(t, 7), b);
    EXPECT_EQ(index->IsGroupItem(t, b), 1);
    EXPECT_EQ(index->IsGroupItem(t, a), 0) << "the replaced item is forgotten";
    index->SetGroupItem(t, 9, c);
    EXPECT_EQ(Ids(&CTreeRootMgr::GetAllGroupID), (std::vector<int>{7, 9}));
    // Setting a null item removes the id, again in both directions.
    index->SetGroupItem(t, 7, nullptr);
    EXPECT_EQ(index->FindGroupItem(t, 7), nullptr);
    EXPECT_EQ(index->IsGroupItem(t, b), 0);
    // Item a was released when group 7 moved to b, so it can now stand for a vehicle and reports
    // only that type.
    index->SetVehicleItem(t, 100, a);
    EXPECT_EQ(index->GetItemType(t, a), CTreeRootData::kVehicleItem);
    EXPECT_EQ(index->GetItemType(t, c), CTreeRootData::kGroupItem);

    // Custom groups exist only once their item is set.
    index->SetCustomGroupVehicleItem(t, 3, 100, c);
    EXPECT_TRUE(Ids(&CTreeRootMgr::GetAllCustomGroupID).empty());
    TreeItem g3 = t->InsertItem(L"g3", 0, 0), g9 = t->InsertItem(L"g9", 0, 0);
    TreeItem v3 = t->InsertItem(L"v3", 0, 0, g3), v9 = t->InsertItem(L"v9", 0, 0, g9);
    // Group 9 is set before group 3, so the list {3, 9} expected further down shows ascending
    // order rather than order of insertion.
    index->SetCustomGroupItem(t, 9, g9);
    index->SetCustomGroupItem(t, 3, g3);
    // The id -1 means "any custom group" in the lookups below, so it cannot name a group itself;
    // it is missing from the ids listed later.
    index->SetCustomGroupItem(t, -1, g3);
    index->SetCustomGroupVehicleItem(t, 9, 100, v9);
    index->SetCustomGroupVehicleItem(t, 3, 100, v3);
    // Unlike SetGroupItem, which replaces, a second item for the pair of group 3 and vehicle 100
    // is ignored, so v3 stays.
    index->SetCustomGroupVehicleItem(t, 3, 100, v9);
    EXPECT_EQ(index->FindCustomGroupVehicleItem(t, 3, 100), v3) << "an existing pair is kept";
    // Vehicle 100 hangs under both 3 and 9. The search with -1 tries the lower id first and so
    // finds v3, not v9.
    EXPECT_EQ(index->FindCustomGroupVehicleItem(t, -1, 100), v3) << "the lowest custom group first";
    EXPECT_EQ(index->IsCustomGroupItem(t, g9, -1), 1);
    EXPECT_EQ(index->IsCustomGroupItem(t, g9, 3), 0);
    EXPECT_EQ(index->IsCustomGroupVehicleItem(t, v9, -1), 1);
    // The Ex variant also accepts vehicles under custom groups, while IsVehicleItem knows only the
    // normal vehicle map.
    EXPECT_EQ(index->IsVehicleItemEx(t, v9), 1);
    EXPECT_EQ(index->IsVehicleItem(t, v9), 0);
    EXPECT_EQ(index->GetItemType(t, g9), CTreeRootData::kCustomGroupItem);
    EXPECT_EQ(index->GetItemType(t, v9), CTreeRootData::kVehicleItem);
    EXPECT_EQ(Ids(&CTreeRootMgr::GetAllCustomGroupID), (std::vector<int>{3, 9}));
    index->SetCustomGroupItem(t, 9, nullptr);
    EXPECT_EQ(index->IsCustomGroupVehicleItem(t, v9, -1), 0) << "the entry went with its vehicles";

    // Push-to-talk entries.
    TreeItem pg = t->InsertItem(L"ptt", 0, 0), pm = t->InsertItem(L"member", 0, 0, pg);
    index->SetPttMemberItem(t, 5, 51, pm);
    EXPECT_EQ(index->IsPttMemberItem(t, pm), 0) << "no entry, no member";
    index->SetPttGroupItem(t, 5, pg);
    index->SetPttMemberItem(t, 5, 51, pm);
    EXPECT_EQ(index->IsPttMemberItem(t, pm), 1);
    EXPECT_EQ(index->GetItemType(t, pm), -1) << "push-to-talk items have no normal type";
    EXPECT_EQ(index->IsPttGroupItem(t, pg), 1);
    EXPECT_EQ(index->FindPttMemberItem(t, 5, 51), pm);
    int* out = nullptr;
    int count = 0;
    index->GetAllPttMemberID(t, 5, &out, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(out[0], 51);
    BASEKIT_Release(out);
    // The odd start value shows whether the call writes to the count at all; a result of 0 would
    // be a change too.
    count = -3;
    index->GetAllPttMemberID(t, 6, &out, count);
    EXPECT_EQ(count, -3) << "an unknown group leaves the outputs";
    index->SetPttMemberItem(t, 5, 51, nullptr);
    EXPECT_EQ(index->IsPttMemberItem(t, pm), 0);
}

// Follows an item to its vehicle by both routes: through the vehicle map for the normal tree, and
// through the member's device number for the push-to-talk tree.
TEST_F(TreeIndexTest, VehicleOfAnItem) {
    regtest::Lists l;
    l.Group(10, 0, "G");
    l.Vehicle(1, "A", 10, {{101, "D1", true}});
    l.Vehicle(2, "B", 10, {{102, "D2", true}});
    regtest::MergeNormal(l);
    const _tagKVOPttGroupInfo groups[] = {PttGroup(5, "T", 1)};
    // Member 52 carries device number D2, which belongs to vehicle 2. That link alone makes the
    // member's item resolve to vehicle 2 below.
    const _tagKVOPttGroupMember members[] = {PttMember(5, 52, "D2", "b")};
    CDispatchBaseMgr::GetInstance()->InitGroupInfo(groups, 1, members, 1);

    TreeCtrl* t = tree.get();
    TreeItem root = t->InsertItem(L"root", 0, 0);
    TreeItem vehicle = t->InsertItem(L"A", 0, 0, root);
    TreeItem channel = t->InsertItem(L"CH3", 0, 0, vehicle);
    // The item data of a channel is its zero-based number, so CH3 holds 2. It comes back through
    // the child argument.
    t->SetItemData(channel, 2);
    TreeItem pg = t->InsertItem(L"T", 0, 0);
    TreeItem member = t->InsertItem(L"b", 0, 0, pg);
    TreeItem memberChannel = t->InsertItem(L"CH1", 0, 0, member);
    index->SetRootItem(t, root);
    index->SetVehicleItem(t, 1, vehicle);
    index->SetPttGroupItem(t, 5, pg);
    index->SetPttMemberItem(t, 5, 52, member);

    // No lookup below yields 7, so the first check fails if the call leaves child untouched.
    int child = 7;
    EXPECT_EQ(index->GetVehicleFromItem(t, channel, child).GetID(), 1);
    EXPECT_EQ(child, 2);
    EXPECT_EQ(index->GetVehicleFromItem(t, vehicle, child).GetID(), 1);
    EXPECT_EQ(child, -1);
    EXPECT_FALSE(index->GetVehicleFromItem(t, root, child).IsValid());
    EXPECT_EQ(child, -1);
    EXPECT_EQ(index->GetVehicleFromItem(t, member, child).GetID(), 2);
    EXPECT_EQ(index->GetVehicleFromItem(t, memberChannel, child).GetID(), 2);
    EXPECT_EQ(child, 0);

    // After a merge without vehicle 1 its item names no vehicle (never a freed one).
    regtest::Lists next;
    // Only the registry changes here; the index still maps the old item to id 1. The lookup must
    // therefore go back to the registry by id each time, and finds nothing for 1.
    next.Group(10, 0, "G");
    next.Vehicle(2, "B", 10, {{102, "D2", true}});
    regtest::MergeNormal(next);
    EXPECT_FALSE(index->GetVehicleFromItem(t, channel, child).IsValid());
    TreeCtrl other;
    EXPECT_FALSE(index->GetVehicleFromItem(&other, channel, child).IsValid()) << "an unregistered control";
}
