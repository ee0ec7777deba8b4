// Filling both trees from a fixture registry: the golden dump of the normal tree,
// the fields that change it, the stop flag from another thread, the sort, and the
// push-to-talk tree.
#include <atomic>
#include <thread>

#include "TreeFixture.h"
#include "tests/common/DispatchLogin.h"

using namespace treetest;

namespace {

// The tree fragments, with "All vehicles" as the word of term 15 (text 11003 on a
// server of vehicles), the tree's default root text.
std::wstring FillLanguageFile() {
    // Static, so the merged file is made once for the run and the object behind the returned path
    // is still alive when LoadLangFile reads it. A plain local would be destroyed on return.
    static const basekit_test::TempLanguageFile temp(
        "basekit_fill_lang",
        {"/lang/english/20-model.ini", "/lang/english/21-registry.ini", "/lang/english/23-trees.ini"},
        FLEET_SOURCE_DIR, "11003=All vehicles\n");
    return temp.WidePath();
}

// One row for each vehicle of the fixture. SetUp writes channels to ChnCount and type to Byte105,
// and sends status1 as a state message for online rows, so the status1 of an offline row has no
// effect.
struct VehicleSpec {
    int id;
    const char* name;
    int group;
    bool online;
    int kind;
    int channels;
    uint32_t status1;
    int type;
};

// Three levels of groups and twelve vehicles of mixed state, kind and name; one
// vehicle of a group the lists do not have.
const VehicleSpec kVehicles[] = {
    {1, "Bus 07", 111, true, 1, 2, kValid, 1},
    {2, "Bus 03", 111, false, 1, 2, 0, 1},
    {3, "Bus 05", 111, true, 2, 0, 0, 1},
    {4, "Truck 1", 11, false, 2, 1, 0, 2},
    {5, "Truck 2", 11, false, 1, 0, 0, 2},
    {6, "Van A", 12, true, 1, 0, kValid | kParked | kAcc, 3},
    {7, "Van B", 12, false, 3, 0, 0, 3},
    {8, "Car 9", 1, true, 1, 1, kValid | kParked, 1},
    {9, "Car 1", 2, false, 1, 0, 0, 1},
    {10, "Ship", 21, true, 4, 0, kValid, 5},
    {11, "Crane", 21, false, 1, 0, 0, 5},
    {12, "Tug", 21, true, 1, 3, kValid, 5},
    {13, "Lost", 999, true, 1, 0, kValid, 1},
};

class FillTest : public TreeTest {
protected:
    // The order matters: the lists are built and edited first, then merged into the registry, and
    // the state messages come last because they are meant for vehicles the registry already holds.
    void SetUp() override {
        TreeTest::SetUp();
        ASSERT_TRUE(CLanguage::GetInstance()->LoadLangFile(FillLanguageFile()));
        SetAdmin(true);
        // Check boxes are on for every test here, so a state image of 0 on a group or root is the
        // work of nNoCheckBox.
        tree->SetCheckBoxes(true);
        l.Group(1, 0, "North");
        l.Group(2, 0, "South");
        // The arguments are the ID, the parent ID, the name and the level: 111 lies in 11, which
        // lies in 1.
        l.Group(11, 1, "Depot A", 2);
        l.Group(12, 1, "Depot B", 2);
        l.Group(111, 11, "Line 1", 3);
        l.Group(21, 2, "Port", 2);
        for (const VehicleSpec& v : kVehicles) {
            // The numbers follow from the vehicle ID: vehicle 12 gets device ID 112 and device
            // number D12.
            const std::string dev = "D" + std::to_string(v.id);
            CVehicleBase* vehicle = l.Vehicle(v.id, v.name, v.group, {{100 + v.id, dev, v.online}}, v.kind);
            regtest::Lists::Edit(vehicle, [&](_tagGPSDevInfo& i) {
                i.ChnCount = static_cast<uint8_t>(v.channels);
                i.Byte105 = static_cast<uint8_t>(v.type);
            });
        }
        regtest::MergeNormal(l);
        for (const VehicleSpec& v : kVehicles)
            if (v.online) Run(v.id, State("D" + std::to_string(v.id), v.status1));
    }

