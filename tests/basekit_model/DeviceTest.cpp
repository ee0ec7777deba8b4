// Device object: module sets, names, capability and factory tests, lost rule,
// status bits and the record texts under the two text rules.
#include <array>
#include <set>
#include <vector>

#include "ModelFixture.h"
#include "platform/core/Codec.h"

using namespace modeltest;

namespace {
// Devices go back through the factory that made them, also when a failed ASSERT leaves the test
// early.
struct DevDeleter {
    void operator()(CDevBase* d) const { CFactory::GetInstance()->DeleteDeviceObject(d); }
};
using DevPtr = std::unique_ptr<CDevBase, DevDeleter>;
// The type must fit the record's layout: the tests pass 1 with the kMdvr offsets and 3 with the
// kDvs offsets.
DevPtr MakeDev(int type, const _tagGPSVehiDevRelation& r) {
    CDevBase* d = CFactory::GetInstance()->CreateDeviceObject(type);
    d->SetDevRelationInfo(&r);
    return DevPtr(d);
}
// Writes at a raw byte offset and adds no NUL, so the text ends at the zero bytes left by
// DevRecord or at the field's end. Nothing is checked: offset plus length must stay inside the
// record.
void PutText(_tagGPSVehiDevRelation& r, std::size_t off, const char* text) {
    std::memcpy(reinterpret_cast<char*>(&r) + off, text, std::strlen(text));
}
}  // namespace

class DeviceTest : public ModelTest {};

TEST_F(DeviceTest, ModuleListsSplitAtEveryComma) {
    struct Row { const char* list; std::set<int> want; };
    // An empty or non-numeric piece counts as 0, so "4," gives {0, 4} and an empty list {0}. A
    // number too large for int stops at 2147483647.
    const Row rows[] = {
        {"1,2", {1, 2}}, {"1,,3", {0, 1, 3}}, {"", {0}}, {"4,", {0, 4}}, {"x,7", {0, 7}}, {"-2,99999999999", {-2, 2147483647}},
    };
    for (const Row& r : rows) {
        std::set<int> got;
        // The length includes the terminating NUL, as a field's width would.
        CDevBase::ParseModuleList(r.list, std::strlen(r.list) + 1, got);
        EXPECT_EQ(got, r.want) << r.list;
    }
    // A list that fills its field without a NUL is read to the field's end only.
    _tagGPSVehiDevRelation rec = DevRecord("D", 1, "");
    // The field is one long run of digits without a comma, so it gives a single number that is not
    // 0: the count is 1 and channel 0 is missing.
    std::memset(rec.ChnList, '1', sizeof(rec.ChnList));
    std::memset(rec.IOInList, '2', sizeof(rec.IOInList));
    auto d = MakeDev(1, rec);
    EXPECT_EQ(d->GetChnCount(), 1);
    EXPECT_EQ(d->IsExistMoudleChn(0), 0);
    // The empty list parses to {0}, so the device has one channel, number 0; asking for position 3
    // gives -1.
    auto empty = MakeDev(1, DevRecord("E", 2, ""));
    EXPECT_EQ(empty->GetChnCount(), 1);
    EXPECT_EQ(empty->IsExistMoudleChn(0), 1);
    EXPECT_EQ(empty->GetRealChn(0), 0);
    EXPECT_EQ(empty->GetRealChn(3), -1);
}

