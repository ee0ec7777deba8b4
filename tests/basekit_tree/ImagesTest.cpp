// The image lists read from the theme folder the build draws, their index rules,
// and the states and icons of vehicles, devices and push-to-talk members.
#include <filesystem>

#include "TreeFixture.h"

using namespace treetest;

namespace fs = std::filesystem;

namespace {

class ImagesTest : public TreeTest {
protected:
    CMgrDevImg* img = CMgrDevImg::GetInstance();
};

// Three vehicles of one group: 1 and 2 online with one device each, 3 offline.
void ThreeVehicles(regtest::Lists& l) {
    l.Group(10, 0, "G");
    CVehicleBase* a = l.Vehicle(1, "A", 10, {{101, "D1", true}});
    // Type 3 puts the icons of vehicle 1 in the block that starts at 15 + (3 - 1) * 10 = 35. The
    // other two keep 0 in this byte and share the first block, at 15.
    regtest::Lists::Edit(a, [](_tagGPSDevInfo& i) { i.Byte105 = 3; });
    l.Vehicle(2, "B", 10, {{102, "D2", true}});
    l.Vehicle(3, "C", 10, {{103, "D3", false}});
    regtest::MergeNormal(l);
}

}  // namespace

TEST_F(ImagesTest, IndexRulesOfThePushToTalkList) {
    // Each row gives kind, state, type and the expected index. Kind 12 uses 21 + (type - 1) * 7
    // plus an offset for the state: type 2 in state 1 is 28 + 5 = 33. Types 0 and 20 lie outside 1
    // to 19 and count as type 1. Kinds 200 to 203 follow the last type, from 21 + 19 * 7 = 154.
    // The unlisted kinds 5 and 204 give 0, and an unknown state gives the first picture of its
    // block.
    struct Row {
        int kind, state, type, index;
    } rows[] = {
        {0, 2, 1, 0},    {1, 0, 3, 1},      {4, 0, 3, 4},     {10, 100, 0, 13}, {11, 103, 0, 8},
        {13, 101, 0, 10}, {14, 102, 0, 19}, {12, 1, 2, 33},   {12, 3, 1, 25},   {12, 6, 19, 153},
        {200, 0, 3, 154}, {203, 0, 3, 157}, {5, 0, 3, 0},     {204, 0, 3, 0},   {12, 2, 0, 21},
        {12, 2, 20, 21},  {11, 7, 0, 5},
    };
    for (const Row& r : rows)
        EXPECT_EQ(img->GetDispatchImg(r.kind, r.state, r.type), r.index) << r.kind << "/" << r.state << "/" << r.type;
    EXPECT_EQ(img->GetDeviceTypeCount(), 19);
    // Indexed by state, 0 to 7. State 7 and negative ones have no map picture and give -1.
    const int mapOf[] = {3, 1, 0, 2, 10, 9, 11, -1};
    for (int s = 0; s < 8; ++s) EXPECT_EQ(CMgrDevImg::ConvertState2MapImg(s), mapOf[s]) << s;
    EXPECT_EQ(CMgrDevImg::ConvertState2MapImg(-1), -1);
    EXPECT_EQ(img->GetChnIcon(1, 1, 0), 7);
    EXPECT_EQ(img->GetChnIcon(1, 0, 1), 9);
    EXPECT_EQ(img->GetChnIcon(0, 1, 1), 8);
    EXPECT_EQ(img->GetChnIcon(0, 0, 0), 5);
    // Member icons run from 5 to 153; the four checks take both ends and the index just outside
    // each.
    EXPECT_EQ(img->IsDispatchMemberImg(4), 0);
    EXPECT_EQ(img->IsDispatchMemberImg(5), 1);
    EXPECT_EQ(img->IsDispatchMemberImg(153), 1);
    EXPECT_EQ(img->IsDispatchMemberImg(154), 0);
    // The sum says that two of the three indices count as group icons, not which two.
    EXPECT_EQ(img->IsDispatchGroupImg(1) + img->IsDispatchGroupImg(4) + img->IsDispatchGroupImg(5), 2);
    EXPECT_EQ(img->GetChuanUserImg(1), 3);
    EXPECT_EQ(img->GetChuanUserImg(0), 2);
}

