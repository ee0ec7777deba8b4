// Vehicle object: best running state, sample matching, disk-alarm delay, lost
// info, device list references, texts, record replacement and merge, filters.
#include "ModelFixture.h"
#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/storage/MgrConfig.h"
#include "basekit/foundation/switches/SwitchConfig.h"

using namespace modeltest;

// Each test builds vehicles from hand-made device records, feeds them states with chosen times,
// and compares the vehicle's answers with values worked out by hand. A state passed to
// UpdateVehiRunning reaches the device whose id it names and the vehicle's own state, and the
// getters then choose between the two levels. The tests share global settings, server flags, a
// test clock and replaceable peers, so a test that needs another value sets it before the call
// that reads it. Ages are counted from noon on 15 June 2026. The plate colour test stands outside
// the fixture and prepares the language table and configuration itself.
class VehicleTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // This is only the starting point. Tests about bit 0 of the capability word call SetServer
        // again with true as the second argument, and from then on the bit in each device's record
        // decides.
        SetServer(false, false);  // every device passes capability test 0
    }
    // A vehicle with devices A (first) and B.
    CVehicleBase* TwoDevices() { return MakeVehicle("V2", {DevRecord("A", 1), DevRecord("B", 2)}); }
    // GetDevice returns a handle on the device in the list, so setting the flag through the
    // temporary still changes that device. The id must match in case as well.
    static void Online(CVehicleBase* v, const char* idno, int on) { v->GetDevice(idno).SetOnline(on); }
};

TEST_F(VehicleTest, BestRunningStateTable) {
    struct Row {
        const char* name;
        int aOnline, bOnline;
        bool aValid, bValid;
        int aHour, bHour;
        const char* want;
    };
    // Validity outweighs both being online and being later: in the fourth row B is later but
    // invalid and A wins, and in the last row A is online and later but invalid and B wins.
    // Between two valid states the online one wins, then the later one. Equal times go to B, which
    // is second in the list and fed second.
    const Row rows[] = {
        {"both online, B later", 1, 1, true, true, 10, 11, "B"},
        {"both online, equal times", 1, 1, true, true, 10, 10, "B"},
        {"both online, A later", 1, 1, true, true, 11, 10, "A"},
        {"both offline, only A valid", 0, 0, true, false, 9, 11, "A"},
        {"only B online and valid, A later", 0, 1, true, true, 12, 10, "B"},
        {"only A online but invalid, B valid", 1, 0, false, true, 12, 10, "B"},
    };
    for (const Row& r : rows) {
        // Every row needs a fresh vehicle. A state kept from the row before could be newer than
        // this row's samples, which would then be refused by the time order.
        CVehicleBase* v = TwoDevices();
        Online(v, "A", r.aOnline);
        Online(v, "B", r.bOnline);
        auto sa = State("A", T(2026, 6, 15, r.aHour), r.aValid);
        auto sb = State("B", T(2026, 6, 15, r.bHour), r.bValid);
        EXPECT_EQ(v->UpdateVehiRunning(&sa, 1), 1);
        // The 1 says that a device matched, not that the vehicle's own state moved on. It also
        // comes back in the rows where B is older than the sample of A taken just before.
        EXPECT_EQ(v->UpdateVehiRunning(&sb, 1), 1);
        EXPECT_EQ(gpsrec::FieldText(v->GetVehiRunning()->DevIDNO), r.want) << r.name;
        _GPSVehicleState copy;
        v->GetVehiRunningCopy(copy);
        // The comparison covers the full structure, so GetVehiRunningCopy has to make the same
        // choice between the devices as GetVehiRunning and copy every byte of it.
        EXPECT_EQ(std::memcmp(&copy, v->GetVehiRunning(), sizeof(copy)), 0);
    }
    // Neither valid with exactly one online: the vehicle's own (latest taken) state.
    CVehicleBase* v = TwoDevices();
    Online(v, "A", 1);
    auto sa = State("A", T(2026, 6, 15, 10), false);
    auto sb = State("B", T(2026, 6, 15, 11), false);
    v->UpdateVehiRunning(&sa, 1);
    v->UpdateVehiRunning(&sb, 1);
    // A is the online device, yet B's state is the answer. Being online does not help a device
    // whose state is invalid, and B's 11 o'clock sample was the last one the vehicle took.
    EXPECT_EQ(gpsrec::FieldText(v->GetVehiRunning()->DevIDNO), "B");
    EXPECT_EQ(v->GetVehiRunning()->Gps.Time.Hour, 11u);
}

