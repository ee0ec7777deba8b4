// The property tables of both handles, one table per reader over every id, on a
// two-device fixture vehicle (V7 server).
#include <map>

#include "ModelFixture.h"

using namespace modeltest;

namespace {
// Copies the characters without their NUL, so the text ends only where the record already holds a
// zero byte after it. Nothing checks that offset plus length stays inside the record; the caller
// has to pick an offset with room.
void Put(void* rec, std::size_t off, const char* text) { std::memcpy(static_cast<char*>(rec) + off, text, std::strlen(text)); }
}  // namespace

// Each test gets its own vehicle V-PROP with the devices X1 and Y2. The expected tables are worked
// out from the values stored in SetUp, so changing one there means changing the matching entry in
// every table that shows it.
class PropertyTableTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        SetServer(false, true);
        modelsettings::SetConfigItem(140, 0);  // names without the plate colour
        _tagGPSVehiDevRelation x = DevRecord("X1", 11, "1,2,3,4");
        SetText(x.IOInList, sizeof(x.IOInList), "1,2,3");
        SetText(x.Sim, sizeof(x.Sim), "13800000000");
        x.DevKind = 2;
        x.DevWord252 = 252;
        x.Protocol = 1;
        x.FactoryType = 24;
        x.DiskType = 5;
        x.DevByte258 = -2;
        x.Online = 1;
        x.MainFlag = 1;
        // Bits 0, 1, 3, 5, 7, 9 and 14. Y2 gets bit 3 alone, so a check on bit 0 tells the two
        // devices apart, while a check on bit 3 passes for both.
        x.Capability = (1u << 0) | (1u << 1) | (1u << 3) | (1u << 5) | (1u << 7) | (1u << 9) | (1u << 14);
        x.DevByte955 = 1;
        // 200 does not fit a signed byte and is held as 200 - 256 = -56, the value expected under
        // device integer 75.
        x.ExtProtocol = static_cast<int8_t>(200);
        x.LoginType = 3;
        x.FactoryDevType = 3;
        Put(&x, devrec::kMdvrText7, "R7");
        Put(&x, devrec::kMdvrText7 + 16, "R8");
        Put(&x, devrec::kMdvrText7 + 32, "R9");
        Put(&x, devrec::kMdvrText7 + 48, "R10");
        Put(&x, devrec::kMdvrText11New, "R11");
        Put(&x, 900, "T900");
        _tagGPSVehiDevRelation y = DevRecord("Y2", 22, "5,6");
        SetText(y.IOOutList, sizeof(y.IOOutList), "1");
        y.DevKind = 4;
        y.Protocol = 6;
        y.FactoryType = 6;
        y.FactoryDevType = 3;
        y.Capability = 1u << 3;
        v = MakeVehicle("V-PROP", {x, y});

        _tagGPSDevInfo info = *v->GetDeviceInfo();
        info.Word88 = 88;
        info.Byte105 = 5;
        info.GroupID = 9;
        // kIOCount is an offset from the start of the record, while Layout begins at byte 232, so
        // the subtraction turns it into an index into the array. The 12 comes back as vehicle
        // integer 7.
        info.Layout[vehirec::kIOCount - 232] = 12;
        Put(&info, 68, "T68");
        Put(&info, vehirec::kChnName, "Cam1");
        Put(&info, vehirec::kText49, "L49");
        Put(&info, vehirec::kText49 + 80, "L54");
        Put(&info, vehirec::kText49 + 96, "L55");
        v->SetDevInfo(&info);
        v->SetAlarm(3);
        v->SetParseAddressState(4);
        v->SetIOStatusAlarm(6);
        v->SetEleDeclaration(L"Decl");
        v->SetDriverNameEx(L"Driver");
        v->SetDriverID(L"D-ID");
        v->SetLicense(L"Lic");
        v->SetOrgName(L"Org");
        v->SetInstallFlag(0x1);
        v->SetVehicleLongStr(1000, "Line 9");
        v->SetVehicleLongStr(1001, "A1");
        v->SetVehicleLongStr(1005, "B1");
        v->SetVehicleLongStr(56, "L56");

        auto s = State("X1", T(2026, 6, 15, 11, 0, 0));
        s.Gps.Status2 = 1u << 11;
        // The low 14 bits hold the speed in tenths: 123 is shown as 12.30 km/h by vehicle text 33.
        // The bits above them stay 0.
        s.Gps.SpeedFuel = 123;
        s.Gps.NetWord = 55u << 16;
        v->UpdateVehiRunning(&s, 1);
        CDevFunc xd = v->GetDevice("X1");
        // The address is held with its first octet in the lowest byte: 0x0100000A is 0A 00 00 01
        // from the low end, printed as 10.0.0.1. The port comes back as device integer 6.
        xd.SetIPPort(0x0100000A, 6605);
        xd.SetAlarm(7);
    }
    CVehicleBase* v = nullptr;
};