TEST_F(DeviceTest, RecordIONamesAndSensorNamesByClass) {
    _tagGPSVehiDevRelation r = DevRecord("D", 1);
    PutText(r, devrec::kMdvrIOName1, "Door");
    // Names are 16 bytes wide and lie in two blocks. The second starts at index 8, so its fourth
    // name is index 8 + 3 = 11.
    PutText(r, devrec::kMdvrIOName9 + 16 * 3, "Horn");
    // The count is larger than the four names the record holds, so index 4 passes the count and
    // must still get the default name.
    reinterpret_cast<uint8_t*>(&r)[devrec::kMdvrSensorCount] = 6;
    PutText(r, devrec::kMdvrSensorName + 16, "Oil");
    auto mdvr = MakeDev(1, r);
    EXPECT_EQ(mdvr->GetRecordIOName(0), L"Door");
    // A default name counts from 1: index 1 gives number 2. This class puts a blank before the
    // number, the class of type 3 below does not.
    EXPECT_EQ(mdvr->GetRecordIOName(1), L"IO_ 2");
    EXPECT_EQ(mdvr->GetRecordIOName(11), L"Horn");
    EXPECT_EQ(mdvr->GetRecordIOName(12), L"IO_ 13");
    EXPECT_EQ(mdvr->GetSensorName(1), L"Oil");
    EXPECT_EQ(mdvr->GetSensorName(0), L"Sensor1");
    EXPECT_EQ(mdvr->GetSensorName(4), L"Sensor5");  // only four names in the record

    _tagGPSVehiDevRelation dv = DevRecord("S", 2);
    PutText(dv, devrec::kDvsIOName1 + 16 * 10, "Alarm In");
    // Two names are stored but only one is counted, so T2 must not show.
    reinterpret_cast<uint8_t*>(&dv)[devrec::kDvsSensorCount] = 1;
    PutText(dv, devrec::kDvsSensorName, "T1");
    PutText(dv, devrec::kDvsSensorName + 16, "T2");
    auto dvs = MakeDev(3, dv);
    EXPECT_EQ(dvs->GetRecordIOName(10), L"Alarm In");
    EXPECT_EQ(dvs->GetRecordIOName(11), L"IO_12");
    EXPECT_EQ(dvs->GetSensorName(0), L"T1");
    EXPECT_EQ(dvs->GetSensorName(1), L"Sensor2");  // beyond the sensor count
}

TEST_F(DeviceTest, CapabilityTestsFollowServerGeneration) {
    _tagGPSVehiDevRelation r = DevRecord("D", 1);
    // Bits 0, 5, 6 and 8 stay clear, so a 1 for any of them below cannot come from the record.
    r.Capability = (1u << 3) | (1u << 7) | (1u << 14);
    auto d = MakeDev(1, r);
    SetServer(false, true);
    EXPECT_EQ(d->IsCap0(), 0);
    EXPECT_EQ(d->IsCap5(), 0);
    EXPECT_EQ(d->IsCap7(), 1);
    EXPECT_EQ(d->IsCap3(), 1);
    EXPECT_EQ(d->IsExistMoudleOilExpand100(), 1);
    SetServer(false, false);
    // Here these four tests answer 1 although their bits are clear; with the other server setting
    // above, 0 and 5 gave 0.
    for (int k : {0, 5, 6, 8}) EXPECT_EQ(d->CapTest(k), 1) << k;
    EXPECT_EQ(d->IsCap7(), 0);  // bit 0 on servers that are not V7
    EXPECT_EQ(d->CapTest(99), 0);
}

TEST_F(DeviceTest, FactoryAndProtocolTests) {
    auto d = MakeDev(1, DevRecord("D", 1));
    d->SetProtocol(1);
    d->SetFactoryType(24);
    EXPECT_EQ(d->IsFactory24(), 1);
    EXPECT_EQ(d->IsJT808Like(), 1);
    EXPECT_EQ(d->IsProtocol1OrMediaJT808(), 1);
    d->SetProtocol(6);
    d->SetFactoryType(27);
    EXPECT_EQ(d->IsJT808Factory(), 1);
    EXPECT_EQ(d->IsFactory24(), 0);
    d->SetProtocol(2);
    EXPECT_EQ(d->IsJT808Like(), 1);  // factory 27 on any protocol
    // The factory type is a signed byte: 0xF0 is 240, read as 240 - 256 = -16. The extended
    // protocol below wraps likewise, 200 - 256 = -56.
    d->SetFactoryType(static_cast<char>(0xF0));
    EXPECT_EQ(d->GetFactoryType(), -16);
    d->SetExtendedProtocol(200);
    EXPECT_EQ(d->GetExtendedProtocol(), -56);
}