TEST_F(VehicleTest, SamplesMatchDevicesIgnoringCaseAndKeepTimeOrder) {
    CVehicleBase* v = MakeVehicle("V", {DevRecord("ABC12345", 1)});
    auto first = State("abc12345", T(2026, 6, 15, 10));
    EXPECT_EQ(v->UpdateVehiRunning(&first, 1), 1);
    EXPECT_EQ(v->GetDevice("ABC12345").GetVehiRunning()->Gps.Time.Hour, 10u);
    EXPECT_FALSE(v->GetDevice("abc12345").IsValid());  // the finder is case-sensitive

    // The flags of the vehicle and of the device are cleared before the older sample arrives,
    // since the first sample may have left them set. Only then does a 0 afterwards show that the
    // older sample was refused.
    v->SetUpdateVehiRunning(0);
    v->GetDevice("ABC12345").SetUpdateVehiRunning(0);
    auto older = State("ABC12345", T(2026, 6, 15, 9));
    EXPECT_EQ(v->UpdateVehiRunning(&older, 1), 1);  // matched, but refused by both holders
    EXPECT_EQ(v->IsUpdateVehiRunning(), 0);
    EXPECT_EQ(v->GetDevice("ABC12345").GetDevInt(DI_RUNNING_CHANGED), 0);
    EXPECT_EQ(v->GetVehiTime().Hour, 10u);
    // With 0 as the second argument the time order is not enforced, so the very sample refused
    // above is now taken and the vehicle goes back from 10 to 9 o'clock.
    EXPECT_EQ(v->UpdateVehiRunning(&older, 0), 1);
    EXPECT_EQ(v->GetVehiTime().Hour, 9u);

    auto stranger = State("NOBODY", T(2026, 6, 15, 12));
    // The return value speaks only of the devices: no device has this id, so it is 0 although the
    // vehicle's own state does change.
    EXPECT_EQ(v->UpdateVehiRunning(&stranger, 1), 0);
    EXPECT_EQ(v->GetVehiInitialStatus()->Gps.Time.Hour, 12u);  // the own state took it
    EXPECT_EQ(v->UpdateVehiRunning(nullptr, 1), 0);
}

TEST_F(VehicleTest, DiskAlarmDelayFollowsTheTick) {
    CVehicleBase* v = MakeVehicle("V", {DevRecord("D", 1)});
    EXPECT_EQ(v->IsDiskAlarmDue(), 1);  // no run yet
    int hour = 0;
    // Each call makes a sample one second later than the last, 01:00:00, then 01:00:01 and so on,
    // so the time order never refuses one. Despite its name, the counter counts seconds.
    auto feed = [&](uint32_t status1) {
        auto s = State("D", T(2026, 6, 15, 1, hour / 60, hour % 60));
        ++hour;
        s.Gps.Status1 |= status1;
        v->UpdateVehiRunning(&s, 1);
    };
    // The first sample without a disk-state bit starts a run. From here on the alarm has to wait,
    // where a vehicle with no run at all reported it as due at once.
    feed(0);
    EXPECT_EQ(v->GetDiskRunCount(), 1);
    EXPECT_EQ(v->IsDiskAlarmDue(), 0);
    feed(0);
    feed(0);
    feed(0);  // four samples: 4 x 60 >= 180 + 59
    // Four samples satisfy the count, 240 against 239, where three would give only 180. The alarm
    // is still held back because the tick has not moved since the run began.
    EXPECT_EQ(v->IsDiskAlarmDue(), 0);
    // The delay is 180 seconds and the tick counts milliseconds. 179000 is one second short, and
    // the next 1000 reach 180000 exactly, which already counts as due.
    platform::testclock::AdvanceTick(179000);
    EXPECT_EQ(v->IsDiskAlarmDue(), 0);
    platform::testclock::AdvanceTick(1000);
    EXPECT_EQ(v->IsDiskAlarmDue(), 1);
    feed(1u << 8);  // a disk-state bit ends the run
    EXPECT_EQ(v->GetDiskRunStart(), 0u);
    EXPECT_EQ(v->GetDiskRunCount(), 0);
    // A new run begins with one sample. It is due while item 188 is 0 and no longer due once the
    // item is 180 again, so the delay is read at each question and not stored with the run.
    feed(0);
    modelsettings::SetConfigItem(188, 0);
    EXPECT_EQ(v->IsDiskAlarmDue(), 1);
    modelsettings::SetConfigItem(188, 180);
    EXPECT_EQ(v->IsDiskAlarmDue(), 0);
}