TEST_F(PropertyTableTest, DeviceIntegers) {
    const std::map<int, int> want = {
        {1, 11}, {2, 4}, {3, 2}, {4, 252}, {5, 3}, {6, 6605}, {7, 1}, {8, 3}, {9, 1}, {10, 24}, {11, 5},
        {12, -2}, {13, 1}, {14, 1}, {15, 1}, {19, 7}, {20, 1}, {42, 1}, {51, 1}, {54, 1}, {55, 1}, {56, 1},
        {59, 1}, {60, 1}, {63, 1}, {64, 1}, {66, 1}, {68, 1}, {70, 1}, {72, 1}, {75, -56}, {110, 3}, {111, 3},
    };
    const CDevFunc x = v->GetDevice("X1");
    // The walk starts below the first id and ends beyond the last one in the table, so gaps and
    // unknown ids are checked too: an id absent from the map has to read as 0, and so does each id
    // on an empty handle.
    for (int id = -1; id <= 115; ++id) {
        auto it = want.find(id);
        EXPECT_EQ(x.GetDevInt(id), it == want.end() ? 0 : it->second) << "id " << id;
        EXPECT_EQ(CDevFunc().GetDevInt(id), 0);
    }
    CDevFunc y = v->GetDevice("Y2");
    y.SetFactoryType(static_cast<char>(0xF0));
    EXPECT_EQ(y.GetDevInt(DI_FACTORY_TYPE), -16);
    EXPECT_EQ(y.GetDevInt(DI_CAP_0), 0);
    SetServer(false, false);
    EXPECT_EQ(y.GetDevInt(DI_CAP_0), 1);  // every device on servers that are not V7
    y.SetFactoryType(6);
    EXPECT_EQ(y.GetDevInt(DI_JT808_FACTORY), 1);
    EXPECT_EQ(y.GetDevInt(DI_JT808_DEV_TYPE_3), 1);
}

TEST_F(PropertyTableTest, DeviceTexts) {
    const std::map<int, std::wstring> want = {
        {1, L"V-PROP"}, {2, L"X1"}, {3, L"Cam1"}, {4, L"13800000000"}, {5, L"IO_ 1"}, {6, L"Sensor1"},
        {7, L"R7"}, {8, L"R8"}, {9, L"R9"}, {10, L"R10"}, {11, L"R11"}, {12, L"T900"}, {13, L"10.0.0.1"},
        {14, L"22.000000,114.000000"}, {16, L"IO_ 1"}, {17, L"Online"}, {18, L"2026-06-15 11:00:00"},
    };
    const CDevFunc x = v->GetDevice("X1");
    for (int id = 0; id <= 20; ++id) {
        auto it = want.find(id);
        EXPECT_EQ(x.GetDevStr(id, 0), it == want.end() ? L"" : it->second) << "id " << id;
    }
    EXPECT_EQ(x.GetDevStr(DS_EMPTY, 5), L"");
    EXPECT_EQ(CDevFunc().GetDevStr(2), L"");
    EXPECT_EQ(CDevFunc().GetVehiGps().Longitude, 0);  // a shared zero record
}

TEST_F(PropertyTableTest, VehicleIntegers) {
    const std::map<int, int> want = {
        {1, 100}, {2, 4}, {3, 1}, {4, 88}, {5, 5}, {6, 9}, {7, 12}, {8, 3}, {9, 1}, {10, 1}, {11, 11},
        {12, 2}, {15, 1}, {16, 24}, {17, 1}, {33, 1}, {34, 1}, {35, 1}, {36, 4}, {39, 6}, {40, 1}, {41, 1},
        {44, 1}, {45, 1}, {48, 1}, {49, 1}, {55, 1}, {56, 1}, {57, 1}, {59, 1}, {60, 1}, {64, 1}, {66, 55},
    };
    const CVehicleFunc h(v);
    for (int id = -1; id <= 70; ++id) {
        auto it = want.find(id);
        EXPECT_EQ(h.GetDevInt(id), it == want.end() ? 0 : it->second) << "id " << id;
        EXPECT_EQ(CVehicleFunc().GetDevInt(id), 0);
    }
}