    static void SetAdmin(bool admin) { modelsettings::SetAdmin(admin); }

    // Lines of the dump at one depth (two blanks per level), text only.
    std::vector<std::wstring> TextsAt(int depth) {
        // Cuts the dump into lines and keeps those whose indent is twice the depth. At depth 1 a
        // line of two blanks, "Port" and a bracketed part gives "Port". The text ends at the first
        // " [", so a name holding that pair would be cut short.
        std::vector<std::wstring> out;
        const std::wstring all = tree->Dump();
        size_t pos = 0;
        while (pos < all.size()) {
            size_t end = all.find(L'\n', pos);
            std::wstring line = all.substr(pos, end - pos);
            pos = end + 1;
            size_t indent = line.find_first_not_of(L' ');
            if (indent != static_cast<size_t>(depth) * 2) continue;
            out.push_back(line.substr(indent, line.find(L" [") - indent));
        }
        return out;
    }

    regtest::Lists l;
};

}  // namespace

TEST_F(FillTest, GoldenDumpOfTheNormalTree) {
    _tagFillTreeParamEx_S p = Param();
    FillCtrlVehicleInfo(&p);
    const std::wstring dump = Dump();
    const std::string golden = std::string(FLEET_TREE_GOLDEN) + "normal_tree.txt";
    // With the variable set, the golden file is rewritten from this very dump and the comparison
    // below then checks the dump against itself. Read the changed file before keeping it, and run
    // again without the variable.
    if (std::getenv("FLEET_UPDATE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary) << QString::fromStdWString(dump).toStdString();
    }
    EXPECT_EQ(dump, ReadFile(golden));
    EXPECT_EQ(tree->GetSelectedItem(), tree->GetRootItem()) << "the root is the caret";
    EXPECT_TRUE(tree->IsExpanded(CTreeRootMgr::GetInstance()->FindGroupItem(tree.get(), 111)));

    int* ids = nullptr;
    int count = 0;
    CTreeRootMgr::GetInstance()->GetAllVehicleID(tree.get(), &ids, count);
    EXPECT_EQ(count, 12) << "every listed vehicle is in the index; the one of an unknown group is not listed";
    BASEKIT_Release(ids);

    // A channel item leads to its vehicle and channel.
    TreeItem tug = CTreeRootMgr::GetInstance()->FindVehicleItem(tree.get(), 12);
    // A null parent stands for the top of the control, so going on with a null item would look at
    // the root instead of a channel.
    ASSERT_NE(tug, nullptr);
    // -5 is no channel number, so the 0 expected below must have been written by the call.
    int child = -5;
    CVehicleFunc v = CTreeRootMgr::GetInstance()->GetVehicleFromItem(tree.get(), tree->GetChildItem(tug), child);
    EXPECT_EQ(v.GetID(), 12);
    EXPECT_EQ(child, 0);
}

TEST_F(FillTest, AnAdministratorOrAnOlderServerShowsTheTopGroups) {
    SetAdmin(false);
    _tagFillTreeParamEx_S p = Param();
    FillCtrlVehicleInfo(&p);
    // North and South are left out and what they held moves up one level: first the three groups,
    // then the vehicles that sat directly in them, Car 9 from North and Car 1 from South. Car 9
    // comes first because it is online.
    EXPECT_EQ(TextsAt(1), (std::vector<std::wstring>{L"Depot A", L"Depot B", L"Port", L"Car 9", L"Car 1"}))
        << "a V7 user who is not the administrator sees the children of the top groups under the root";
    // The user is still not the administrator; the server setting alone brings the top groups
    // back. The second fill also replaces the items of the first.
    modelsettings::SetServer(false, false);
    FillCtrlVehicleInfo(&p);
    EXPECT_EQ(TextsAt(1), (std::vector<std::wstring>{L"North", L"South"}));
}

TEST_F(FillTest, FieldsThatChangeTheTree) {
    _tagFillTreeParamEx_S p = Param(L"");
    p.nNoCheckBox = 1;
    p.nShowCity = 1;
    p.nNoExpand = 1;
    // The image number carries both arguments, so the checks can tell which call made it: vehicle
    // 1 gives 10 for channel 0 and 11 for channel 1.
    p.pfnChannelImage = [](int vehicleId, int channel) { return vehicleId * 10 + channel; };
    // The cities are set before the fill because it puts them into the item texts as it adds the
    // vehicles.
    Registry()->FindVehicleByID(1).SetGPSCity(L"Shenzhen");
    Registry()->FindVehicleByID(12).SetGPSCity(model::LangText(20085));
    FillCtrlVehicleInfo(&p);
    CTreeRootMgr* index = CTreeRootMgr::GetInstance();
    TreeItem root = tree->GetRootItem();
    EXPECT_EQ(tree->GetItemText(root), L"All vehicles") << "an empty root text gives the default";
    EXPECT_EQ(tree->GetItemStateImage(root), 0);
    TreeItem north = index->FindGroupItem(tree.get(), 1);
    EXPECT_EQ(tree->GetItemStateImage(north), 0) << "no check box on the groups";
    TreeItem bus = index->FindVehicleItem(tree.get(), 1);
    EXPECT_EQ(tree->GetItemStateImage(bus), 1) << "vehicles keep theirs";
    EXPECT_EQ(tree->GetItemText(bus), L"Bus 07(Shenzhen)");
    EXPECT_EQ(tree->GetItemText(index->FindVehicleItem(tree.get(), 12)), L"Tug") << "an unknown city is not shown";
    int image = 0, selected = 0;
    tree->GetItemImage(tree->GetChildItem(bus), image, selected);
    EXPECT_EQ(image, 10);
    tree->GetItemImage(tree->GetNextSiblingItem(tree->GetChildItem(bus)), image, selected);
    EXPECT_EQ(image, 11);
    EXPECT_TRUE(tree->IsExpanded(root)) << "a top-level group still opens the root";
    EXPECT_FALSE(tree->IsExpanded(north));
    EXPECT_FALSE(tree->IsExpanded(index->FindGroupItem(tree.get(), 111)));

    // Starting from a fresh Param() drops the fields set above, which would otherwise carry over
    // into the next fill.
    p = Param();
    p.nShowVehicle = 0;
    FillCtrlVehicleInfo(&p);
    // The root and the six groups of SetUp.
    EXPECT_EQ(tree->GetCount(), 7) << "groups only";
    p = Param();
    p.nFilterOnline = 0x1;
    p.nFilterKind = 0x1111;
    p.nFilterStatus = 0x111;
    // Hiding the channel items does not touch ChnCount, so the filter on vehicles with channels
    // still works. Of the listed online vehicles, 1, 8 and 12 have 2, 1 and 3 channels, while 3, 6
    // and 10 have none.
    p.nShowChannel = 0;
    // The property filter has four slots. One is used here and the other three are 0.
    const int onlyWithChannels[4] = {VI_HAS_CHANNELS, 0, 0, 0};
    std::memcpy(p.nPropertyIDs, onlyWithChannels, sizeof(onlyWithChannels));
    FillCtrlVehicleInfo(&p);
    int* ids = nullptr;
    int count = 0;
    index->GetAllVehicleID(tree.get(), &ids, count);
    EXPECT_EQ(std::vector<int>(ids, ids + count), (std::vector<int>{1, 8, 12})) << "online, with channels";
    BASEKIT_Release(ids);
}

TEST_F(FillTest, TheStopFlagEndsTheFillWithItsItemsRegistered) {
    _tagFillTreeParamEx_S p = Param();
    // Set before the fill starts, the flag leaves no trace of the tree: no item in the control and
    // no entry for it in the index.
    SetFillTreeStop(&p, 1);
    FillCtrlVehicleInfo(&p);
    EXPECT_EQ(tree->GetCount(), 0) << "a set flag leaves the control empty";
    EXPECT_EQ(CTreeRootMgr::GetInstance()->FindTreeRootData(tree.get()), nullptr);

    // Another thread sets the flag while the fill draws the first channel.
    static _tagFillTreeParamEx_S* running = nullptr;
    // Static, like running, so that the callback can reach both without capturing anything.
    // Statics keep their values, so both are set again below before the fill.
    static std::atomic<int> calls{0};
    p = Param();
    // The flag belongs to one parameter block, so running must point to the same p that is handed
    // to the fill.
    running = &p;
    calls = 0;
    p.pfnChannelImage = [](int, int) {
        // The join makes the flag certain to be set before the callback returns, so the result
        // does not depend on thread timing. The counter lets the first call alone start a thread;
        // later calls would just be counted.
        if (calls++ == 0) std::thread([] { SetFillTreeStop(running, 1); }).join();
        return 5;
    };
    FillCtrlVehicleInfo(&p);
    EXPECT_EQ(calls.load(), 1) << "no further channel after the stop";
    int vehicleItems = 0;
    CTreeRootMgr* index = CTreeRootMgr::GetInstance();
    // Goes through the whole control and counts the vehicle items. Every item that is a vehicle or
    // has children must be known to the index, where type -1 means unregistered. A leaf that is no
    // vehicle, such as a channel, is passed over.
    std::function<void(TreeItem)> walk = [&](TreeItem item) {
        for (TreeItem c = tree->GetChildItem(item); c; c = tree->GetNextSiblingItem(c)) {
            if (tree->GetChildCount(c) || index->IsVehicleItem(tree.get(), c)) {
                if (index->IsVehicleItem(tree.get(), c)) ++vehicleItems;
                EXPECT_NE(index->GetItemType(tree.get(), c), -1) << "an unregistered item";
            }
            walk(c);
        }
    };
    walk(nullptr);
    int* ids = nullptr;
    int count = 0;
    index->GetAllVehicleID(tree.get(), &ids, count);
    BASEKIT_Release(ids);
    // The control and the index must agree even after a stop halfway: a vehicle drawn but not
    // registered, or registered but not drawn, would make the numbers differ.
    EXPECT_EQ(count, vehicleItems);
    // Fewer than the twelve of a full fill, which proves that the stop took effect on the vehicles
    // and not just on the channels.
    EXPECT_LT(count, 12);
}

TEST_F(FillTest, SortingOrdersGroupsThenVehicles) {
    _tagFillTreeParamEx_S p = Param();
    p.nShowChannel = 0;
    FillCtrlVehicleInfo(&p);
    TreeItem line = CTreeRootMgr::GetInstance()->FindGroupItem(tree.get(), 111);
    auto children = [&](TreeItem parent) {
        std::vector<std::wstring> out;
        for (TreeItem c = tree->GetChildItem(parent); c; c = tree->GetNextSiblingItem(c))
            out.push_back(tree->GetItemText(c));
        return out;
    };
    // Bus 07 comes before Bus 05 by kind, 1 against 2, although its name is later. Bus 03 has kind
    // 1 and the earliest name but is offline, so it goes last.
    EXPECT_EQ(children(line), (std::vector<std::wstring>{L"Bus 07", L"Bus 05", L"Bus 03"}))
        << "online first, then the smaller kind, then the name";
    TreeItem depot = CTreeRootMgr::GetInstance()->FindGroupItem(tree.get(), 11);
    // The group precedes the vehicles. Both trucks are offline, so the kind decides: Truck 2 has 1
    // and Truck 1 has 2.
    EXPECT_EQ(children(depot), (std::vector<std::wstring>{L"Line 1", L"Truck 2", L"Truck 1"}));
    // Scrambled by hand, put back by the export.
    tree->SortChildren(depot, [&](TreeItem a, TreeItem b) { return tree->GetItemText(a) > tree->GetItemText(b); });
    EXPECT_EQ(children(depot).front(), L"Truck 2");
    EXPECT_EQ(SortDevTreeCtrl(tree.get(), depot), 1);
    EXPECT_EQ(children(depot), (std::vector<std::wstring>{L"Line 1", L"Truck 2", L"Truck 1"}));
    EXPECT_EQ(SortDevTreeCtrl(nullptr, depot), 0);
}

TEST_F(FillTest, PushToTalkTree) {
    // Two groups of type 1, two temporary ones of type 2 and one of type 0. Zulu has the smaller
    // ID and comes first in the list, so finding Alpha on top shows an order by name.
    const _tagKVOPttGroupInfo groups[] = {PttGroup(3, "Zulu", 1), PttGroup(4, "Alpha", 1), PttGroup(8, "Temp", 2, 41),
                                          PttGroup(9, "Second temp", 2), PttGroup(6, "Other", 0)};
    const _tagKVOPttGroupMember members[] = {
        PttMember(4, 41, "D2", "Bus 03 driver"), PttMember(4, 42, "D12", "Tug radio", 4, 1),
        PttMember(4, 43, "D10", "Ship radio"), PttMember(4, 44, "NONE", "Handheld", 1),
        PttMember(8, 41, "D2", "Bus 03 driver")};
    CDispatchBaseMgr::GetInstance()->InitGroupInfo(groups, 5, members, 5);
    _tagFillTreeParamEx_S p = Param(L"");
    // Mode 2 asks for the push-to-talk tree whatever the login is. The empty root text above makes
    // the fill use text 10201 for the root.
    p.nMode = 2;
    FillCtrlVehicleInfo(&p);
    const std::wstring dump = Dump();
    const std::string golden = std::string(FLEET_TREE_GOLDEN) + "ptt_tree.txt";
    if (std::getenv("FLEET_UPDATE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary) << QString::fromStdWString(dump).toStdString();
    }
    EXPECT_EQ(dump, ReadFile(golden));
    EXPECT_EQ(tree->GetItemText(tree->GetRootItem()), model::LangText(10201));
    // Group 9 is temporary as well but gets no item: one temporary group is shown, beside the root
    // and not under it.
    EXPECT_EQ(tree->GetChildCount(platform::ui::kTreeRoot), 2) << "the root and the first temporary group";
    TreeItem root = tree->GetRootItem();
    EXPECT_EQ(tree->GetItemText(tree->GetChildItem(root)), L"Alpha") << "type-1 groups under the root, by name";
    EXPECT_EQ(tree->GetChildCount(root), 2) << "a group of another type is not shown";

    // Mode 0 builds it on a people-only server whose login marks dispatch.
    fleettest::DispatchLogin login;
    // A fatal failure inside LogIn ends that function alone. The macro ends this test too, so the
    // checks below do not run on a failed login.
    ASSERT_NO_FATAL_FAILURE(login.LogIn(1, fleettest::DispatchLogin::kPeopleOnly));
    p.nMode = 0;
    FillCtrlVehicleInfo(&p);
    EXPECT_EQ(tree->GetItemText(tree->GetRootItem()), model::LangText(10201));
    p.nShowVehicle = 0;
    FillCtrlVehicleInfo(&p);
    // The root, Alpha, Zulu and Temp.
    EXPECT_EQ(tree->GetCount(), 4) << "groups without members";
}

TEST_F(FillTest, BadListsStillFill) {
    regtest::Lists bad;
    // 30 and 31 name each other as parent and 32 names itself, so following parents upwards would
    // never reach a top group. The fill has to end all the same and still show the sound group 40.
    bad.Group(30, 31, "Loop A");
    bad.Group(31, 30, "Loop B");
    bad.Group(32, 32, "Self");
    bad.Group(40, 0, "Fine");
    CVehicleBase* many = bad.Vehicle(50, "Many", 40, {{150, "D50", true}});
    regtest::Lists::Edit(many, [](_tagGPSDevInfo& i) { i.ChnCount = 40; });
    bad.Vehicle(51, "In loop", 30, {{151, "D51", false}});
    regtest::MergeNormal(bad);
    platform::ui::ImageList images;
    CMgrDevImg::GetInstance()->InitDevStateImgList(images, 0);
    tree->SetImageList(&images);
    _tagFillTreeParamEx_S p = Param();
    p.pfnChannelImage = [](int, int channel) { return 240 + channel; };  // past the list from 245 on
    FillCtrlVehicleInfo(&p);
    TreeItem item = CTreeRootMgr::GetInstance()->FindVehicleItem(tree.get(), 50);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(tree->GetChildCount(item), 40) << "more channels than pictures and names";
    EXPECT_EQ(tree->GetItemText(CTreeRootMgr::GetInstance()->FindGroupItem(tree.get(), 40)), L"Fine");
    // Showing and grabbing the control makes it paint, which is where image numbers past the end
    // of the list are actually looked up. The fill itself just stores them.
    tree->resize(300, 600);
    tree->show();
    QApplication::processEvents();
    EXPECT_FALSE(tree->grab().isNull());
}