TEST_F(VehicleTest, LostInfoOfTheVehicle) {
    CVehicleBase* v = MakeVehicle("V", {DevRecord("D", 1)});
    auto s = State("D", T(2026, 6, 12, 11, 0, 0));  // 73 hours old
    v->UpdateVehiRunning(&s, 1);
    _tagGPSTime t{};
    int seconds = 0;
    // A limit of 0 turns the test off: the state is 73 hours old and the vehicle is still not
    // reported as lost.
    modelsettings::SetConfigItem(67, 0);
    EXPECT_EQ(v->GetLostInfo(t, seconds), 0);  // DevLostTime 0
    modelsettings::SetConfigItem(67, 72);
    EXPECT_EQ(v->GetLostInfo(t, seconds), 1);
    // The seconds are the full age of the state, 73 x 3600 = 262800, and not the one hour by which
    // it exceeds the limit of 72.
    EXPECT_EQ(seconds, 73 * 3600);
    EXPECT_EQ(v->HasLostDevice(), 1);
    // An online vehicle is not lost however old its last state is, so the flag alone changes the
    // answer while the state and the limit stay as they were.
    v->SetOnline(1);
    EXPECT_EQ(v->GetLostInfo(t, seconds), 0);
}

TEST_F(VehicleTest, DeviceListReferences) {
    CVehicleBase* v = MakeVehicle("V", {DevRecord("A", 1), DevRecord("B", 2)});
    // Taken after both devices exist, so this number includes A and B. The checks below count down
    // from it: one less when A goes, two less when B goes too.
    const long live = CFactory::LiveObjects(CFactory::kDevice);
    CDevFunc keep = v->GetDevice("B");
    EXPECT_EQ(keep.GetData()->GetRefCount(), 3);  // the list's two and this handle
    v->ClearDevice();
    EXPECT_EQ(CFactory::LiveObjects(CFactory::kDevice), live - 1);  // A went with the list
    // Clearing the list gives up its two references and leaves the handle's one, so B outlives the
    // list and can still be read until ReleaseData destroys it.
    EXPECT_EQ(keep.GetData()->GetRefCount(), 1);
    EXPECT_EQ(keep.GetDevStr(DS_IDNO), L"B");
    keep.ReleaseData();
    EXPECT_EQ(CFactory::LiveObjects(CFactory::kDevice), live - 2);

    // SetDevList owns its devices as AddDevice does and releases the old list.
    CDevBase* c = CFactory::GetInstance()->CreateDeviceObject(1);
    const auto rc = DevRecord("C", 3);
    c->SetDevRelationInfo(&rc);
    v->SetDevList({c});
    // The list's two references are all that c has. The reference from its creation has passed to
    // the list, so the test must not release c itself.
    EXPECT_EQ(c->GetRefCount(), 2);
    CDevBase* d = CFactory::GetInstance()->CreateDeviceObject(1);
    // The old list gives up two references on c while the new list takes over one and adds one.
    // With this extra reference the sum is 2 + 1 + 1 - 2 = 2; without it the new list would take
    // over a reference that the old list already owns.
    c->AddRef();  // the caller's reference on c, handed over with the new list
    v->SetDevList({d, c});
    EXPECT_EQ(c->GetRefCount(), 2);
    EXPECT_EQ(v->GetDevCount(), 2);
    v->ClearDevice();
    EXPECT_EQ(CFactory::LiveObjects(CFactory::kDevice), live - 2);
    v->AddDevice(nullptr);
    EXPECT_EQ(v->GetDevCount(), 0);
}