TEST_F(PropertyTableTest, VehicleTexts) {
    // The texts of the status formatter: the main device's record is in alarm (its
    // flow service ended), and the model's language fragment has no heading words.
    const std::map<int, std::wstring> want = {
        {1, L"V-PROP"}, {2, L"X1"}, {3, L"Cam1"}, {4, L"13800000000"}, {5, L"T68"}, {6, L"IO_ 1"},
        {7, L"Sensor1"}, {8, L"L54"}, {9, L"L55"}, {10, L"2026-06-15 11:00:00"}, {11, L"22.000000,114.000000"},
        {12, L"Invalid position"}, {13, L"L49"}, {18, L"Decl"}, {19, L"Driver"}, {20, L"D-ID"}, {21, L"Lic"},
        {22, L"Org"}, {23, L"V-PROP(X1,Y2)"}, {24, L"Online(X1),Offline(Y2)"}, {25, L"Alarm(X1),Offline(Y2)"},
        {27, L"V-PROP"}, {28, L"V-PROP(X1)"}, {29, L"In service"}, {30, L"X1,Y2"}, {33, L"12.30 km/h()"},
        {34, L"Line 9"}, {36, L"B1"}, {37, L"A1"}, {44, L"B1"}, {45, L"A1"}, {46, L"L56"},
    };
    const CVehicleFunc h(v);
    for (int id = 0; id <= 48; ++id) {
        auto it = want.find(id);
        EXPECT_EQ(h.GetDevStr(id, 0), it == want.end() ? L"" : it->second) << "id " << id;
    }
    EXPECT_EQ(h.GetDevStr(VS_LINES_OPERATION, VS_NAME), L"V-PROP Line 9");
    CDevFunc y = v->GetDevice("Y2");
    // The second argument is a device address carried as a number. It picks the device named in
    // the brackets; an address that matches none falls back to X1, the main device.
    EXPECT_EQ(h.GetDevStr(VS_NAME_DEVICE, reinterpret_cast<long>(y.GetData())), L"V-PROP(Y2)");
    EXPECT_EQ(h.GetDevStr(VS_NAME_DEVICE, 12345), L"V-PROP(X1)");  // not a device of this vehicle
    // A null text removes the stored line, and the space that joined it to the name goes too.
    v->SetVehicleLongStr(1000, nullptr);
    EXPECT_EQ(h.GetDevStr(VS_LINES_OPERATION, VS_NAME), L"V-PROP");

    // The plain search is case-sensitive, so v-p is not found in V-PROP, while the lower-case one
    // finds it. A null search text counts as found.
    EXPECT_EQ(h.IsExistLowerStr(L"v-p", VS_NAME, 0), 1);
    EXPECT_EQ(h.IsExistStr(L"v-p", VS_NAME, 0), 0);
    EXPECT_EQ(h.IsExistUpperStr(L"PROP", VS_NAME, 0), 1);
    EXPECT_EQ(h.IsExistStr(nullptr, VS_NAME, 0), 1);
    // Id 0 does not count as a property: GetDevInt(0) is 0, yet two of them report no zero. Id 13
    // has no entry in the integer table and reads 0, which makes the second call true. The last
    // call passes a count of 1 and so looks at VI_ID alone.
    const int zeros[] = {0, 0};
    EXPECT_EQ(h.CheckMutliParamExistZero(zeros, 2), 0);
    const int ids[] = {VI_ID, 13};
    EXPECT_EQ(h.CheckMutliParamExistZero(ids, 2), 1);
    EXPECT_EQ(h.CheckMutliParamExistNonZero(ids, 1), 1);
}

TEST_F(PropertyTableTest, DeviceSelections) {
    // want is the device id, with 0 for no device, which is also what GetID gives on the empty
    // handle then returned. X1 is 11, Y2 is 22.
    struct Row { int kind; long arg; int want; };
    const Row rows[] = {
        {0, 0, 0}, {1, 0, 11}, {2, 0, 11}, {2, 4, 22}, {3, 1, 22}, {4, 1, 11}, {5, 22, 22}, {6, 0, 22},
        {7, 0, 22}, {8, 0, 11}, {9, 0, 11}, {10, 0, 22}, {11, 2, 22}, {11, 3, 0}, {12, 0, 11}, {13, 0, 11},
        {14, 0, 0}, {15, 0, 0}, {16, 0, 11}, {17, 0, 11}, {18, 0, 0}, {19, 0, 0}, {20, 0, 11}, {21, 0, 0},
    };
    const CVehicleFunc h(v);
    for (const Row& r : rows) EXPECT_EQ(h.GetDevInfo(r.kind, r.arg).GetID(), r.want) << "kind " << r.kind;
    EXPECT_FALSE(CVehicleFunc().GetDevInfo(1).IsValid());

    // GetDevList hands over an array that the caller frees with delete[]. Starting count at -1
    // shows that the call really sets it.
    CDevBase** list = nullptr;
    int count = -1;
    h.GetDevList(&list, count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[1]->GetID(), 22);
    delete[] list;
    list = nullptr;
    h.GetDevTTS(&list, count);
    EXPECT_EQ(count, 2);  // both have capability bit 3
    delete[] list;
    // A vehicle without devices sets count to 0 and leaves the pointer null, so there is no array
    // to free.
    CVehicleFunc empty(MakeVehicle("NONE", {}));
    list = nullptr;
    empty.GetDevList(&list, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
}
