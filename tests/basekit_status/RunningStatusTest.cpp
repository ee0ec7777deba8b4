// Running-status markup against golden files (data/running_*.html): recorders
// with sensors, fuel and OBD, stand-alone mileage, hidden speed, the person-info
// layout with BDBaseInfo.ini, people, DVR and mobile texts; values are escaped.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <unistd.h>

#include "StatusFixture.h"

namespace statustest {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

class RunningStatusTest : public StatusTest {
protected:
    void SetUp() override {
        StatusTest::SetUp();
        char dir[] = "/tmp/basekit_status_run.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override {
        std::remove((m_dir + "/BDBaseInfo.ini").c_str());
        rmdir(m_dir.c_str());
        StatusTest::TearDown();
    }

    // A recorder with media, fuel and OBD capabilities, five temperature sensors
    // and a live record.
    CDevBase* Recorder(uint32_t caps = 1u | (1u << 7) | (1u << 9)) {
        _tagGPSVehiDevRelation r = modeltest::DevRecord("D1", 1);
        r.Capability = caps;
        r.DiskType = 1;
        r.Online = 1;
        modeltest::SetText(r.Sim, sizeof(r.Sim), "13800000000");
        CVehicleBase* v = MakeVehicle("V1", {r});
        v->GetDeviceInfo()->Layout[1] = 5;  // temperature sensors
        m_gps = Zero();
        m_gps.Time = modeltest::T(2026, 6, 15, 11, 59, 0);
        m_gps.SpeedFuel = 605u | (1234u << 14);
        m_gps.Mileage = 12340;
        m_gps.NetWord = 90;
        m_gps.Status1 = 0x0303;  // valid, ACC on, disk state 3
        m_gps.Temperature[0] = 215;
        m_gps.Temperature[1] = -50;
        m_gps.Temperature[3] = 100;
        m_gps.Longitude = 113000000;
        m_gps.Latitude = 22500000;
        m_gps.ExtWord = 0x2000;  // kind 2: disks 3 and 4, OBD and passengers valid
        const uint16_t disks = 3u | (3u << 6);
        std::memcpy(m_gps.ExtBlock, &disks, 2);
        const uint32_t a = 125u | (90u << 9) | (455u << 22), b = 2500u | (60u << 14);
        std::memcpy(m_gps.ExtBlock + 4, &a, 4);
        std::memcpy(m_gps.ExtBlock + 8, &b, 4);
        const uint16_t t5 = 300;
        std::memcpy(m_gps.ExtBlock + 12, &t5, 2);
        _GPSVehicleState s = modeltest::State("D1", m_gps.Time);
        s.Gps = m_gps;
        v->UpdateVehiRunning(&s, 0);
        return v->GetDevList().front();
    }

    void ExpectGolden(const std::wstring& got, const char* name) {
        const std::string path = modeltest::SourceDir() + "/tests/basekit_status/data/" + name;
        const std::string text = Narrow(got);
        if (std::getenv("STATUS_WRITE_GOLDEN")) std::ofstream(path, std::ios::binary) << text << "\n";
        EXPECT_EQ(text, ReadFile(path)) << name;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    }

    // The value of the line labelled T<label> in a running-status text.
    static std::string LineValue(const std::string& text, int label) {
        const std::string head = "<span class =\"b\">T" + std::to_string(label) + ":</span>";
        const std::size_t at = text.find(head);
        if (at == std::string::npos) return "(no line)";
        const std::size_t from = at + head.size();
        const std::size_t end = std::min(text.find("<br/>", from), text.find("&nbsp", from));
        return text.substr(from, end - from);
    }