TEST_F(VehicleTest, SelectionsAndAnyDeviceTests) {
    _tagGPSVehiDevRelation a = DevRecord("A", 1, "1,2");
    _tagGPSVehiDevRelation b = DevRecord("B", 2, "3,4");
    // The flag is put on the second device on purpose: GetMainDevice must follow the flag and not
    // simply return the first device of the list.
    b.MainFlag = 1;
    b.Protocol = 6;
    b.FactoryDevType = 3;
    // Bit 0 stays clear here. It makes no difference under the first server setting, but the
    // second half of the test relies on neither device having it.
    a.Capability = 1u << 3;
    CVehicleBase* v = MakeVehicle("V", {a, b});
    EXPECT_EQ(gpsrec::FieldText(v->GetMainDevice().GetData()->GetDevRelationInfo()->DevIDNO), "B");
    EXPECT_EQ(v->GetDevWithChn(2).GetID(), 2);  // channel 3
    EXPECT_EQ(v->GetDevWithChn(0).GetID(), 1);
    // GetDevByIndex counts from 1, so 0 and 3 both lie outside a list of two and give an invalid
    // handle. GetDevWithChn, in contrast, takes a channel index counted from 0.
    EXPECT_EQ(v->GetDevByIndex(2).GetID(), 2);
    EXPECT_FALSE(v->GetDevByIndex(0).IsValid());
    EXPECT_FALSE(v->GetDevByIndex(3).IsValid());
    EXPECT_EQ(v->IsExistMoudleChn(2), 1);  // "has a second device"
    EXPECT_EQ(v->IsExistMoudleChn(0), 0);
    EXPECT_EQ(v->GetJT808Dev().GetID(), 2);
    EXPECT_EQ(v->GetNonJT808Dev().GetID(), 1);
    EXPECT_EQ(v->HasJT808DevType3(), 1);
    EXPECT_EQ(v->GetDevWithCap0().GetID(), 1);
    // Under this setting each device passes test 0, so none can be found without the capability.
    // The variant ending in OrFirst then falls back to the first device of the list.
    EXPECT_FALSE(v->GetDevWithoutCap0().IsValid());
    EXPECT_EQ(v->GetDevWithoutCap0OrFirst().GetID(), 1);
    EXPECT_EQ(v->GetDevTTS().size(), 1u);
    EXPECT_EQ(v->IsChannelStatus(5), 1);  // no device holds channel 6

    SetServer(false, true);
    EXPECT_EQ(v->IsAllDevSameCap0(), 1);  // neither has bit 0
    int reason = 0;
    EXPECT_EQ(v->IsEnableOpenVedio(reason), 0);
    EXPECT_EQ(reason, 1);
    // The pointer leads to the record the device itself uses, so setting the bit takes effect at
    // once. A now has bit 0 and B has not, and the two are no longer the same.
    v->GetDevice("A").GetDevRelationInfo()->Capability |= 1u;
    EXPECT_EQ(v->IsAllDevSameCap0(), 0);

    int count = -1;
    // A null list pointer asks for the number alone. The count starts at -1, so the 2 must have
    // been written by the call.
    v->GetAllDevIDNO(nullptr, count);
    EXPECT_EQ(count, 2);
    char* ids = nullptr;
    // The ids come as one block with 32 bytes for each device, the second starting at ids + 32.
    // The caller owns the block and must free it with delete[].
    v->GetAllDevIDNO(&ids, count);
    ASSERT_NE(ids, nullptr);
    EXPECT_STREQ(ids, "A");
    EXPECT_STREQ(ids + 32, "B");
    delete[] ids;
}

TEST_F(VehicleTest, OnlineAndStateTexts) {
    CVehicleBase* one = MakeVehicle("V1", {DevRecord("A", 1)});
    EXPECT_EQ(one->GetOnlineText(), L"Offline");
    Online(one, "A", 1);
    EXPECT_EQ(one->GetOnlineText(), L"Online");

    CVehicleBase* two = TwoDevices();
    Online(two, "A", 1);
    // Device ids appear only when the devices differ. The online group is written first whatever
    // the order in the list, which is why B leads once the flags are swapped.
    EXPECT_EQ(two->GetOnlineText(), L"Online(A),Offline(B)");
    Online(two, "A", 0);
    Online(two, "B", 1);
    EXPECT_EQ(two->GetOnlineText(), L"Online(B),Offline(A)");

    CVehicleBase* three = MakeVehicle("V3", {DevRecord("X", 1), DevRecord("Y", 2), DevRecord("Z", 3)});
    for (const char* id : {"X", "Y", "Z"}) Online(three, id, 1);
    EXPECT_EQ(three->GetOnlineText(), L"Online");
    Online(three, "Y", 0);
    // Within a group the ids keep the order of the device list, joined by commas, so X and Z stand
    // together although Y lies between them.
    EXPECT_EQ(three->GetOnlineText(), L"Online(X,Z),Offline(Y)");
    EXPECT_EQ(MakeVehicle("V0", {})->GetOnlineText(), L"Offline");

    // State text: the main device in alarm.
    struct InAlarm : FixturePeers {
        int IsAlarmStatus(const _tagGPSVehicleGps&, CVehicleBase*, CDevBase*) override { return 1; }
    } peers;
    // Declared after the peers it installs, so it is destroyed before them when the test ends.
    UsePeers use(peers);
    Online(two, "A", 1);
    EXPECT_EQ(two->GetStateText(), L"Alarm");
    Online(two, "A", 0);
    // The peer answers 1 for any device, but A is offline and shown as such: the alarm text is
    // given only to online devices. With both offline just one plain word remains.
    EXPECT_EQ(two->GetStateText(), L"Alarm(B),Offline(A)");
    Online(two, "B", 0);
    EXPECT_EQ(two->GetStateText(), L"Offline");
}

