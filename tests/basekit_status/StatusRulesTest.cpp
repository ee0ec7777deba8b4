// Rules of the status texts beyond the golden table: shields and the suffix,
// alarm-only mode, the composition over two devices, IO inputs with the stuck-IO
// watch, the disk-alarm delay and the model's seam.
#include "basekit/model/AlarmCodes.h"
#include "StatusFixture.h"
#include "basekit/model/VESKAbnormalIO.h"

namespace statustest {
namespace {

class StatusRulesTest : public StatusTest {
protected:
    static _tagGPSVehicleGps Overspeed() {
        _tagGPSVehicleGps g = Zero();
        g.Status1 = 0x4301;  // valid, overspeed, disk state 3 (no disk item)
        g.Longitude = 113000000;
        g.Latitude = 22500000;
        return g;
    }
};

TEST_F(StatusRulesTest, ShieldMatrixOnOverspeed) {
    CDevBase* dev = OneDevice(1);
    const _tagGPSVehicleGps g = Overspeed();
    struct Case {
        bool shield;
        int item651;
        const char *status, *alarm;
        int inAlarm;
    } cases[] = {
        {false, 0, "T62007", "T63025", 1},
        {true, 0, "T62007, T63025", "", 0},
        {true, 1, "T62007", "", 0},
        {false, 1, "T62007", "T63025", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shield " << c.shield << " item651 " << c.item651);
        modelsettings::SetAlarmShielded(alarmcode::GPS_ALARM_TYPE_OVERSPEED, c.shield);
        modelsettings::SetConfigItem(651, c.item651);
        const Texts t = Format(g, dev);
        EXPECT_EQ(Narrow(t.status), c.status);
        EXPECT_EQ(Narrow(t.alarm), c.alarm);
        EXPECT_EQ(CGPSStatusParse(g).IsAlarmStatus(dev), c.inAlarm);
    }
}

// The suffix follows its alarm: a shielded alarm puts it into the status text,
// so the device does not count as in alarm.
TEST_F(StatusRulesTest, SuffixFollowsTheAlarmItem) {
    CDevBase* dev = OneDevice(2);
    _tagGPSVehicleGps g = Zero();
    g.Status1 = 0x20300;    // qualifier bit 17
    g.Status2 = 1u << 25;   // alarm 300 with the suffix
    EXPECT_EQ(Narrow(Format(g, dev).alarm), "A300(T20046)");
    modelsettings::SetAlarmShielded(300, true);
    Texts t = Format(g, dev);
    EXPECT_EQ(Narrow(t.status), "A300(T20046)");
    EXPECT_EQ(Narrow(t.alarm), "");
    EXPECT_EQ(CGPSStatusParse(g).IsAlarmStatus(dev), 0);
    modelsettings::SetConfigItem(651, 1);
    t = Format(g, dev);
    EXPECT_EQ(Narrow(t.status + t.alarm), "");
    // An empty text 20046 appends nothing.
    modelsettings::SetAlarmShielded(300, false);
    modelsettings::SetConfigItem(651, 0);
    const IdLanguage without20046({{20046, ""}});
    ASSERT_TRUE(CLanguage::GetInstance()->LoadLangFile(without20046.Path()));
    EXPECT_EQ(Narrow(Format(g, dev).alarm), "A300");
}

TEST_F(StatusRulesTest, NoHostFormatterMeansOnlyDetails) {
    CDevBase* dev = OneDevice(2);
    SetFormatAlarmString(nullptr);
    _tagGPSVehicleGps g = Zero();
    g.Status2 = 1;  // video lost, no block: name only
    EXPECT_EQ(CGPSStatusParse(g).IsAlarmStatus(dev), 0);
    g.ExtWord = 0x1000;
    const uint32_t lost = 2;
    std::memcpy(g.ExtBlock, &lost, 4);
    EXPECT_EQ(Narrow(Format(g, dev).alarm), "(T100042)");
    EXPECT_EQ(CGPSStatusParse(g).IsAlarmStatus(dev), 1);
}

TEST_F(StatusRulesTest, AlarmOnlyStopsAtTheFirstAlarm) {
    CDevBase* dev = OneDevice(1, 0, 1, 0);
    _tagGPSVehicleGps g = Overspeed();
    g.Status2 = 0x3;  // video lost and blocked too
    g.ExtWord = 7;    // satellites: skipped in alarm-only mode
    Texts t = Format(g, dev, 1);
    EXPECT_EQ(Narrow(t.alarm), "T63025");
    EXPECT_EQ(Narrow(t.status), "");
    EXPECT_EQ(Narrow(t.extra), "");
    t = Format(g, dev, 0);
    EXPECT_EQ(Narrow(t.alarm), "T63025, A4, A5");
    // The missing-recording alarm never counts: the recording step is skipped.
    _tagGPSVehicleGps r = Zero();
    r.Status2 = 1u << 14;
    EXPECT_EQ(Narrow(Format(r, dev).alarm), "T39851:T100041,T100042,T100043,T100044");
    EXPECT_EQ(CGPSStatusParse(r).IsAlarmStatus(dev), 0);
    EXPECT_EQ(CGPSStatusParse(r).IsAlarmStatus(nullptr), 0);
}

TEST_F(StatusRulesTest, TwoDevicesTakeMediaFromTheMediaDevice) {
    _tagGPSVehiDevRelation a = modeltest::DevRecord("M1", 1);
    a.Capability = 1;  // media
    a.DiskType = 1;
    a.Online = 1;
    _tagGPSVehiDevRelation b = modeltest::DevRecord("G1", 2);
    b.Capability = 0;
    b.Online = 1;
    CVehicleBase* v = MakeVehicle("V2", {a, b});
    _GPSVehicleState sm = modeltest::State("M1", modeltest::T(2026, 6, 15, 11, 59, 0));
    sm.Gps.Status1 = 0x0B01;  // disk state 3 (bits 8-9), signal level 2
    v->UpdateVehiRunning(&sm, 0);
    _GPSVehicleState sg = modeltest::State("G1", modeltest::T(2026, 6, 15, 11, 59, 0));
    sg.Gps.Status1 = 0x0303;  // ACC on, disk state 3, signal level 0
    v->UpdateVehiRunning(&sg, 0);
    CDevBase* gpsDev = v->GetDevList()[1];
    // Devices differ in the media test: media section from M1 first, then the
    // base section from G1's record; the device argument stays G1.
    Texts t = Format(sg.Gps, gpsDev);
    EXPECT_EQ(Narrow(t.status), "T62006");
    // Over the media device: its record gives the signal word (it passes the
    // media test), the base section comes from G1's record (ACC on).
    CDevBase* mediaDev = v->GetDevList()[0];
    t = Format(sm.Gps, mediaDev);
    EXPECT_EQ(Narrow(t.status), "T63017, T62006");
}

TEST_F(StatusRulesTest, IOInputsAndTheStuckWatch) {
    CDevBase* dev = OneDevice(2, 0, 1, 10);
    CVehicleBase* v = m_vehicles.back();
    modelsettings::SetConfigItem(200, 1);
    CVESKAbnormalIO* watch = CVESKAbnormalIO::GetInstance();
    // Inputs 2 (status word 1 bit 21) and 10 (channel word bit 17) are on.
    _tagGPSVehicleGps g = Zero();
    g.Status1 = 0x300 | (1u << 21);
    g.ChnWord = 1u << 17;
    const unsigned id = static_cast<unsigned>(v->GetID());
    watch->UpdateAlarmStatus(id, 0, modeltest::T(2026, 6, 12, 11, 59, 59));  // 72 h + 1 s: stuck
    watch->UpdateAlarmStatus(id, 1, modeltest::T(2026, 6, 1));                // input 2 is on: never stuck
    watch->UpdateAlarmStatus(id, 8, modeltest::T(2026, 6, 1));                // input 9: code 41
    watch->UpdateAlarmStatus(id, 2, modeltest::T(2026, 6, 12, 12, 0, 0));     // exactly 72 h: not stuck
    Texts t = Format(g, dev);
    EXPECT_EQ(Narrow(t.extra), "T31077:IO_ 2,IO_ 10");
    EXPECT_EQ(Narrow(t.alarm), "IO_ 1故障, IO_ 9故障");
    EXPECT_EQ(v->GetIOStatusAlarm(), 1);
    // A shielded stuck input goes to the IO list's text.
    modelsettings::SetAlarmShielded(alarmcode::GPS_ALARM_TYPE_IO_1, true);
    t = Format(g, dev);
    EXPECT_EQ(Narrow(t.extra), "IO_ 1故障,T31077:IO_ 2,IO_ 10");
    EXPECT_EQ(Narrow(t.alarm), "IO_ 9故障");
    // The watch switched off reports nothing.
    modelsettings::SetConfigItem(201, 0);
    t = Format(g, dev);
    EXPECT_EQ(Narrow(t.alarm), "");
    g.Status1 = 0x300;
    g.ChnWord = 0;
    t = Format(g, dev);
    EXPECT_EQ(v->GetIOStatusAlarm(), 0);
}

// Inputs 1-8 are bits 20-27 of status word 1, inputs 9-16 bits 16-23 of the
// channel word: each word's last input, and the first input of the second word.
TEST_F(StatusRulesTest, IOInputsAtTheEdgesOfTheirWords) {
    struct Case {
        int count;
        uint32_t status1, chn;
        const char* extra;
    } const cases[] = {
        {16, 1u << 27, 0, "T31077:IO_ 8"},
        {16, 0, 1u << 16, "T31077:IO_ 9"},
        {16, 0, 1u << 23, "T31077:IO_ 16"},
        {16, 0, 1u << 15, ""},  // below the inputs: a recording bit
        {15, 0, 1u << 23, ""},  // input 16 of a device with 15
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        CDevBase* dev = OneDevice(2, 0, 1, c.count);
        _tagGPSVehicleGps g = Zero();
        g.Status1 = c.status1;
        g.ChnWord = c.chn;
        EXPECT_EQ(Narrow(Format(g, dev).extra), c.extra) << c.count << " " << std::hex << c.status1 << " " << c.chn;
    }
}

}  // namespace
}  // namespace statustest