    std::string m_dir;
    _tagGPSVehicleGps m_gps{};
};

CDevBase* g_nestedDvr = nullptr;
// A host alarm name that builds another running-status text while the first is built.
std::wstring NestedAlarmName(int, int, int) {
    return L"[" + CGPSStatusParse(_tagGPSVehicleGps{}).GetVehicleRunningStaus(g_nestedDvr, 0, 0.0f, 0, L"") + L"]";
}

TEST_F(RunningStatusTest, RecorderWithSensorsFuelAndObd) {
    CDevBase* dev = Recorder();
    CVehicleBase* v = m_vehicles.back();
    v->SetGPSAddress(L"Road <1> & \"Co\"\r\n");
    modelsettings::SetServer(false, false);  // the driver line needs a server before V7
    v->SetVehicleLongStr(54, "Li <b>Lei</b>");
    v->SetVehicleLongStr(55, "139");
    ExpectGolden(CGPSStatusParse(m_gps).GetVehicleRunningStaus(dev, 0, 0.0f, 0, L""), "running_recorder.html");
}

// The recorder-speed line of a protocol-6 recorder shows for any of the field's
// 14 bits (bits 16-29 of the network word), the top one alone included.
TEST_F(RunningStatusTest, RecorderSpeedLineAtTheTopBitOfItsField) {
    CDevBase* dev = OneDevice(1, 6);
    struct Case {
        uint32_t netWord;
        const char* line;
    } const cases[] = {{0x2000u << 16, "819.20 km/h"}, {0x1u << 16, "0.10 km/h"}, {0x4000u << 16, "(no line)"}};
    for (const Case& c : cases) {
        _tagGPSVehicleGps g = Zero();
        g.NetWord = c.netWord;
        const std::string text = Narrow(CGPSStatusParse(g).GetVehicleRunningStaus(dev, 1, 0.0f, 0, L"here"));
        EXPECT_EQ(LineValue(text, 84151), c.line) << std::hex << c.netWord;
    }
}

TEST_F(RunningStatusTest, StandAloneMileage) {
    CDevBase* dev = Recorder(1u);
    modelsettings::SetConfigItem(186, 10);
    CGPSStatusParse p(m_gps);
    const std::string plain = Narrow(p.GetVehicleRunningStaus(dev, 1, 12.5f, 0, L""));
    const std::string only = Narrow(p.GetVehicleRunningStaus(dev, 1, 12.5f, 1, L"Here"));
    EXPECT_NE(plain.find("<span class =\"b\">T39631:</span>13.75/12.34 km&nbsp"), std::string::npos) << plain;
    EXPECT_NE(only.find("<span class =\"b\">T39631:</span>13.75 km&nbsp"), std::string::npos) << only;
    EXPECT_NE(only.find("<span class =\"b\">T27109:</span>Here<br/>"), std::string::npos) << only;
    EXPECT_NE(plain.find("<span class =\"b\">T27109:</span>22.500000,113.000000<br/>"), std::string::npos);
    // A record without mileage shows no mileage item, whatever is supplied.
    m_gps.Mileage = 0;
    EXPECT_EQ(Narrow(p.GetVehicleRunningStaus(dev, 1, 12.5f, 1, L"")).find("T39631"), std::string::npos);
}

TEST_F(RunningStatusTest, HiddenSpeedKeepsTheLineBreak) {
    CDevBase* dev = Recorder(1u);
    modelsettings::SetVersionBit(12, true);
    const std::string text = Narrow(CGPSStatusParse(m_gps).GetVehicleRunningStaus(dev, 0, 0.0f, 0, L""));
    EXPECT_EQ(text.find("T20007"), std::string::npos);
    EXPECT_EQ(text.find("T39631"), std::string::npos);
    EXPECT_EQ(text.rfind("<span class =\"b\">T16112:</span>2026-06-15 11:59:00&nbsp&nbsp&nbsp&nbsp&nbsp<br/>", 0), 0u)
        << text;
    modelsettings::SetVersionBit(12, false);
    modelsettings::SetPrivilegeShielded(509);
    EXPECT_EQ(Narrow(CGPSStatusParse(m_gps).GetVehicleRunningStaus(dev, 0, 0.0f, 0, L"")), text);
}

TEST_F(RunningStatusTest, PersonInfoLayoutReadsBaseInfoFile) {
    CDevBase* dev = Recorder(1u);
    CVehicleBase* v = m_vehicles.back();
    v->SetVehicleLongStr(55, "139 & co");
    const std::string ini = m_dir + "/BDBaseInfo.ini";
    std::ofstream(ini) << "[" << Narrow(v->GetVehiName()) << "]\nID_Card=1234567890123456789012345678901234\n"
                       << "Home_Address=<script>x</script>\n";
    status::SetBaseInfoIniPath(std::wstring(ini.begin(), ini.end()));
    modelsettings::SetVersionBit(27, true);
    modelsettings::SetConfigItem(350, 1);
    ExpectGolden(CGPSStatusParse(m_gps).GetVehicleRunningStaus(dev, 0, 0.0f, 0, L""), "running_personinfo.html");
    status::SetBaseInfoIniPath(L"");
}

TEST_F(RunningStatusTest, PeopleDvrAndMobileTexts) {
    CDevBase* dev = Recorder(1u);
    CVehicleBase* v = m_vehicles.back();
    modelsettings::SetPeopleMode(true, false);
    _tagGPSDevInfo* info = v->GetDeviceInfo();
    (void)info;
    CGPSStatusParse p(m_gps);
    // A recorder whose vehicle is no person still gets the recorder text; the
    // people text is asked for directly.
    ExpectGolden(p.GetPeopleRunningStatus(dev, 1, 0.0f, 0, L""), "running_people.html");

    _tagGPSVehiDevRelation dr = modeltest::DevRecord("DVR1", 9);
    dr.DevKind = 3;
    CVehicleBase* dv = MakeVehicle("V9", {dr}, 3);
    CDevBase* dvr = dv->GetDevList().front();
    const std::string dvrText = Narrow(p.GetVehicleRunningStaus(dvr, 0, 0.0f, 0, L""));
    EXPECT_EQ(dvrText,
              "<span class =\"b\">T16112:</span>2026-06-15 11:59:00&nbsp&nbsp&nbsp&nbsp&nbsp"
              "<span class =\"b\">T10101:</span><br/><span class =\"b\">T39791:</span><br/>"
              "<span class =\"b\">T27109:</span>22.500000, 113.000000<br/><span class =\"b\">T39793:</span><br/>");

    _tagGPSVehiDevRelation mr = modeltest::DevRecord("MOB1", 10);
    mr.DevKind = 2;
    mr.Protocol = 2;
    mr.Variant[0] = 3;  // state A 3: empty value
    CVehicleBase* mv = MakeVehicle("V10", {mr});
    CDevBase* mobile = mv->GetDevList().front();
    const std::string mob = Narrow(p.GetVehicleRunningStaus(mobile, 0, 0.0f, 0, L""));
    std::size_t lines = 0;
    for (std::size_t at = mob.find("<span"); at != std::string::npos; at = mob.find("<span", at + 1)) ++lines;
    EXPECT_EQ(lines, 11u) << mob;
    EXPECT_NE(mob.find("<span class =\"b\">T20050:</span><br/>"), std::string::npos);
    EXPECT_NE(mob.find("<span class =\"b\">T20055:</span><br/>"), std::string::npos);
    // With variant bit 11 a recorder gets the mobile text too.
    modelsettings::SetVersionBit(11, true);
    EXPECT_NE(Narrow(p.GetVehicleRunningStaus(dev, 0, 0.0f, 0, L"")).find("T70222"), std::string::npos);
    EXPECT_EQ(Narrow(p.GetVehicleRunningStaus(nullptr, 0, 0.0f, 0, L"")), "");
}

TEST_F(RunningStatusTest, BuildingBlocks) {
    CDevBase* dev = Recorder(1u);
    CVehicleBase* v = m_vehicles.back();
    CGPSStatusParse p(m_gps);
    std::wstring t = L"X";
    p.FormatOnlineStatus(t, 1);
    EXPECT_EQ(Narrow(t), "T20012X");
    t.clear();
    p.FormatOnlineStatus(t, 0);
    EXPECT_EQ(Narrow(t), "T19994");
    p.FormatRideStatus2Str(t);
    EXPECT_EQ(Narrow(t), "T20086");
    t = L"A";
    p.FormatNetworkStatus(dev, t);
    EXPECT_EQ(Narrow(t), "A, T84505");
    std::wstring details = L"pre";
    v->SetDriverNameEx(L"Wang");
    v->SetDriverID(L"7");
    EXPECT_EQ(Narrow(p.GetDriverInfoEx(dev, details)), "pre,T84209:Wang,T84210(7)");
    v->SetVehicleLongStr(55, "139");
    details.clear();
    EXPECT_EQ(Narrow(p.GetDriverInfoEx(dev, details)), "T84209:Wang(T39791: 139),T84210(7)");
    EXPECT_EQ(Narrow(p.GetDriverInfoEx(nullptr, details)), Narrow(details));
    // The disk-alarm test over the media device's record.
    _tagGPSVehicleGps broken = m_gps;
    broken.Status1 = 0x201;
    std::wstring alarm;
    EXPECT_EQ(CGPSStatusParse(broken).ParseIsDiskAlarm(v, alarm), 1);
    EXPECT_EQ(Narrow(alarm), "T63033T63031");
    alarm.clear();
    EXPECT_EQ(CGPSStatusParse(m_gps).ParseIsDiskAlarm(v, alarm), 0);
    EXPECT_EQ(CGPSStatusParse(m_gps).ParseIsDiskAlarm(nullptr, alarm), 0);
}

TEST_F(RunningStatusTest, ObdLineIsTheEscapedObdValueText) {
    CDevBase* dev = Recorder();
    struct Case {
        uint16_t ext;
        uint32_t a, b;
    };
    const Case cases[] = {
        {0x2000, 125u | (90u << 9) | (455u << 22), 2500u | (60u << 14)},
        {0x0000, 0xFFFFFFFFu, 0xFFFFFFFFu},        // every field and flag at its largest
        {0x2000, 0u, 0u},
        {0x2000, (1u << 16) | (1u << 18) | (1u << 20) | 7u, 9u},
        {0x1000, 0xFFFFFFFFu, 0xFFFFFFFFu},        // kind 1: no OBD values
        {0x3000, 0x12345678u, 0x9ABCDEF0u},
    };
    // The OBD values come from the device's stored record.
    auto store = [&](const Case& c) {
        m_gps.ExtWord = c.ext;
        std::memcpy(m_gps.ExtBlock + 4, &c.a, 4);
        std::memcpy(m_gps.ExtBlock + 8, &c.b, 4);
        _GPSVehicleState s = modeltest::State("D1", m_gps.Time);
        s.Gps = m_gps;
        m_vehicles.back()->UpdateVehiRunning(&s, 0);
    };
    for (const Case& c : cases) {
        store(c);
        CGPSStatusParse p(m_gps);
        const std::string text = Narrow(p.GetVehicleRunningStaus(dev, 0, 0.0f, 0, L""));
        EXPECT_EQ(LineValue(text, 84501), Narrow(status::EscapeMarkup(p.FormatOBD2String()))) << std::hex << c.a;
    }
    // Language texts are escaped inside the value, a break in a label is dropped, and
    // a label ends at its first NUL.
    store(cases[0]);
    // Texts with markup characters, a line break (a lone CR inside the line) and a
    // NUL in the language file.
    const IdLanguage markup({{84508, "<Volt & age>"}, {27109, "Posi\rtion"}, {20007, std::string("Speed\0\rhidden", 13)}});
    ASSERT_TRUE(CLanguage::GetInstance()->LoadLangFile(markup.Path()));
    ASSERT_EQ(model::LangText(27109), L"Posi\rtion");
    ASSERT_EQ(model::LangText(20007), std::wstring(L"Speed\0\rhidden", 13)) << "the file's text, whole";
    const std::string text = Narrow(CGPSStatusParse(m_gps).GetVehicleRunningStaus(dev, 0, 0.0f, 0, L""));
    EXPECT_EQ(LineValue(text, 84501).rfind("&lt;Volt &amp; age&gt;(", 0), 0u) << text;
    EXPECT_NE(text.find("<span class =\"b\">Position:</span>"), std::string::npos) << text;
    EXPECT_NE(text.find("<span class =\"b\">Speed:</span>"), std::string::npos) << text;
    EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
}

TEST_F(RunningStatusTest, RecordTimesAtTheLimitsOfTheirFields) {
    CDevBase* dev = Recorder(1u);
    _tagGPSVehiDevRelation dr = modeltest::DevRecord("DVR1", 9);
    dr.DevKind = 3;
    CDevBase* dvr = MakeVehicle("V9", {dr}, 3)->GetDevList().front();
    const _tagGPSTime times[] = {modeltest::T(2026, 6, 15, 11, 59, 0), modeltest::T(2000, 1, 1, 0, 0, 0),
                                 _tagGPSTime{63, 15, 31, 31, 63, 63}, _tagGPSTime{5, 0, 9, 1, 2, 3},
                                 _tagGPSTime{0, 0, 0, 0, 0, 0}};
    for (const _tagGPSTime& t : times) {
        _tagGPSVehicleGps g = m_gps;
        g.Time = t;
        CGPSStatusParse p(g);
        const std::string full = Narrow(status::FormatSystemTime(t));
        EXPECT_EQ(LineValue(Narrow(p.GetVehicleRunningStaus(dvr, 0, 0.0f, 0, L"")), 16112), full);
        // The recorder shows no time for a record without year or month.
        const std::string recorder = Narrow(p.GetVehicleRunningStaus(dev, 1, 0.0f, 0, L""));
        EXPECT_EQ(LineValue(recorder, 16112), t.Year == 0 || t.Month == 0 ? "" : full) << full;
    }
}

TEST_F(RunningStatusTest, TextsBuiltInsideTextsAndOnSeveralThreads) {
    CDevBase* dev = Recorder();
    const std::wstring alone = CGPSStatusParse(m_gps).GetVehicleRunningStaus(dev, 0, 0.0f, 0, L"");

    // Each thread formats a vehicle of its own (the status text notes IO and flow
    // states on its vehicle and device) and gets the text built alone.
    std::vector<CDevBase*> devices;
    std::vector<std::wstring> want, got(4);
    for (int i = 0; i < 4; ++i) {
        const std::string idno = "T" + std::to_string(i);
        _tagGPSVehiDevRelation r = modeltest::DevRecord(idno.c_str(), 20 + i);
        r.Capability = 1u | (1u << 7) | (1u << 9);
        r.Online = 1;
        CVehicleBase* v = MakeVehicle(("W" + std::to_string(i)).c_str(), {r});
        _GPSVehicleState s = modeltest::State(idno.c_str(), m_gps.Time);
        s.Gps = m_gps;
        s.Gps.Mileage += static_cast<uint32_t>(i) * 1000;
        v->UpdateVehiRunning(&s, 0);
        devices.push_back(v->GetDevList().front());
        want.push_back(CGPSStatusParse(s.Gps).GetVehicleRunningStaus(devices.back(), 0, 0.0f, 0, L""));
    }
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            _tagGPSVehicleGps g = m_gps;
            g.Mileage += static_cast<uint32_t>(i) * 1000;
            for (int n = 0; n < 2000; ++n) {
                got[i] = CGPSStatusParse(g).GetVehicleRunningStaus(devices[i], 0, 0.0f, 0, L"");
                if (got[i] != want[i]) return;
            }
        });
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(Narrow(got[i]), Narrow(want[i]));
    EXPECT_NE(want[0], want[1]);

    // A host alarm name that builds a running-status text of its own while the
    // recorder's is being built: both come out whole.
    _tagGPSVehiDevRelation dr = modeltest::DevRecord("DVR1", 9);
    dr.DevKind = 3;
    g_nestedDvr = MakeVehicle("V9", {dr}, 3)->GetDevList().front();
    const std::string inner = Narrow(CGPSStatusParse(_tagGPSVehicleGps{}).GetVehicleRunningStaus(g_nestedDvr, 0, 0.0f, 0, L""));
    _tagGPSVehicleGps alarmed = m_gps;
    alarmed.AlarmWord = 1u << 3;  // alarm 2, named by the host
    std::string expected = Narrow(CGPSStatusParse(alarmed).GetVehicleRunningStaus(dev, 0, 0.0f, 0, L""));
    const std::string named = "<font color=#ff0000>A2</font>";
    ASSERT_NE(expected.find(named), std::string::npos) << expected;
    expected.replace(expected.find(named), named.size(),
                     "<font color=#ff0000>" +
                         Narrow(status::EscapeMarkup(L"[" + platform::Utf8ToWide(inner) + L"]")) + "</font>");
    SetFormatAlarmString(&NestedAlarmName);
    EXPECT_EQ(Narrow(CGPSStatusParse(alarmed).GetVehicleRunningStaus(dev, 0, 0.0f, 0, L"")), expected);
}

