// Push-to-talk groups and members: first records win, appends replace, temporary
// groups, names, member status and icons, default-group changes, texts.
#include "TreeFixture.h"

using namespace treetest;

namespace {

class DispatchTest : public TreeTest {
protected:
    CDispatchBaseMgr* ptt = CDispatchBaseMgr::GetInstance();

    // Copies the IDs out of the array that GetAllGroupMember allocates, then releases that array.
    // out starts as null because the call leaves the pointer alone when a group has no members, so
    // the release is then given null.
    std::vector<int> MemberIds(int group) {
        _tagKVOPttGroupMember* out = nullptr;
        int count = -1;
        ptt->GetAllGroupMember(group, &out, count);
        std::vector<int> ids;
        for (int i = 0; i < count; ++i) ids.push_back(out[i].nMemberID);
        BASEKIT_Release(out);
        return ids;
    }
};

}  // namespace

TEST_F(DispatchTest, InitKeepsFirstRecordsAndAppendReplaces) {
    const _tagKVOPttGroupInfo groups[] = {PttGroup(5, "Fleet A", 1), PttGroup(5, "Duplicate", 1), PttGroup(7, "B", 1)};
    // The records each try one rule: the second repeats the pair 5/51, the third gives device D51
    // to another member, and the fourth names group 9, which is not among the groups above.
    const _tagKVOPttGroupMember members[] = {
        PttMember(5, 51, "D51", "first"), PttMember(5, 51, "D99", "second"), PttMember(5, 52, "D51", "same device"),
        PttMember(9, 91, "D91", "unknown group"), PttMember(7, 71, "D71", "m71")};
    ptt->InitGroupInfo(groups, 3, members, 5);
    EXPECT_EQ(ptt->GetPttGroupName(5), L"Fleet A");
    EXPECT_EQ(MemberIds(5), (std::vector<int>{51, 52}));
    EXPECT_EQ(ptt->GetPttMemberName(5, 51), L"first") << "a member added twice keeps its first record";
    EXPECT_EQ(ptt->FindMemberIDFromDevIDNO("D51"), 51) << "a device number keeps its first member";
    // D99 came in with the dropped second record of member 51 and nowhere else, so the lookup
    // gives 0 for not found.
    EXPECT_EQ(ptt->FindMemberIDFromDevIDNO("D99"), 0);
    EXPECT_TRUE(MemberIds(9).empty()) << "members of unknown groups are skipped";
    _tagKVOPttGroupInfo out;
    EXPECT_EQ(ptt->FindGroupInfo(9, out), 0);

    // Group 5 comes again, 8 is new and 7 is left out, so one append covers replacing, adding and
    // keeping.
    const _tagKVOPttGroupInfo again[] = {PttGroup(5, "Fleet A2", 1), PttGroup(8, "New", 1)};
    const _tagKVOPttGroupMember newMembers[] = {PttMember(5, 53, "D53", "m53"), PttMember(8, 81, "D81", "m81")};
    ptt->AppendGroupInfo(again, 2, newMembers, 2);
    EXPECT_EQ(ptt->GetPttGroupName(5), L"Fleet A2");
    EXPECT_EQ(MemberIds(5), (std::vector<int>{53})) << "the old members went with the old record";
    EXPECT_EQ(MemberIds(8), (std::vector<int>{81}));
    EXPECT_EQ(MemberIds(7), (std::vector<int>{71})) << "groups not in the append are untouched";

    _tagKVOPttGroupInfo* all = nullptr;
    int count = 0;
    ptt->GetAllGroupInfo(&all, count);
    // The three are 5, 7 and 8. The checks on the first and last hold for an order by ID as well
    // as for one by arrival.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(all[0].nGroupID, 5);
    EXPECT_EQ(all[2].nGroupID, 8);
    BASEKIT_Release(all);
    // A marker address that is never dereferenced. Finding it unchanged shows that the call did
    // not write the pointer, which a null start could not tell from a null written back.
    _tagKVOPttGroupMember* none = reinterpret_cast<_tagKVOPttGroupMember*>(0x1);
    ptt->GetAllGroupMember(42, &none, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(none, reinterpret_cast<_tagKVOPttGroupMember*>(0x1)) << "nothing allocated for none";
    EXPECT_EQ(ptt->DeleteOneGroup(8), 1);
    EXPECT_EQ(ptt->DeleteOneGroup(8), 0);
}

TEST_F(DispatchTest, TemporaryGroupsNamesAndDefaultGroups) {
    const _tagKVOPttGroupInfo groups[] = {PttGroup(1, "Dispatch", 1), PttGroup(2, "Other", 1)};
    // Member 11 is in both groups, marked in each as its default, so that clearing the mark in
    // group 1 can show the search moving on to group 2.
    const _tagKVOPttGroupMember members[] = {PttMember(1, 11, "D11", "王师傅", 1, 1), PttMember(2, 11, "D11", "王师傅", 1, 1),
                                             PttMember(1, 12, "D12", "Lee")};
    ptt->InitGroupInfo(groups, 2, members, 3);
    // -2 is not in the list either, yet it gets the fixed word for a temporary group, where the
    // unknown ID 99 gives an empty name.
    EXPECT_EQ(ptt->GetPttGroupName(-2), L"临时小组");
    EXPECT_EQ(ptt->GetPttGroupName(nullptr), L"");
    EXPECT_EQ(ptt->GetPttGroupName(99), L"");

    // The arguments are the temporary group, the group the member is taken from, and the member.
    // Group 1 has no member 99, so the call fails before group 100 exists.
    EXPECT_EQ(ptt->AddMemberToTempGroup(100, 1, 99), 0);
    _tagKVOPttGroupInfo info;
    EXPECT_EQ(ptt->FindGroupInfo(100, info), 0) << "no group is made for a member that is not there";
    // No CreateTempGroup is needed first: this call makes group 100 itself, with type 0 and a
    // fixed name. The member's entry there carries group ID 100, and its record in group 1 stays.
    EXPECT_EQ(ptt->AddMemberToTempGroup(100, 1, 12), 1);
    EXPECT_EQ(ptt->GetPttGroupName(100), L"add_name");
    ASSERT_EQ(ptt->FindGroupInfo(100, info), 1);
    EXPECT_EQ(info.nType, 0);
    _tagKVOPttGroupMember m;
    ASSERT_EQ(ptt->FindGroupMember(100, 12, m), 1);
    EXPECT_EQ(m.nGroupID, 100);
    EXPECT_EQ(m.nStatus, 1);
    EXPECT_EQ(ptt->DelMemberToTempGroup(100, 1, 12), 1);
    EXPECT_EQ(ptt->FindGroupMember(100, 12, m), 0);
    EXPECT_EQ(ptt->DelMemberToTempGroup(101, 1, 12), 0);

    // The name passed in is dropped. The group is called after its creator, member 11, whose name
    // comes from the member records. A second create with the same ID returns 0 and changes
    // nothing in the name.
    EXPECT_EQ(ptt->CreateTempGroup(200, PttGroup(200, "ignored", 2, 11)), 1);
    EXPECT_EQ(ptt->CreateTempGroup(200, PttGroup(200, "again", 2, 11)), 0);
    EXPECT_EQ(ptt->GetPttGroupName(200), L"临时小组(创建者:王师傅)");
    EXPECT_EQ(ptt->CreateTempGroup(201, PttGroup(201, "x", 2, 77)), 1);
    EXPECT_EQ(ptt->GetPttGroupName(201), L"临时小组(创建者:)") << "an unknown creator has an empty name";

    EXPECT_EQ(ptt->ChangeGroupName(1, "Renamed", 0), 1);
    EXPECT_EQ(ptt->GetPttGroupName(1), L"Dispatch") << "flag 0 keeps the name";
    // Eighty letters come back as 63. The cut is not reported: the return value is 1, as for a
    // name that fits.
    EXPECT_EQ(ptt->ChangeGroupName(1, std::string(80, 'n').c_str(), 1), 1);
    EXPECT_EQ(ptt->GetPttGroupName(1), std::wstring(63, L'n'));
    EXPECT_EQ(ptt->ChangeGroupName(55, "x", 1), 0);

    EXPECT_EQ(ptt->FindDefaultGroupInfo(11, info), 1);
    EXPECT_EQ(info.nGroupID, 1);
    // Writes 0 into nStatus of the record 1/11 and leaves 2/11 alone. Group 1 then no longer
    // counts as the default of member 11, so the search below gives group 2.
    EXPECT_EQ(ptt->ChangeDefaultGroup(11, 1, 0), 0);
    ASSERT_EQ(ptt->FindGroupMember(1, 11, m), 1);
    EXPECT_EQ(m.nStatus, 0);
    ASSERT_EQ(ptt->FindGroupMember(2, 11, m), 1);
    EXPECT_EQ(m.nStatus, 1) << "other groups keep their byte";
    EXPECT_EQ(ptt->FindDefaultGroupInfo(11, info), 1);
    EXPECT_EQ(info.nGroupID, 2);
    ptt->ChangeDefaultGroup(12, 1, 1);
    ASSERT_EQ(ptt->FindGroupMember(1, 12, m), 1);
    EXPECT_EQ(m.nStatus, 1);
}

TEST_F(DispatchTest, MembersStatusVehiclesAndIcons) {
    regtest::Lists l;
    l.Group(10, 0, "G");
    // Byte105 is the device type that selects the block of vehicle icons: 21 + (2 - 1) * 7 = 28 is
    // the first index for type 2.
    CVehicleBase* car = l.Vehicle(1, "Car", 10, {{101, "D1", true}});
    regtest::Lists::Edit(car, [](_tagGPSDevInfo& i) { i.Byte105 = 2; });
    l.Vehicle(2, "Radio", 10, {{102, "D2", true}});
    l.Vehicle(3, "Off", 10, {{103, "D3", false}});
    regtest::MergeNormal(l);
    // D1 alone gets a state message, with a valid position and no parked bit, which makes vehicle
    // 1 count as moving.
    Run(1, State("D1", kValid));
    const _tagKVOPttGroupInfo groups[] = {PttGroup(1, "G", 1)};
    const _tagKVOPttGroupMember members[] = {PttMember(1, 11, "D1", "car", 4), PttMember(1, 12, "D2", "pc", 1, 1),
                                             PttMember(1, 13, "D3", "off", 1), PttMember(1, 14, "NONE", "ghost", 1)};
    ptt->InitGroupInfo(groups, 1, members, 4);

    // 101 is online in the default group, 100 online without that mark, and 102 offline. Member 12
    // is the one record here that carries the mark.
    EXPECT_EQ(ptt->GetPttMemberStatus(members[1]), 101);
    EXPECT_EQ(ptt->GetPttMemberStatus(members[0]), 100);
    EXPECT_EQ(ptt->GetPttMemberStatus(members[2]), 102);
    EXPECT_EQ(ptt->GetPttMemberStatus(members[3]), 102) << "an unknown device is offline";
    // The lookup goes from the member to its device number and from there to the vehicle: 11 has
    // D1, which is in vehicle 1. Where a step finds nothing, the result is an object whose IsValid
    // is false.
    EXPECT_EQ(ptt->GetVehicle(1, 11).GetID(), 1);
    EXPECT_EQ(ptt->GetVehicle(11).GetID(), 1);
    EXPECT_FALSE(ptt->GetVehicle(1, 14).IsValid());
    EXPECT_FALSE(ptt->GetVehicle(nullptr).IsValid());
    EXPECT_EQ(ptt->GetDevice(12).GetData()->GetID(), 102);

    // A vehicle member: its state within the block of its device type (2: 28..34).
    EXPECT_EQ(ptt->GetPttMemberImg(members[0]), 28 + 0) << "online, moving";
    // Terminals by the device's login type: PC (11) unless it says otherwise.
    EXPECT_EQ(ptt->GetPttMemberImg(members[1]), 5 + 1) << "PC terminal, in its default group";
    // The PC icons start at 5 and the status supplies the offset: 102 - 100 = 2, so the index is
    // 7.
    EXPECT_EQ(ptt->GetPttMemberImg(members[2]), 5 + 2) << "PC terminal, offline";

    CVehicleBase** vehicles = nullptr;
    int count = 0;
    ptt->GetGroupAllVehicle(1, &vehicles, count);
    EXPECT_EQ(regtest::IdsOf(vehicles, count), (std::vector<int>{1, 2, 3})) << "members without a vehicle are skipped";
}

TEST_F(DispatchTest, ErrorAndEventTexts) {
    // Pairs of error code and text ID. The step between them is not constant: 216 is 16 past 200
    // and its text 16 past 10360, but 217 skips an ID to 10378, and 10004 has a lower text than
    // 10001.
    const std::pair<int, int> errors[] = {{0, 10360}, {200, 10360}, {216, 10376}, {217, 10378}, {10000, 67223},
                                          {10001, 10401}, {10003, 10403}, {10004, 10400}};
    for (auto [code, id] : errors) {
        EXPECT_EQ(ptt->GetErrorString(code), model::LangText(id)) << code;
        // Without this check the comparison above would also pass if the text were missing from
        // the language file and both sides were empty.
        EXPECT_FALSE(ptt->GetErrorString(code).empty()) << code;
    }
    // 199 and 218 lie just outside the codes 200 to 217. A code without a text shows its number
    // instead.
    EXPECT_EQ(ptt->GetErrorString(199), L"ErrCode:199");
    EXPECT_EQ(ptt->GetErrorString(218), L"ErrCode:218");
    EXPECT_EQ(ptt->GetEventTypeStr(100), model::LangText(10218));
    EXPECT_EQ(ptt->GetEventTypeStr(136), model::LangText(31017));
    EXPECT_EQ(ptt->GetEventTypeStr(124), model::LangText(10206) + L"(Msg)");
    // Event 117 has no text of its own and falls back to its number, as unknown error codes do.
    EXPECT_EQ(ptt->GetEventTypeStr(117), L"Event:117");
}