// Every slot of the channel, IO and sensor name tables up to the last one kept
// (twelve channels, IO 1-8 and 9-12, sensors 1-4 and 5-6), a name that fills
// its sixteen bytes whole, and the first index past each table falling back
// to its numbered name.
TEST_F(VehicleTest, EveryNameSlotUpToTheLastKept) {
    CVehicleBase* v = MakeVehicle("V", {DevRecord("A", 1)});
    _tagGPSDevInfo info = *v->GetDeviceInfo();
    char* raw = reinterpret_cast<char*>(&info);
    auto name = [](const char* kind, int n) {
        std::string s = std::string(kind) + std::to_string(n);
        // A padded name such as C1 followed by fourteen x leaves no room for a closing zero, so
        // the reader has to stop at sixteen bytes by itself or it would run on into the next slot.
        if (n == 1) s.resize(16, 'x');  // the first slot of each run fills its field
        return s;
    };
    auto wide = [](const std::string& s) { return std::wstring(s.begin(), s.end()); };
    for (int i = 0; i < 12; ++i) SetText(raw + vehirec::kChnName + 16 * i, 16, name("C", i + 1).c_str());
    for (int i = 0; i < 8; ++i) SetText(raw + vehirec::kIOName1 + 16 * i, 16, name("I", i + 1).c_str());
    for (int i = 0; i < 4; ++i) SetText(raw + vehirec::kIOName9 + 16 * i, 16, name("J", i + 1).c_str());
    for (int i = 0; i < 4; ++i) SetText(raw + vehirec::kSensorName + 16 * i, 16, name("S", i + 1).c_str());
    for (int i = 0; i < 2; ++i) SetText(raw + vehirec::kSensorName5 + 16 * i, 16, name("T", i + 1).c_str());
    // One more than the twelve names kept, so that index 12 passes the channel count. Its fallback
    // to CH13 then comes from the end of the table and not from the count.
    info.ChnCount = 13;
    v->SetDevInfo(&info);
    for (unsigned i = 0; i < 12; ++i) EXPECT_EQ(v->GetChnName(i), wide(name("C", int(i) + 1))) << "channel " << i;
    EXPECT_EQ(v->GetChnName(12), L"CH13");
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(v->GetIOName(i), wide(name("I", int(i) + 1))) << "IO " << i;
    // IO names 9 to 12 lie in a separate run of the record, so index 8 must read the first slot
    // there: 8 - 7 = 1, the name J1. Sensors 5 and 6 are split off in the same way.
    for (unsigned i = 8; i < 12; ++i) EXPECT_EQ(v->GetIOName(i), wide(name("J", int(i) - 7))) << "IO " << i;
    EXPECT_EQ(v->GetIOName(12), L"IO_ 13");
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(v->GetSensorName(i), wide(name("S", int(i) + 1))) << "sensor " << i;
    for (unsigned i = 4; i < 6; ++i) EXPECT_EQ(v->GetSensorName(i), wide(name("T", int(i) - 3))) << "sensor " << i;
    EXPECT_EQ(v->GetSensorName(6), L"Sensor7");
    // A channel name is read only below the vehicle's channel count.
    info.ChnCount = 3;
    v->SetDevInfo(&info);
    EXPECT_EQ(v->GetChnName(2), L"C3");
    // The fourth slot still holds C4, but index 3 is not below the count of 3, so the numbered
    // name is used.
    EXPECT_EQ(v->GetChnName(3), L"CH4");
}