// The host formats one device's records on the live feed's thread and on the
// status poll's: the IO and flow states the status text notes on the vehicle and
// device are written by both at once.
TEST_F(RunningStatusTest, OneDeviceFormattedOnSeveralThreadsAtOnce) {
    CDevBase* dev = Recorder();
    const std::wstring alone = CGPSStatusParse(m_gps).GetVehicleRunningStaus(dev, 0, 0.0f, 0, L"");
    std::vector<std::wstring> got(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            for (int n = 0; n < 500; ++n) {
                got[i] = CGPSStatusParse(m_gps).GetVehicleRunningStaus(dev, 0, 0.0f, 0, L"");
                if (got[i] != alone) return;
            }
        });
    for (auto& t : threads) t.join();
    for (const std::wstring& text : got) EXPECT_EQ(Narrow(text), Narrow(alone));
}

TEST_F(RunningStatusTest, VeryLongValueThenAnOrdinaryText) {
    CDevBase* dev = Recorder();
    CVehicleBase* v = m_vehicles.back();
    const std::wstring plain = CGPSStatusParse(m_gps).GetVehicleRunningStaus(dev, 0, 0.0f, 0, L"");
    v->SetGPSAddress(std::wstring(50000, L'<') + L"end");
    const std::string text = Narrow(CGPSStatusParse(m_gps).GetVehicleRunningStaus(dev, 0, 0.0f, 0, L""));
    std::string escaped;
    for (int i = 0; i < 50000; ++i) escaped += "&lt;";
    EXPECT_EQ(LineValue(text, 27109), escaped + "end");
    v->SetGPSAddress(L"");
    EXPECT_EQ(Narrow(CGPSStatusParse(m_gps).GetVehicleRunningStaus(dev, 0, 0.0f, 0, L"")), Narrow(plain));
}

}  // namespace
}  // namespace statustest