TEST_F(DeviceTest, LostRuleAndLostInfo) {
    auto d = MakeDev(1, DevRecord("D", 1));
    auto s = State("D", T(2026, 6, 12, 11, 0, 0));  // 73 hours before now
    d->UpdateVehiRunning(&s, 1);
    _tagGPSTime t{};
    int seconds = -1;
    modelsettings::SetConfigItem(67, 0);
    EXPECT_EQ(d->IsLost(), 0);  // item 67 is 0: never lost
    EXPECT_EQ(d->GetLostInfo(t, seconds), 0);
    EXPECT_EQ(seconds, 73 * 3600);  // the age is still reported
    // The 73 hours now exceed the limit, so both calls report the device as lost.
    modelsettings::SetConfigItem(67, 72);
    EXPECT_EQ(d->IsLost(), 1);
    EXPECT_EQ(d->GetLostInfo(t, seconds), 1);
    EXPECT_EQ(t.Day, 12u);
    // Being online outweighs the old position time. Setting seconds to -1 first makes an unwanted
    // write visible.
    d->SetOnline(1);
    seconds = -1;
    EXPECT_EQ(d->IsLost(), 0);
    EXPECT_EQ(d->GetLostInfoEx(t, seconds, 10), 0);
    EXPECT_EQ(seconds, -1);  // outputs untouched for an online device
}

TEST_F(DeviceTest, StatusBitsAddressAndVideoPermission) {
    auto d = MakeDev(1, DevRecord("D", 1));
    // Command 14 sets a bit in status word 0, 16 sets one in word 1, and 15 clears one in word 0.
    // The bit number wraps at 32, so 33 and 1 mean the same bit.
    d->SetPTZStatus(14, 33);  // bit 1
    d->SetPTZStatus(16, 5);
    EXPECT_EQ(d->GetPTZStatus(0, 1), 1);
    EXPECT_EQ(d->GetPTZStatus(1, 5), 1);
    EXPECT_EQ(d->GetPTZStatus(2, 5), 0);
    d->SetPTZStatus(15, 1);
    EXPECT_EQ(d->GetPTZStatus(0, 1), 0);
    d->SetIPPort(0x0100007F, 6605);  // 127.0.0.1 in network byte order
    EXPECT_EQ(d->GetIPText(), L"127.0.0.1");
    EXPECT_EQ(d->GetPort(), 6605);

    _tagGPSVehiDevRelation r = DevRecord("V", 2);
    // Bits 2 and 15 are set. As a negative int16_t the value widens to 0xFFFF8004, so channel 20
    // reads as set too. On a V7 server a set bit gives 0 and a clear one 1.
    r.ChnStatus = static_cast<int16_t>(0x8004);
    auto v = MakeDev(1, r);
    SetServer(false, true);
    EXPECT_EQ(v->IsChannelStatus(2), 0);
    EXPECT_EQ(v->IsChannelStatus(20), 0);  // sign-extended high bits
    EXPECT_EQ(v->IsChannelStatus(1), 1);
    SetServer(false, false);
    EXPECT_EQ(v->IsChannelStatus(2), 1);

    int reason = 0;
    SetServer(false, true);
    // No state has reached the device yet; the refusal carries reason 1.
    EXPECT_EQ(v->IsEnableOpenVedio(reason), 0);
    EXPECT_EQ(reason, 1);
    SetServer(false, false);
    auto s = State("V", T(2026, 6, 15));
    s.Gps.Status2 = 1u << 11;  // flow over limit, network type 0
    v->UpdateVehiRunning(&s, 0);
    EXPECT_EQ(v->IsEnableOpenVedio(reason), 0);
    EXPECT_EQ(reason, 2);
    // With item 91 at 0 the same flow state no longer refuses video. The reason is not written on
    // success, which the 7 shows.
    modelsettings::SetConfigItem(91, 0);
    reason = 7;
    EXPECT_EQ(v->IsEnableOpenVedio(reason), 1);
    EXPECT_EQ(reason, 7);

    // Address: no cache answer gives the coordinates ("lat,lng") and queues a
    // request for the position.
    struct EmptyCache : FixturePeers {
        std::vector<std::array<int, 4>> queued;
        // An empty answer means the cache has no address, which sends GetGPSAddress to its
        // fallback.
        std::wstring GetGPSAddressEx(int, int, int, int, int) override { return {}; }
        // Longitude comes first here, in millionths of a degree, while the fallback text puts
        // latitude first.
        void AddGPSAddressParseEx(int lng, int lat, int track, int checkFirst) override {
            queued.push_back({lng, lat, track, checkFirst});
        }
    } peers;
    // Declared after peers, so it is destroyed first and the fixture's peers are back before this
    // object goes.
    UsePeers use(peers);
    EXPECT_EQ(v->GetGPSAddress(), L"22.000000,114.000000");
    // Must stop the test on failure, since the next line reads element 0.
    ASSERT_EQ(peers.queued.size(), 1u);
    EXPECT_EQ(peers.queued[0], (std::array<int, 4>{114000000, 22000000, 0, 1}));
}