TEST_F(VehicleTest, ChannelIOSensorNamesAndLongTexts) {
    CVehicleBase* v = MakeVehicle("V", {DevRecord("A", 1)});
    _tagGPSDevInfo info = *v->GetDeviceInfo();
    SetText(reinterpret_cast<char*>(&info) + vehirec::kChnName + 16, 16, "Front");
    SetText(reinterpret_cast<char*>(&info) + vehirec::kIOName9, 16, "Horn");
    SetText(reinterpret_cast<char*>(&info) + vehirec::kSensorName5, 16, "Tank 5");
    reinterpret_cast<uint8_t*>(&info)[vehirec::kSensorUnit] = 0;
    reinterpret_cast<uint8_t*>(&info)[vehirec::kSensorUnit + 1] = 2;
    reinterpret_cast<uint8_t*>(&info)[vehirec::kSensorUnit + 2] = 7;
    v->SetDevInfo(&info);
    EXPECT_EQ(v->GetChnName(1), L"Front");
    EXPECT_EQ(v->GetChnName(20), L"CH21");
    EXPECT_EQ(v->GetIOName(8), L"Horn");
    EXPECT_EQ(v->GetIOName(12), L"IO_ 13");
    EXPECT_EQ(v->GetSensorName(4), L"Tank 5");
    EXPECT_EQ(v->GetSensorName(6), L"Sensor7");
    // The value is in tenths of a degree, so -55 is written as -5.5 with its sign kept.
    EXPECT_EQ(v->FormatTemperatureText(0, -55), L"-5.5\u2103");
    EXPECT_EQ(v->GetSensorUnit(1), L"%");
    EXPECT_EQ(v->GetSensorUnit(2), L"");
    EXPECT_EQ(v->GetSensorUnit(6), L"");

    // The long texts share one numbering: 2 belongs to channel index 1 and 20 to IO index 3. A
    // long text takes precedence over the name in the record, here Front.
    v->SetVehicleLongStr(2, "Cabin");
    v->SetVehicleLongStr(20, "Door");
    EXPECT_EQ(v->GetChnName(1), L"Cabin");
    EXPECT_EQ(v->GetIOName(3), L"Door");
    v->SetVehicleLongStr(20, "");
    EXPECT_EQ(v->GetIOName(3), L"IO_ 4");
    // Null removes the long text, and the name in the record, which was only hidden, shows again.
    v->SetVehicleLongStr(2, nullptr);
    EXPECT_EQ(v->GetChnName(1), L"Front");
    v->SetVehicleLongStr(1000, "Line 5");
    EXPECT_EQ(v->GetLinesOperation(), L"Line 5");
    v->SetDevInfo(&info);  // a new record discards every long text
    EXPECT_EQ(v->GetLinesOperation(), L"");

    SetText(reinterpret_cast<char*>(&info) + vehirec::kText49, 16, "Text 49");
    SetText(reinterpret_cast<char*>(&info) + 748, 16, "Seats ");
    std::memcpy(reinterpret_cast<char*>(&info) + vehirec::kText53Short, "42", 2);
    v->SetDevInfo(&info);
    // Two separate fields of the record are joined: the first brings the word with its trailing
    // blank, the second the digits.
    EXPECT_EQ(v->GetLongText53(), L"Seats 42");
    EXPECT_EQ(v->GetLongText55(), L"");
    SetPeopleMode(true, true);
    EXPECT_EQ(v->GetLongText55(), L"Text 49");

    // Each bit selects one text, starting with bit 0 for 1001. 0x5 has bits 0 and 2, so 1001 and
    // 1003 are listed and Camera at 1002 is left out although it is set.
    v->SetInstallFlag(0x5);
    v->SetVehicleLongStr(1001, "GPS");
    v->SetVehicleLongStr(1002, "Camera");
    v->SetVehicleLongStr(1003, "Radar");
    EXPECT_EQ(v->GetInstallTextsA(), L"GPS,Radar");
}

TEST_F(VehicleTest, MergedVehicleNumberAndDisplayName) {
    CVehicleBase* v = MakeVehicle("V", {});
    _tagGPSDevInfo info{};
    // With 31 characters the number fills its 32-byte field up to the closing zero. Only such a
    // full number is continued by the long name, giving 31 + 94 = 125 characters; the
    // ten-character number below stands alone although the long name is still there.
    const std::string number31(31, 'N');
    const std::string longName(94, 'L');
    std::memcpy(info.VehiIDNO, number31.data(), 31);
    std::memcpy(info.LongName, longName.data(), 94);
    SetServer(false, true);
    v->SetDevInfo(&info);
    EXPECT_EQ(std::string(v->GetVehicleIDNOForChar()), number31 + longName);
    EXPECT_EQ(CVehicleFunc(v).GetDevStr(VS_NAME), model::Utf8ToWide(number31 + longName));

    SetText(info.VehiIDNO, 32, "SHORT10CHR");
    v->SetDevInfo(&info);
    EXPECT_STREQ(v->GetVehicleIDNOForChar(), "SHORT10CHR");
    std::memset(info.LongName, 0, sizeof(info.LongName));
    v->SetDevInfo(&info);
    // This compares addresses, not text: with nothing to join, the call returns the record's own
    // field, so the pointer is good only as long as that record.
    EXPECT_EQ(v->GetVehicleIDNOForChar(), v->GetDeviceInfo()->VehiIDNO);

    // Old V7 server: the longer of long name and number, as ANSI.
    SetServer(true, true);
    EXPECT_EQ(v->GetVehiName(), L"SHORT10CHR");
    SetText(info.LongName, 94, "A much longer name");
    v->SetDevInfo(&info);
    EXPECT_EQ(v->GetVehiName(), L"A much longer name");
}

