// The vehicle tree of a command window: what the fill shows, checks by real
// clicks in both modes, the host's preset vehicle, the devices a checked
// vehicle stands for, a vehicle that leaves the registry while checked, and
// the walk to the next vehicle.
#include "WindowsFixture.h"

using namespace wintest;

namespace {
// Records the picks a command dialog is sent.
struct Picks {
    explicit Picks(CDlgMain* w) : spy(w->GetCommandDialog()) {}
    int Count() const { return spy.Count(WM_TREE_ITEM_PICKED); }
    MessageSpy spy;
};
}  // namespace

TEST_F(WindowTest, ShowsJt808VehiclesUnderTheirGroups) {
    SmallFleet();
    CDlgMain* w = Open(12);
    TreeCtrl* tree = w->GetTree()->GetTreeCtrl();
    TreeItem root = tree->GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(tree->GetItemText(root), TdText(12700));
    EXPECT_NE(ItemByText(tree, L"N-C"), nullptr);  // offline vehicles too
    EXPECT_EQ(ItemByText(tree, L"Plain"), nullptr);
    EXPECT_EQ(tree->GetCount(), 1 + 2 + 6) << QString::fromStdWString(tree->Dump()).toStdString();
    EXPECT_EQ(host.states, std::vector<int>{0});
    // A reload replaces the content and keeps its pictures.
    const auto* images = tree->GetImageList();
    CP808_Msg(CP808_SHOW_WINDOW, reinterpret_cast<uintptr_t>(w), 0);
    Pump();
    EXPECT_EQ(tree->GetCount(), 9);
    EXPECT_EQ(tree->GetImageList(), images);
    EXPECT_EQ(host.states, (std::vector<int>{0, 0}));
}

TEST_F(WindowTest, MultiChoiceChecksGroupsAndAncestors) {
    SmallFleet();
    CDlgMain* w = Open(12);
    TreeCtrl* tree = w->GetTree()->GetTreeCtrl();
    Click(tree, ItemByText(tree, L"North"), true);
    EXPECT_EQ(Checked(tree), (std::vector<std::wstring>{tree->GetItemText(tree->GetRootItem()),
                                                        tree->GetItemText(ItemByText(tree, L"North")),
                                                        tree->GetItemText(ItemByText(tree, L"N-A")),
                                                        tree->GetItemText(ItemByText(tree, L"N-B")),
                                                        tree->GetItemText(ItemByText(tree, L"N-C"))}));
    EXPECT_EQ(tree->GetSelectedItem(), ItemByText(tree, L"North"));
    EXPECT_EQ(w->GetTree()->GetCheckedDevices(), (std::vector<std::string>{"DN-A", "DN-B", "DN-C"}));
    // A click on the label toggles too; unchecking the last checked vehicle of
    // a group unchecks the group and the root.
    Click(tree, ItemByText(tree, L"South"));
    Click(tree, ItemByText(tree, L"North"));
    Click(tree, ItemByText(tree, L"S-B"));
    EXPECT_EQ(w->GetTree()->GetCheckedDevices(), (std::vector<std::string>{"DS-A", "DS-C"}));
    Click(tree, ItemByText(tree, L"S-A"));
    Click(tree, ItemByText(tree, L"S-C"));
    EXPECT_TRUE(Checked(tree).empty());
}

TEST_F(WindowTest, SingleChoicePicksOneVehicle) {
    SmallFleet();
    CDlgMain* w = Open(30);
    Picks picks(w);
    TreeCtrl* tree = w->GetTree()->GetTreeCtrl();
    EXPECT_EQ(tree->GetItemStateImage(tree->GetRootItem()), 0);  // no boxes on containers
    Click(tree, ItemByText(tree, L"N-A"));
    EXPECT_EQ(picks.Count(), 1);
    Click(tree, ItemByText(tree, L"S-B"));
    EXPECT_EQ(picks.Count(), 2);
    EXPECT_EQ(picks.spy.lParams.back(), reinterpret_cast<intptr_t>(ItemByText(tree, L"S-B")));
    EXPECT_EQ(w->GetTree()->GetCheckedDevices(), std::vector<std::string>{"DS-B"});
    Click(tree, ItemByText(tree, L"S-B"));
    EXPECT_EQ(picks.Count(), 2);
    Click(tree, ItemByText(tree, L"North"));
    EXPECT_EQ(picks.Count(), 2);
    EXPECT_EQ(tree->GetSelectedItem(), ItemByText(tree, L"North"));
    EXPECT_EQ(w->GetTree()->GetCheckedDevices(), std::vector<std::string>{"DS-B"});
}