TEST_F(ImagesTest, TheThemeFolderFillsTheListsInTheirOrder) {
    model::SetDevImageFolder(QString(FLEET_THEME_COMMON).toStdWString());
    platform::ui::ImageList direct;
    img->InitDispatchImgList(direct);
    // The list holds 21 fixed pictures, seven for each device type and four more at the end: 21 +
    // 7 * 0 + 4 = 25.
    EXPECT_EQ(direct.GetImageCount(), 25) << "before any load the device-type count is 0";
    // A 0 in item 1043 counts as not loaded. The index is then worked out with 19 types, 21 + 133
    // = 154, but that 19 is not stored, so the count below is still 0 until the item has a value.
    modelsettings::SetConfigItem(1043, 0);
    EXPECT_EQ(img->GetDispatchImg(200, 0, 3), 21 + 7 * 19) << "an unloaded configuration gives the default count";
    EXPECT_EQ(img->GetDeviceTypeCount(), 0) << "and is read again next time";
    modelsettings::SetConfigItem(1043, 19);

    platform::ui::ImageList states;
    img->InitDevStateImgList(states, 0);
    // Fifteen general pictures, then blocks of ten: one for each of the 19 device types and one
    // for each of 4 push-to-talk kinds, 245 in all.
    ASSERT_EQ(states.GetImageCount(), 15 + 10 * (19 + 4));
    for (int i = 0; i < states.GetImageCount(); ++i) EXPECT_FALSE(states.IsPlaceholder(i)) << i;
    // The file goes through a list of its own with the same mask colour, so both pictures have had
    // the same treatment before they are compared.
    auto sameAs = [&](int index, const char* file) {
        QImage image(QString(FLEET_THEME_COMMON) + file);
        platform::ui::ImageList one;
        one.Add(image, 0xFFFFFF);
        return states.Image(index) == one.Image(0);
    };
    EXPECT_TRUE(sameAs(0, "root.bmp"));
    EXPECT_TRUE(sameAs(14, "chn_record_faild.bmp"));
    // Type 3 starts at 15 + 2 * 10 = 35, and state 5, parked with ACC on, is five further.
    EXPECT_TRUE(sameAs(40, "3_stopaccon.bmp"));
    EXPECT_TRUE(sameAs(205, "ptt_pc_alarm.bmp")) << "the first push-to-talk block starts at 205";
    EXPECT_TRUE(sameAs(244, "ptt_ios_stopaccoff.bmp"));
    EXPECT_EQ(states.Image(0).pixelColor(0, 0).alpha(), 0) << "white is transparent";

    platform::ui::ImageList ptt;
    img->InitDispatchImgList(ptt);
    ASSERT_EQ(ptt.GetImageCount(), 21 + 7 * 19 + 4);
    platform::ui::ImageList chuan;
    img->InitChuanTreeImgList(chuan);
    EXPECT_EQ(chuan.GetImageCount(), 4);
    // Mode 1 on a dispatch login gives the push-to-talk list: DispatchLoginTest.
}