TEST_F(VehicleTest, MergeOfDeviceInformation) {
    CVehicleBase* v = MakeVehicle("V", {});
    _tagGPSDEVDevInfo di{};
    // The text is copied without a closing zero, which works because the structure starts out
    // zeroed.
    auto put = [&](std::size_t off, const char* t) { std::memcpy(di.Bytes + off, t, std::strlen(t)); };
    put(devinforec::kName, "Merged");
    put(devinforec::kChnName, "Chan1");
    int32_t type = 3;
    std::memcpy(di.Bytes + devinforec::kRecordType, &type, 4);
    int32_t group = 77;
    std::memcpy(di.Bytes + devinforec::kGroupID, &group, 4);
    di.Bytes[devinforec::kChnCount] = 6;
    v->SetVehicleLongStr(1, "gone after merge");
    v->UpdateDevInfo(&di);
    const _tagGPSDevInfo* r = v->GetDeviceInfo();
    EXPECT_EQ(gpsrec::FieldText(r->VehiName), "Merged");
    // The record type decides where the channel names land: type 3 writes them from offset 232,
    // type 1 from 236.
    EXPECT_EQ(gpsrec::FieldText(*r, 232, 16), "Chan1");  // type 3
    EXPECT_EQ(r->GroupID, 77);
    EXPECT_EQ(r->ChnCount, 6);
    EXPECT_EQ(v->GetVehicleLongStr(1), L"");

    type = 1;
    std::memcpy(di.Bytes + devinforec::kRecordType, &type, 4);
    v->UpdateDevInfo(&di);
    EXPECT_EQ(gpsrec::FieldText(*v->GetDeviceInfo(), 236, 16), "Chan1");

    type = 2;
    std::memcpy(di.Bytes + devinforec::kRecordType, &type, 4);
    // A channel name unlike the old one is sent with type 2. Had it been merged, offset 236 would
    // now hold sixteen Q.
    std::memset(di.Bytes + devinforec::kChnName, 'Q', 16);
    v->UpdateDevInfo(&di);
    EXPECT_EQ(gpsrec::FieldText(*v->GetDeviceInfo(), 236, 16), "Chan1");  // only the rows for every type
}

TEST_F(VehicleTest, FilterAndCopy) {
    CVehicleBase* v = MakeVehicle("V", {DevRecord("A", 1)});
    EXPECT_EQ(v->IsMatchFilter(0x10, 0x1, 0x1), 1);
    EXPECT_EQ(v->IsMatchFilter(0x1, 0x1, 0x1), 0);
    _tagGPSDevInfo info = *v->GetDeviceInfo();
    // The three words are bit masks, and -1 has every bit set. Kind 5 belongs to none of the bits
    // tested, so even that mask does not match.
    info.LayoutKind = 5;
    v->SetDevInfo(&info);
    EXPECT_EQ(v->IsMatchFilter(-1, -1, -1), 0);
    info.LayoutKind = 3;
    SetServer(false, true);
    info.ServiceEnded = 2;
    v->SetDevInfo(&info);
    // The vehicle is offline (0x10), of kind 3 (0x10 in the second word) and has ended value 2
    // (0x400 in the third). All three words must match, so the next line fails on the last one
    // alone.
    EXPECT_EQ(v->IsMatchFilter(0x10, 0x10, 0x400), 1);
    EXPECT_EQ(v->IsMatchFilter(0x10, 0x10, 0x1), 0);

    CVehicleBase* w = MakeVehicle("W", {DevRecord("B", 2)});
    auto newer = State("B", T(2026, 6, 15, 11));
    w->UpdateVehiRunning(&newer, 1);
    auto old = State("A", T(2026, 6, 15, 9));
    v->UpdateVehiRunning(&old, 1);
    // The copy takes over the state as well as the record, so v moves from its own 9 o'clock to
    // the 11 o'clock of w.
    v->CopyFrom(w);
    EXPECT_STREQ(v->GetDeviceInfo()->VehiIDNO, "W");
    EXPECT_EQ(v->GetVehiInitialStatus()->Gps.Time.Hour, 11u);
}