TEST_F(WindowTest, PresetVehicleIsCheckedAtTheReload) {
    SmallFleet();
    // Single choice: the preset vehicle is picked.
    CDlgMain* single = Open(38, false);
    Picks picks(single);
    DLL_WindowMsg(single, CDlgMain::WNDMSG_PRESET_VEHICLE, 0, 22);
    CP808_Msg(CP808_SHOW_WINDOW, reinterpret_cast<uintptr_t>(single), 0);
    Pump();
    EXPECT_EQ(picks.Count(), 1);
    EXPECT_EQ(single->GetTree()->GetCheckedDevices(), std::vector<std::string>{"DS-B"});
    // Multi choice: only the preset vehicle stays checked; another vehicle of
    // the same name is not a target.
    regtest::Lists more;
    more.Group(1, 0, "North");
    AddVehicle(more, 11, "N-A", 1, {{101, "DN-A"}});
    AddVehicle(more, 14, "N-A", 1, {{104, "DN-A2"}});
    regtest::MergeNormal(more);
    CDlgMain* multi = Open(12, false);
    DLL_WindowMsg(multi, CDlgMain::WNDMSG_PRESET_VEHICLE, 0, 14);
    CP808_Msg(CP808_SHOW_WINDOW, reinterpret_cast<uintptr_t>(multi), 0);
    Pump();
    EXPECT_EQ(multi->GetTree()->GetCheckedDevices(), std::vector<std::string>{"DN-A2"});
    // A preset that names no vehicle leaves everything unchecked.
    TreeCtrl* tree = multi->GetTree()->GetTreeCtrl();
    Click(tree, tree->GetRootItem(), true);
    DLL_WindowMsg(multi, CDlgMain::WNDMSG_PRESET_VEHICLE, 0, 999);
    CP808_Msg(CP808_SHOW_WINDOW, reinterpret_cast<uintptr_t>(multi), 0);
    Pump();
    EXPECT_TRUE(Checked(multi->GetTree()->GetTreeCtrl()).empty());
}

TEST_F(WindowTest, CheckedVehicleStandsForItsJt808Device) {
    modelsettings::SetServer(false, true);  // capability bits count on these servers only
    lists.Group(1, 0, "G");
    // First device without capability bit 0 is not JT/T 808: the first JT/T 808 one.
    AddVehicle(lists, 1, "Mixed", 1, {{1, "D-MDVR", 1, 0xFFFE}, {2, "D-808", 6, 0xFFFF}});
    // First device without capability bit 0 is JT/T 808: that one.
    AddVehicle(lists, 2, "Second", 1, {{3, "D-CAP", 6, 0xFFFF}, {4, "D-NOCAP", 6, 0xFFFE}});
    AddVehicle(lists, 3, "Gone", 1, {{5, "D-GONE"}});
    regtest::MergeNormal(lists);
    CDlgMain* w = Open(12);
    TreeCtrl* tree = w->GetTree()->GetTreeCtrl();
    Click(tree, tree->GetRootItem(), true);
    EXPECT_EQ(w->GetTree()->GetCheckedDevices(), (std::vector<std::string>{"D-GONE", "D-808", "D-NOCAP"}));
    // The vehicle leaves the registry while it is checked: it is no target.
    regtest::Lists after;
    after.Group(1, 0, "G");
    AddVehicle(after, 1, "Mixed", 1, {{1, "D-MDVR", 1, 0xFFFE}, {2, "D-808", 6, 0xFFFF}});
    AddVehicle(after, 2, "Second", 1, {{3, "D-CAP", 6, 0xFFFF}, {4, "D-NOCAP", 6, 0xFFFE}});
    regtest::MergeNormal(after);
    EXPECT_EQ(w->GetTree()->GetCheckedDevices(), (std::vector<std::string>{"D-808", "D-NOCAP"}));
    // Checking it by id finds nothing either.
    platform::ui::SendWindowMessage(w->GetTree(), WM_TREE_CHECK_VEHICLE, 3, 0);
}

TEST_F(WindowTest, NextVehicleWalksPastTheGroup) {
    lists.Group(1, 0, "A");
    lists.Group(2, 1, "A1");
    lists.Group(3, 0, "B");
    AddVehicle(lists, 1, "V1", 2, {{1, "D1"}});
    AddVehicle(lists, 2, "V2", 3, {{2, "D2"}});
    regtest::MergeNormal(lists);
    CDlgMain* w = Open(12);
    TreeCtrl* tree = w->GetTree()->GetTreeCtrl();
    TreeItem v1 = ItemByText(tree, L"V1");
    // V1 is the last item of A1, and A1 the last of A: the next vehicle is under B.
    EXPECT_EQ(w->GetTree()->FindNextVehicleItem(tree->GetRootItem()), v1);
    EXPECT_EQ(w->GetTree()->FindNextVehicleItem(v1), ItemByText(tree, L"V2"));
    EXPECT_EQ(w->GetTree()->FindNextVehicleItem(ItemByText(tree, L"V2")), nullptr);
}

TEST_F(WindowTest, CheckVehicleMessageByIdMovesTheFocus) {
    SmallFleet();
    CDlgMain* w = Open(12);
    QApplication::setActiveWindow(container);
    TreeCtrl* tree = w->GetTree()->GetTreeCtrl();
    platform::ui::SendWindowMessage(w->GetTree(), WM_TREE_CHECK_VEHICLE, uintptr_t(-1), 0);
    EXPECT_FALSE(tree->hasFocus());
    EXPECT_TRUE(Checked(tree).empty());
    platform::ui::SendWindowMessage(w->GetTree(), WM_TREE_CHECK_VEHICLE_OK, 12, 0);
    EXPECT_EQ(w->GetTree()->GetCheckedDevices(), std::vector<std::string>{"DN-B"});
    EXPECT_TRUE(tree->hasFocus());
}