TEST_F(DeviceTest, RecordTextsUnderBothTextRules) {
    _tagGPSVehiDevRelation r = DevRecord("D", 1);
    PutText(r, devrec::kMdvrText7, "\xE4\xB8\xAD");  // U+4E2D in UTF-8
    // Fills the 16-byte field behind text 7 completely, so reading has to stop at the width, not
    // at a NUL.
    std::memset(reinterpret_cast<char*>(&r) + devrec::kMdvrText7 + 16, 'A', 16);  // no NUL
    PutText(r, devrec::kMdvrText11New, "\xE6\x96\x87");
    PutText(r, devrec::kMdvrExtraB, "13900000000");
    std::memset(r.Text900, 'z', sizeof(r.Text900));  // unterminated up to the next field
    auto d = MakeDev(1, r);
    EXPECT_EQ(d->GetDevText7(), L"\u4E2D");
    EXPECT_EQ(d->GetDevText8(), std::wstring(16, L'A'));
    EXPECT_EQ(d->GetDevText11(), L"\u6587");  // UTF-8 on new servers
    EXPECT_EQ(d->GetExtraTextB(), L"13900000000");
    EXPECT_EQ(d->GetDevText900(), std::wstring(53, L'z'));

    // Old servers send ANSI (GBK): the same bytes decode differently.
    SetServer(true, false);
    // The bytes come from the platform's own conversion, so the test checks that the device
    // decodes with the matching rule.
    const std::string gbk = platform::WideToAnsi(L"\u4E2D");
    _tagGPSVehiDevRelation o = DevRecord("O", 2);
    PutText(o, devrec::kMdvrText7, gbk.c_str());
    auto old = MakeDev(1, o);
    EXPECT_EQ(old->GetDevText7(), L"\u4E2D");
    // Invalid sequences never fail: they give replacement characters.
    PutText(o, devrec::kMdvrText7, "\x81");
    old->SetDevRelationInfo(&o);
    EXPECT_FALSE(old->GetDevText7().empty());
}

TEST_F(DeviceTest, NamesThroughTheOwnerVehicle) {
    // MAIN has four channels, so those of SECOND follow as vehicle channels 4 and 5.
    _tagGPSVehiDevRelation a = DevRecord("MAIN", 1, "1,2,3,4");
    a.MainFlag = 1;
    _tagGPSVehiDevRelation b = DevRecord("SECOND", 2, "1,2");
    CVehicleBase* v = MakeVehicle("V1", {a, b});
    // Text 5 is the name of vehicle channel 4. Channel 5 has none, so the second device's channel
    // 1 falls back to CH6, numbered within the vehicle.
    v->SetVehicleLongStr(5, "Rear");
    CDevFunc second = v->GetDevice("SECOND");
    EXPECT_EQ(second.GetDevStr(DS_CHN_NAME, 0), L"Rear");  // channel 0 of the second is vehicle channel 4
    EXPECT_EQ(second.GetDevStr(DS_CHN_NAME, 1), L"CH6");
    EXPECT_EQ(second.GetDevStr(DS_VEHI_NAME), L"V1");
    // Without an owner in the registry: the channel prefix and an empty IO name.
    auto lone = MakeDev(1, DevRecord("LONE", 3));
    // MakeDev does not enter the device in the OwnerIndex, so the owner lookup finds no vehicle
    // and the number is the device's own, 2 + 1.
    EXPECT_EQ(lone->GetChnName(2), L"CH3");
    EXPECT_EQ(lone->GetIOName(2), L"");
}