TEST_F(VehicleTest, ServiceTextsAndAddressStaleness) {
    CVehicleBase* v = MakeVehicle("V", {DevRecord("A", 1)});
    SetServer(false, true);
    _tagGPSDevInfo info = *v->GetDeviceInfo();
    info.ServiceEnded = 9;
    v->SetDevInfo(&info);
    EXPECT_EQ(v->GetServiceStateText(), L"Service state:9");
    std::wstring text = L"Overspeed";
    v->FormatCostsStatus(text);
    // An ended service replaces the text handed in, so Overspeed is lost. A service that is merely
    // about to end is appended after a comma, as the second half shows.
    EXPECT_EQ(text, L"Service state:9");

    SetServer(false, false);
    info.ServiceEnded = 0;
    info.ServiceFlag = 1;
    info.ServiceStart = 1780272000;  // 2026-06-01
    info.ServiceDays = 17;           // ends 2026-06-18: 3 days left on 2026-06-15
    v->SetDevInfo(&info);
    text = L"Overspeed";
    v->FormatCostsStatus(text);
    EXPECT_EQ(text, L"Overspeed,Service ends in 3 days");

    // Address: the cache answer is kept for a minute of unanswered lookups.
    struct Geocoder : FixturePeers {
        bool answer = true;
        int GetGPSAddressCity(int, int, std::wstring& a, std::wstring& c, int, int, int) override {
            if (!answer) return 0;
            a = L"Main Street";
            c = L"Town";
            return 1;
        }
    } peers;
    UsePeers use(peers);
    bool& answer = peers.answer;
    auto s = State("A", T(2026, 6, 15, 11));
    v->UpdateVehiRunning(&s, 1);
    EXPECT_EQ(v->GetGPSAddress(), L"Main Street");
    EXPECT_EQ(v->GetGPSCity(), L"Town");
    answer = false;
    // The lookup now fails, but the last answer still stands. After 60000 ms without a new one the
    // coordinates are shown instead.
    EXPECT_EQ(v->GetGPSAddress(), L"Main Street");
    platform::testclock::AdvanceTick(60000);
    EXPECT_EQ(v->GetGPSAddress(), L"22.000000,114.000000");
    answer = true;

    v->SetGPSAddress(L"Kept");
    // The success in the middle starts the count of failures again, so five calls with four
    // failures never reach three in a row and the address stays.
    v->SetParseAddressSuc(0);
    v->SetParseAddressSuc(0);
    v->SetParseAddressSuc(1);
    v->SetParseAddressSuc(0);
    v->SetParseAddressSuc(0);
    EXPECT_EQ(v->IsParseAddressOk(), 0);
    answer = false;  // the geocoder has nothing
    EXPECT_EQ(v->GetGPSAddress(), L"Kept");
    v->SetParseAddressSuc(0);  // third failure in a row empties the address
    EXPECT_EQ(v->GetGPSAddress(), L"22.000000,114.000000");
}

// With item 140 on, a vehicle's name carries the text of its plate colour from
// the foundation's language table.
TEST(PlateColourTest, NamesCarryThePlateColourOfTheLanguageTable) {
    static const basekit_test::TempLanguageFile theme("basekit_plate_lang", {"/lang/english/13-theme.ini"},
                                                      SourceDir());
    ASSERT_TRUE(CLanguage::GetInstance()->LoadLangFile(theme.WidePath()));
    // The configuration store over empty folders of the test's own (item 140 at its default).
    const std::wstring folders = std::wstring(theme.folder.begin(), theme.folder.end());
    CMgrConfig::GetInstance()->InitBeforeLogin(folders + L"/", folders + L"/");
    CConfigLumaraINI::GetInstance()->Init();
    ASSERT_EQ(switchcfg::ReadInt(CFGID_IsShowPlate), 1);
    CVehicleBase* v = CFactory::GetInstance()->CreateVehicleObject();
    _tagGPSDevInfo info{};
    info.VehiID = 1;
    SetText(info.VehiIDNO, sizeof(info.VehiIDNO), "FV-1");
    SetText(info.VehiName, sizeof(info.VehiName), "FV-1");  // the name field of older servers
    const struct {
        int colour;
        int item140;
        const wchar_t* want;
    } rows[] = {
        {2, 1, L"FV-1(Yellow)"},
        {1, 1, L"FV-1(Blue)"},
        {7, 1, L"FV-1(Other)"},  // not a plate colour
        {2, 0, L"FV-1"},
    };
    for (const auto& r : rows) {
        // Layout begins at offset 232 of the record, so the record offset of the colour has to be
        // reduced by 232 to index it.
        info.Layout[vehirec::kColorIndex - 232] = static_cast<uint8_t>(r.colour);
        v->SetDevInfo(&info);
        // The switch is changed after the record was set and still decides the name, because it is
        // read when the name is asked for.
        switchcfg::UpdateInt(CFGID_IsShowPlate, r.item140);
        EXPECT_EQ(v->GetNameWithColor(), r.want) << r.colour << " " << r.item140;
    }
    // No fixture looks after this vehicle, so the test has to give it back itself.
    CFactory::GetInstance()->DeleteVehicleObject(v);
}