TEST_F(ImagesTest, MissingAndDamagedBitmapsKeepTheIndices) {
    // The process ID in the name keeps test runs at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("tree_theme_" + std::to_string(getpid()));
    // Must come before the copy, which by default fails on files that already exist, such as those
    // left by a broken run with the same process ID.
    fs::remove_all(folder);
    fs::copy(FLEET_THEME_COMMON, folder);
    fs::remove(folder / "1_online.bmp");                              // index 17
    // Unlike the removed file, this one opens but holds no picture, so reading and decoding are
    // both seen to fail.
    std::ofstream(folder / "2_alarm.bmp", std::ios::trunc) << "BM?";  // index 25
    model::SetDevImageFolder(folder.wstring());
    platform::ui::ImageList list;
    img->InitDevStateImgList(list, 0);
    EXPECT_EQ(list.GetImageCount(), 245);
    EXPECT_TRUE(list.IsPlaceholder(17));
    EXPECT_TRUE(list.IsPlaceholder(25));
    // The neighbour of the damaged file is a real picture at its usual index, so nothing has moved
    // up.
    EXPECT_FALSE(list.IsPlaceholder(26));
    // AddBmp just returns 0 and leaves the list as it is. The placeholders that hold the indices
    // are therefore put in by InitDevStateImgList, and other callers of AddBmp must see to their
    // own.
    EXPECT_EQ(img->AddBmp((folder / "2_alarm.bmp").wstring(), 0xFFFFFF, list), 0);
    EXPECT_EQ(img->AddBmp((folder / "none.bmp").wstring(), 0xFFFFFF, list), 0);
    EXPECT_EQ(list.GetImageCount(), 245) << "AddBmp adds nothing for a file that does not load";
    fs::remove_all(folder);
    fs::create_directories(folder);
    model::SetDevImageFolder(folder.wstring());
    platform::ui::ImageList empty;
    img->InitDevStateImgList(empty, 0);
    EXPECT_EQ(empty.GetImageCount(), 245) << "an empty theme folder still gives every index";
    fs::remove_all(folder);
}

TEST_F(ImagesTest, VehicleStatesAndIcons) {
    regtest::Lists l;
    ThreeVehicles(l);
    CVehicleFunc a = Registry()->FindVehicleByID(1);
    CVehicleFunc b = Registry()->FindVehicleByID(2);
    CVehicleFunc c = Registry()->FindVehicleByID(3);
    // Each row is sent as a state message for D1, with io written to configuration item 82 first.
    // An active input gives state 6 just when that item is 1. IO 3 is a bit of status1, while IO
    // 12 is in the channel word.
    struct Row {
        const char* what;
        uint32_t status1;
        uint32_t chnWord;
        uint16_t ext;
        int io;
        int state;
    } rows[] = {
        {"moving", kValid, 0, 0, 0, 2},
        {"no valid position", 0, 0, 0, 0, 3},
        {"parked, ACC on", kValid | kParked | kAcc, 0, 0, 0, 5},
        {"parked, ACC off", kValid | kParked, 0, 0, 0, 4},
        {"parked, ACC on, parking mode", kValid | kParked | kAcc, 0, 1u << 7, 0, 2},
        {"IO 3 active, own IO names", kValid | (1u << 22), 0, 0, 1, 6},
        {"IO 12 active, own IO names", kValid, 1u << 19, 0, 1, 6},
        {"IO active, no own IO names", kValid | (1u << 22), 0, 0, 0, 2},
    };
    for (const Row& r : rows) {
        modelsettings::SetConfigItem(82, r.io);
        Run(1, State("D1", r.status1, r.chnWord, r.ext));
        EXPECT_EQ(img->GetVehiCurState(a.GetData()), r.state) << r.what;
        EXPECT_EQ(a.GetData()->GetVehiState(), r.state) << "the vehicle keeps its state: " << r.what;
        // 15 general pictures plus 20 for the blocks of types 1 and 2, then the state: parked with
        // ACC on gives 35 + 5 = 40.
        EXPECT_EQ(img->GetVehiIcon(a.GetData()), 20 + r.state + 15) << r.what;
        EXPECT_EQ(img->GetVehiMapImg(a.GetData()), CMgrDevImg::ConvertState2MapImg(r.state)) << r.what;
    }
    modelsettings::SetConfigItem(82, 0);
    modelsettings::SetConfigItem(641, 1);
    Run(1, State("D1", kValid | kParked | kAcc));
    EXPECT_EQ(img->GetVehiCurState(a.GetData()), 4) << "item 641 counts every parked vehicle as ACC off";
    modelsettings::SetConfigItem(641, 0);

    // No state message was sent for vehicle 3; being offline is enough for state 1, and its icon
    // is 15 + 1 = 16.
    EXPECT_EQ(img->GetVehiCurState(c.GetData()), 1);
    EXPECT_EQ(img->GetVehiIcon(c.GetData()), 16) << "byte 105 = 0 is counted as device type 1";
    EXPECT_EQ(img->GetVehiIcon(nullptr), 16);
    regtest::Lists::Edit(b.GetData(), [](_tagGPSDevInfo& i) { i.Byte105 = 40; });
    Run(2, State("D2", kValid));
    EXPECT_EQ(img->GetVehiIcon(b.GetData()), 17) << "a device type past the list is counted as type 1";

    // The variant that keeps the last state when the position is lost.
    Run(1, State("D1", kValid | kParked | kAcc));
    // This 5 is the state to be kept; the next message has no valid position.
    EXPECT_EQ(img->GetVehiCurState(a.GetData()), 5);
    modelsettings::SetVersionBit(18, true);
    modelsettings::SetConfigItem(120, 1);
    Run(1, State("D1", 0));
    EXPECT_EQ(img->GetVehiCurState(a.GetData()), 5);
    // The version bit stays set, so item 120 alone switches the keeping off, and the same message
    // now gives 3.
    modelsettings::SetConfigItem(120, 0);
    EXPECT_EQ(img->GetVehiCurState(a.GetData()), 3);

    // Devices: their own state, and the icon of their vehicle's type.
    CDevFunc d1 = Registry()->FindDvsDeviceByIDNO("D1");
    CDevFunc d3 = Registry()->FindDvsDeviceByIDNO("D3");
    ASSERT_TRUE(d1.IsValid());
    EXPECT_EQ(img->GetDevCurState(d3.GetData()), 1);
    EXPECT_EQ(img->GetDevIcon(d3.GetData()), 16);
    // A missing device gives index 0, unlike a missing vehicle, which gives the offline icon 16.
    // The state is 1 for a missing device as well.
    EXPECT_EQ(img->GetDevIcon(nullptr), 0);
    EXPECT_EQ(img->GetDevCurState(nullptr), 1);
}

TEST_F(ImagesTest, StateArrays) {
    regtest::Lists l;
    ThreeVehicles(l);
    CVehicleFunc a = Registry()->FindVehicleByID(1);
    CVehicleFunc c = Registry()->FindVehicleByID(3);
    // This overload of GetVehiCurState writes several states into an array. The slots are filled
    // with -9, which is no state, so those the call did not write can be dropped and the rest
    // compared in order.
    auto states = [&](CVehicleBase* v) {
        int s[6] = {-9, -9, -9, -9, -9, -9};
        img->GetVehiCurState(v, s);
        std::vector<int> out;
        for (int x : s)
            if (x != -9) out.push_back(x);
        return out;
    };
    EXPECT_EQ(states(c.GetData()), (std::vector<int>{1, 3})) << "offline without a fix";
    Run(1, State("D1", 0));
    EXPECT_EQ(states(a.GetData()), (std::vector<int>{2, 3}));
    modelsettings::SetConfigItem(82, 1);
    Run(1, State("D1", kValid | (1u << 20)));
    // State 2 stands first for an online vehicle and the active input adds 6, where the
    // single-state overload would answer 6 alone.
    EXPECT_EQ(states(a.GetData()), (std::vector<int>{2, 6})) << "own IO names, an active input, moving";
    modelsettings::SetConfigItem(82, 0);
    Run(1, State("D1", kValid | kParked | kAcc));
    EXPECT_EQ(states(a.GetData()), (std::vector<int>{2, 5}));
    Run(1, State("D1", kValid | kParked | kAcc, 0, 1u << 7));
    EXPECT_EQ(states(a.GetData()), (std::vector<int>{2})) << "parking mode with ACC on adds nothing";
    // For null the call writes no slot, so all six still hold -9 and are dropped.
    EXPECT_TRUE(states(nullptr).empty());
}
