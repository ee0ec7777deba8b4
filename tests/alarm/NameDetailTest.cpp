// Names and detail texts of alertbase, with the exact strings the host shows.
#include "AlarmFixture.h"
#include "basekit/foundation/theme/CodeTexts.h"
#include "basekit/model/FormatStringMgr.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/model/MgrJTT.h"
#include "basekit/model/VMgrMyMapInfomation.h"
#include "basekit/foundation/switches/ValueTexts.h"
#include "basekit/model/VehicleBaseMgr.h"

using namespace alarmtest;

namespace {

// One table row for Check: an alarm going in and up to three results expected back. A null name or
// detail skips that check, while "" is a real expectation that the text is empty.
struct Case {
    const char* what;
    Item item;
    // With 0 the name gets its start or end word, and the flag comes back as 1 for an end code, as
    // for type 154. With -1 the flag comes back unchanged and the name has no such word: 152 gives
    // plain "T30048".
    int endFlagIn;
    const char* name;    // null: not checked
    int endFlagOut;      // checked when name is set
    // Borrowed pointer. Many rows pass c_str() of a temporary string, which lives only until the
    // end of the full Check(...) statement. Such rows must stay inline in the call; a table stored
    // in a variable first would hold dangling pointers.
    const char* detail;  // null: not checked
};

// Builds a record time. The Year field holds the offset from 2000, so 2024 is stored as 24; fields
// not set here stay zero through the value initialisation.
_tagGPSTime Time(int year, int month, int day, int hour, int minute, int second) {
    _tagGPSTime t{};
    t.Year = year - 2000;
    t.Month = month;
    t.Day = day;
    t.Hour = hour;
    t.Minute = minute;
    t.Second = second;
    return t;
}

// The formatting helpers return wide strings while the tables compare UTF-8, so expected texts
// built from helpers pass through here.
std::string U(const std::wstring& w) { return platform::WideToUtf8(w); }

}  // namespace

// Runs tables of alarms through the formatter of a started alertbase plugin and compares name, end
// flag and detail.
class NameDetailTest : public AlarmFixture {
protected:
    // The base set-up has to come first because Base() belongs to the fixture. Vehicles, markers
    // and alias settings made in a test body therefore arrive after the plugin has started.
    void SetUp() override {
        AlarmFixture::SetUp();
        Base().Start();
    }
    // Formats each row and compares it. The tests that need a vehicle add number 7 to the fleet
    // and pass device 70; 0 is for rows that need no device.
    void Check(const std::vector<Case>& cases, int devId = 0) {
        // The checks are EXPECT, not ASSERT, so one wrong row does not hide the rows after it, and
        // the row's text identifies the failure.
        for (const Case& c : cases) {
            const Formatted f = Format(Base(), c.item, c.endFlagIn, devId);
            EXPECT_EQ(0, f.result) << c.what;
            // The end flag is tested only together with the name. In rows with a null name, the
            // number in endFlagOut is a filler and proves nothing.
            if (c.name) {
                EXPECT_EQ(c.name, f.name) << c.what;
                EXPECT_EQ(c.endFlagOut, f.endFlag) << c.what;
            }
            if (c.detail) {
                EXPECT_EQ(c.detail, f.detail) << c.what;
            }
        }
    }
};

// Codes are no guide to pairs: 16 ends with 66 and 45 with 85, yet 67 is a type of its own beside
// 17, and 95 is unknown. In the expected names T31019 is the start word and T31020 the end word.
TEST_F(NameDetailTest, NamesAndEndFlags) {
    // An unknown type falls back to T31001 with the code in brackets. An unknown overspeed kind
    // instead leaves the name empty but still adds the start word, hence the leading space in "
    // T31019". For type 2, parameter 5 puts "5T64008" in front of the name and parameter 3 does
    // not; end code 52 drops the prefix even with 5.
    Check({
        {"end code of 16", Item(66), 0, "T31057 T31020", 1, "T31020"},
        {"start code of 16", Item(16), 0, "T31057 T31019", 0, "T31019"},
        {"plain name of an end code", Item(152), -1, "T30048", -1, nullptr},
        {"start code with end word", Item(151), 0, "T30048 T31019", 0, nullptr},
        {"type without end code", Item(130), 0, "T31122", 0, nullptr},
        {"17 and 67 are two types", Item(67), 0, "T31017", 0, nullptr},
        {"45 ends with 85", Item(85), 0, "T30052 T31020", 1, nullptr},
        {"unknown type", Item(9999), 0, "T31001(9999)", 0, ""},
        {"95 is no end code", Item(95), 0, "T31001(95)", 0, ""},
        {"emergency with minutes", Item(2).P(5), 0, "5T64008T31004 T31019", 0, nullptr},
        {"emergency, other parameter", Item(2).P(3), 0, "T31004 T31019", 0, nullptr},
        {"end of emergency: no prefix", Item(52).P(5), 0, "T31004 T31020", 1, nullptr},
        {"overspeed kind", Item(11, 1), 0, "T31026 T31019", 0, nullptr},
        {"overspeed, unknown kind", Item(11, 9), 0, " T31019", 0, nullptr},
        {"GNSS fault by term", Item(49, 1), 0, "T31072", 0, nullptr},
        {"station report", Item(110).P(2), 0, "T31086", 0, nullptr},
        {"station report, unknown kind", Item(110).P(9), 0, "T31001(110)", 0, nullptr},
        {"parking, flag 0", Item(153), 0, "T30049", 0, nullptr},
        {"parking end", Item(154), 0, "T30049 T31020", 1, nullptr},
        {"parking, plain", Item(153), -1, "T30049 ", -1, nullptr},
        {"fault alarm", Item(196), 0, "T31206", 0, nullptr},
        {"route section kind", Item(213).P(5, 6, 1), 0, "T84133 T31019", 0, "T84122(5),T20001(6)T64008"},
        {"term 14 type", Item(299), -1, nullptr, 0, nullptr},
        {"recording state", Item(-100), 0, "T31297", 0, nullptr},
        {"empty registry name falls back", Item(48), 0, "T31001(48)", 0, nullptr},
    });
}

// Types 19 and 69 are the start and end of input 1, while input 9 has type 41, outside the run of
// the first eight.
TEST_F(NameDetailTest, IoNamesComeFromTheVehicle) {
    Vehicles fleet;
    // Ten inputs, so that a ninth exists, but only the first is given a name. The expected text
    // for input 9 is therefore read back from the vehicle.
    fleet.Add(7, 10, {"Door"});
    CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVehicleByID(7);
    // Stops here on failure, since the table below already calls GetDevStr on this vehicle.
    ASSERT_TRUE(v.IsValid());
    Check({
              {"IO 1 end", Item(69), 0, "Door T31020", 1, ""},
              {"IO 9", Item(41), 0, (U(v.GetDevStr(6, 8)) + " T31019").c_str(), 0, nullptr},
          },
          70);
    // An unknown device: an empty IO name, then the start/end word.
    Check({{"IO without vehicle", Item(19), 0, " T31019", 0, nullptr}}, 12345);
}

// Covers the details built from area, route, speed and road kind when the map holds no marker for
// the id.
TEST_F(NameDetailTest, AreaRouteAndSpeedDetails) {
    // The overspeed rows carry 8000 for 80.0, so that parameter counts hundredths of a km/h. The
    // Speed field of other rows counts tenths.
    const std::string speed80 = U(FormatSpeedToString(80.0f));
    // Type 4 is the first parameter of the row with area text "仓库"; the text is asked from the map
    // class so the test does not depend on its wording.
    const std::string yardType = U(CVMgrMyMapInfomation::GetMarkerTypeFromTypeID(4));
    // Speeds are cut, not rounded: 599 gives 59km/h and 455 gives 45km/h. 0x2000 is 8192 and gives
    // 819km/h, and adding 0x4000 still gives 819, so that bit must be masked off first. Type 200
    // takes the area type and then the id: P(0, 3) prints the id alone, P(0, 0) nothing. For the
    // in/out types the third parameter chooses the direction text, 0 for T84131 and 1 for T84132;
    // a 5 empties the whole detail, even with an area text.
    Check({
        {"speed pair", Item(151).P(80).Speed(599), 0, nullptr, 0, "T32101(80km/h), T32100(59km/h)"},
        {"overspeed", Item(11).P(8000), 0, nullptr, 0, speed80.c_str()},
        {"end of overspeed after the flag", Item(61).P(8000), 0, nullptr, 0, ""},
        {"end of overspeed, plain", Item(61).P(8000), -1, nullptr, 0, speed80.c_str()},
        {"area text from Text1", Item(221).P(4, 7, 80).Speed(599).Text1("仓库"), 0, nullptr, 0,
         ("T84153(仓库),T84120(" + yardType + "), T32101(80km/h), T32100(59km/h)").c_str()},
        {"area of AlarmInfo, nothing known", Item(232, 17), 0, nullptr, 0, "T84121(17),T84120(T84123)"},
        {"area level literal", Item(200).P(6, 3), 0, nullptr, 0, "T84121(3),T84120(二级区域)"},
        {"area level text", Item(200).P(2, 3), 0, nullptr, 0, "T84121(3),T84120(T84125)"},
        {"area id alone", Item(200).P(0, 3), 0, nullptr, 0, "T84121(3)"},
        {"nothing to say", Item(200).P(0, 0), 0, nullptr, 0, ""},
        {"in/out needs an area", Item(211).P(0, 0, 1), 0, nullptr, 0, ""},
        {"in/out", Item(212).P(1, 3, 0), 0, nullptr, 0, "T84121(3),T84120(T84124),T84130(T84131)"},
        {"in/out with area text", Item(302).P(1, 9, 1).Text1("A"), 0, nullptr, 0,
         ("T84152(A),T84120(" + U(CVMgrMyMapInfomation::GetMarkerTypeFromTypeID(1)) + "), T84130(T84132)").c_str()},
        {"in/out, other value", Item(303).P(1, 9, 5).Text1("A"), 0, nullptr, 0, ""},
        {"time period with Text1", Item(308).P(2, 9, 1).Text1("B"), 0, nullptr, 0,
         ("T84152(B),T84120(" + U(CVMgrMyMapInfomation::GetMarkerTypeFromTypeID(2)) + "), T84140").c_str()},
        {"road kind", Item(311).P(3, 0, 60).Speed(455), 0, nullptr, 0, "T32102(T32106), T32101(60km/h), T32100(45km/h)"},
        {"road kind out of table", Item(311).P(-1, 0, 60).Speed(455), 0, nullptr, 0,
         "T32102(T35212-1), T32101(60km/h), T32100(45km/h)"},
        // The last road kind with a text, the first without; the speed's top bit (13).
        {"road kind 10", Item(311).P(10, 0, 60).Speed(0x2000), 0, nullptr, 0,
         "T32102(T32113), T32101(60km/h), T32100(819km/h)"},
        {"road kind 11", Item(311).P(11, 0, 60).Speed(455), 0, nullptr, 0,
         "T32102(T3521211), T32101(60km/h), T32100(45km/h)"},
        {"speed pair at the speed's top bit", Item(151).P(80).Speed(0x2000 | 0x4000), 0, nullptr, 0,
         "T32101(80km/h), T32100(819km/h)"},
        {"route section", Item(213).P(5, 6, 0), 0, "T84113 T31019", 0, "T84122(5),T20001(6)T64008"},
        {"no marker, no name", Item(27).P(5), 0, nullptr, 0, ""},
    });
}

// Once a marker with the alarm's area id exists, its name replaces the bare number in the detail.
TEST_F(NameDetailTest, MarkersNameTheirAreas) {
    _tagGPSMapMarker marker;
    // The local struct starts uninitialised and is handed over whole, so the fields not set below
    // must be cleared first.
    std::memset(&marker, 0, sizeof(marker));
    marker.MarkerID = 7;
    marker.MarkerType = 4;
    std::strcpy(marker.Name, "Yard");
    CVMgrMyMapInfomation::GetInstance()->AddMapMarker(marker);
    // This is the type stored in the marker. The first row passes 1 as its area type and still
    // expects this text, so the marker's own type wins over the parameter.
    const std::string type4 = U(CVMgrMyMapInfomation::GetMarkerTypeFromTypeID(4));
    // Types 221 and 308 look the marker up by their second parameter, type 27 by its first. Type
    // 308 shows the fixed text T84156 where 221 shows the marker's type.
    Check({
        {"marker by id", Item(221).P(1, 7, 80).Speed(100), 0, nullptr, 0,
         ("T84153(Yard),T84120(" + type4 + "), T32101(80km/h), T32100(10km/h)").c_str()},
        {"marker with a fixed type text", Item(308).P(1, 7, 0), 0, nullptr, 0, "T84153(Yard),T84120(T84156), T84139"},
        {"marker name", Item(27).P(7), 0, nullptr, 0, "T31052Yard"},
    });
    // The map manager is a process-wide singleton, so the marker would not go away with the test's
    // local objects.
    CVMgrMyMapInfomation::GetInstance()->DeleteAllMarker();
}

// Covers details decoded from bit masks, storage numbers and the text field, most of them
// formatted for a device of vehicle 7.
TEST_F(NameDetailTest, DeviceStorageAndFileDetails) {
    Vehicles fleet;
    fleet.Add(7);
    CDevFunc dev = CVehicleBaseMgr::GetInstance()->FindVehicleByID(7).GetDevInfo(1, 0);
    // Channel names are asked by zero-based index, the same number as the bit in the alarm's
    // channel mask. P(5) is binary 101 and must list channels 0 and 2.
    const std::string c0 = U(dev.GetDevStr(3, 0)), c2 = U(dev.GetDevStr(3, 2)), c15 = U(dev.GetDevStr(3, 15));
    // An empty name here would let a detail that lost its channel still match.
    ASSERT_FALSE(c0.empty());
    CMgrJTT* jtt = CMgrJTT::GetInstance();
    // The one number 0x1003 goes to both helpers, and the detail joins their texts with three
    // spaces.
    const std::string storage = U(jtt->GetMainStorage(0x1003)) + "   " + U(jtt->GetDisasterRecoveryStorage(0x1003));
    // In type 3, 0x0009 is bit 0, the X axis, plus bit 3, the fault T84158. AlarmInfo -32768 is
    // 0x8000 in 16 bits; widening it with its sign would add the channels above 15. Text1 is split
    // at semicolons into four pieces: "a;;b" keeps its empty second piece, a missing fourth prints
    // as "()", and the fifth of "a;b;c;d;e" is dropped. Disk numbers are shown one higher than
    // AlarmInfo, so 0 becomes disk 1. In type 196, bits 0 and 2 of 0x5 name T32201 and T32203,
    // while 0x10 is printed in hexadecimal as T32204(10).
    Check(
        {
            {"axes and a fault", Item(3, 0x0009), 0, nullptr, 0, "X T84157,T84158"},
            {"one fault bit", Item(3, 0x0010), 0, nullptr, 0, "T84159"},
            {"no bits", Item(3, 0), 0, nullptr, 0, ""},
            {"channels 0 and 2", Item(4, 0).P(5), 0, nullptr, 0, (c0 + "," + c2).c_str()},
            {"bit 15 of AlarmInfo is channel 15 alone", Item(5, -32768), 0, nullptr, 0, c15.c_str()},
            {"storage without kind", Item(10, 0).P(0x1003), 0, nullptr, 0, storage.c_str()},
            {"storage kind and unit", Item(10, 2).P(0, 3), 0, nullptr, 0, "T31146(T63028 3)"},
            {"storage of the last kind", Item(10, 3), 0, nullptr, 0, "T31146(T63034)"},
            {"storage of no kind", Item(10, 4), 0, nullptr, 0, ""},
            {"four pieces", Item(116).Text1("a;;b"), 0, nullptr, 0, "T84209(a);T84210();T84212(b);T84211()"},
            {"four pieces with card", Item(116).P(6, 2, 0, 1).Text1("a;b;c;d;e"), 0, nullptr, 0,
             "T84219;T84209(a);T84210(b);T84212(c);T84211(d)"},
            {"two-way state", Item(134).P(0, 1), 0, nullptr, 0, "T10006"},
            {"storage size", Item(137, 3).P(100).Text1("sd"), 0, nullptr, 0, "T31209:3,T31210:sd,T31211:100 (MB)"},
            {"disk state beyond the table", Item(157, 0).P(7, 64), 0, nullptr, 0, "T63028 1  T31147(64 T63036)"},
            {"disk state", Item(157, 1).P(2, 64), 0, nullptr, 0, "T63028 2 , T31146(T63028) T31147(64 T63036)"},
            {"disk with sizes", Item(162, 0).P(3, 10, 5), 0, nullptr, 0, "T630281,T31146(T63034),T39799(10MB),T39800(5MB)"},
            {"six-way kind", Item(161, 6), 0, nullptr, 0, "T63105"},
            {"six-way kind out of range", Item(161, 7), 0, nullptr, 0, ""},
            {"fault bits", Item(196).P(0x5), 0, nullptr, 0, "T32200:T32201,T32203"},
            {"other fault", Item(196).P(0x10), 0, nullptr, 0, "T32200:T32204(10)"},
            {"the third fault bit alone", Item(196).P(0x4), 0, nullptr, 0, "T32200:T32203"},
            {"count zero", Item(436).P(0), 0, nullptr, 0, ""},
            {"count", Item(438).P(4), 0, nullptr, 0, "T32311 4"},
            {"empty text type", Item(145).P(4), 0, nullptr, 0, ""},
        },
        70);
    // Built from the same helpers as the detail: 2048 is the first parameter and gives the size, 1
    // the recording type, and the file name comes from Text1.
    const std::string file = "T27064:" + U(GetGpsFileTypeStr(2)) + "(" + U(GetRecTypeStr(1)) + "),T27022:" +
                             U(GetFileSize(2048)) + ",T10004:" + c2 + ",T39772:f.mp4";
    Check({{"file event", Item(109, 2).P(2048, 1, 0, 2).Text1("f.mp4"), 0, nullptr, 0, file.c_str()}}, 70);
}

TEST_F(NameDetailTest, SensorFuelAndDrivingDetails) {
    // The two times lie 1 day, 2 hours and 59 minutes apart. The expected "1(d) 2(h)" shows that
    // the minutes are dropped.
    _tagGPSTime first = Time(2024, 3, 1, 10, 0, 0), second = Time(2024, 3, 2, 12, 59, 0);
    // The time fields are set directly on the record, so these two rows need named items. The
    // detail prints AlarmTime2, here the earlier time.
    Item span = Item(140).P(3);
    span.a.AlarmTime = second;
    span.a.AlarmTime2 = first;
    // Here AlarmTime2 is the later time, 59 minutes and 59 seconds on. That is less than an hour,
    // so the span reads 0(h) and has no day part.
    Item near = Item(140).P(1, 2);
    near.a.AlarmTime = first;
    near.a.AlarmTime2 = Time(2024, 3, 1, 10, 59, 59);
    const std::string t2 = U(FormatSystemTime(Vonvert2SystemTime(first)));
    // Sensor values come in tenths: 10, 20 and 30 print as 1.0, 2.0 and 3.0. The fourth parameter
    // is printed as a plain number when it has no text, as with 25. Kind 9 of type 49 has no name,
    // so only its count remains. Zero minutes in type 153 suppress the whole detail, including the
    // second value 4, and end type 154 leaves that second value out even when minutes are present.
    Check({
        {"time span", span, 0, nullptr, 0, ("T39775,T39773:" + t2 + ",T39774:1(d) 2(h)").c_str()},
        {"short span", near, 0, nullptr, 0,
         ("T39776,T39773:" + U(FormatSystemTime(Vonvert2SystemTime(near.a.AlarmTime2))) + ",T39774:0(h)").c_str()},
        {"fuel values without the 100-step module", Item(46, 20).P(150), 0, nullptr, 0,
         ("T31070:" + U(FormatYouliang2String(150, 0)) + ", T31068:" + U(FormatYouliang2String(20, 0))).c_str()},
        {"three-way state", Item(13, 1), 0, nullptr, 0, "T31118"},
        {"three-way state out of range", Item(13, 5), 0, nullptr, 0, ""},
        {"durations", Item(14, 90), 0, nullptr, 0, ("T63005(" + U(FormatSecondEx(90, nullptr)) + ") ").c_str()},
        {"kind out of range with count", Item(49, 9).P(3), 0, nullptr, 0, "T31216:3"},
        {"kind and count", Item(49, 2).P(3), 0, nullptr, 0, "T31074, T31216:3"},
        {"parking without minutes", Item(153).P(0, 4), 0, nullptr, 0, ""},
        {"parking", Item(153).P(12, 4), 0, nullptr, 0, "T31113(12T64008),T30050(4)"},
        {"parking end", Item(154).P(12, 4), 0, nullptr, 0, "T31113(12T64008)"},
        {"sensor values", Item(168).P(10, 20, 30, 13), 0, nullptr, 0,
         "T63110(1.0 T69202),T63115(2.0 P),T63116(3.0 V),T63111(T631183)"},
        {"sensor number", Item(168).P(10, 20, 30, 25), 0, nullptr, 0,
         "T63110(1.0 T69202),T63115(2.0 P),T63116(3.0 V),T63111(25)"},
        {"state and value", Item(12, 1).P(7), 0, nullptr, 0, "T31115, T31116: 7"},
        {"duration and distance", Item(136).P(30, 120), 0, nullptr, 0,
         ("T32300:" + U(FormatSecondEx(30, nullptr)) + ",T32301:120 m").c_str()},
        {"cover state", Item(198, 1), 0, nullptr, 0, U(FormatStringMgr::FormatTlCoverStatus(1)).c_str()},
        {"abnormal driving", Item(248).P(3, 40), 0, nullptr, 0,
         U(CMgrJTT::GetInstance()->GetAbnormalDrive(3, 40)).c_str()},
    });
}

// Covers types 600 to 636 on a normal server, then again on a test server, where the alarm number
// joins the detail.
TEST_F(NameDetailTest, ActiveSafetyDetails) {
    namespace fsm = FormatStringMgr;
    // Expected detail for a second parameter that packs two numbers: speed in the low 16 bits,
    // distance in the high 16. 50 | (100 << 16) is 6553650 and must come apart into 50 and 100.
    const std::string front = U(fsm::FormatSBRoadFlagData(1) + L"," + fsm::FormatSBFrontVehiSpeed(50) + L"," +
                                fsm::FormatSBFrontVehiDistince(100) + L"," + fsm::FormatSBDeviationType(2));
    ASSERT_FALSE(front.empty());
    const Formatted f600 = Format(Base(), Item(600).P(1, 2, 3));
    // Needed before the two comparisons below, which would also hold if all three details were
    // empty.
    EXPECT_FALSE(f600.detail.empty());
    EXPECT_EQ(f600.detail, Format(Base(), Item(651).P(1, 2, 3)).detail);  // the end code of 601's pair
    EXPECT_EQ(f600.detail, Format(Base(), Item(601).P(1, 2, 3)).detail);
    // 0x80008000 is negative as an int, so the halves have to be taken out unsigned: each must
    // give 0x8000, or 32768, without sign bits from the shift. For type 636, kinds 3 and -2
    // (0xFFFE) suppress the score of 9000, while 1 and -3 show it. As -3 has no name, its detail
    // is the score alone, without a leading comma.
    Check({
        {"packed speed and distance", Item(602).P(1, 50 | (100 << 16), 2), 0, nullptr, 0, front.c_str()},
        // Each 16-bit half at its top bit.
        {"packed halves at their top bit", Item(602).P(1, int(0x80008000u), 2), 0, nullptr, 0,
         U(fsm::FormatSBRoadFlagData(1) + L"," + fsm::FormatSBFrontVehiSpeed(0x8000) + L"," +
           fsm::FormatSBFrontVehiDistince(0x8000) + L"," + fsm::FormatSBDeviationType(2))
             .c_str()},
        {"tyre halves at their top bit", Item(632, 5).P(250, int(0x80008000u), 2), 0, nullptr, 0,
         U(fsm::FormatSBTirePos(2) + L"," + fsm::FormatSBTireAlarmType(5) + L"," + fsm::FormatSBTirePressure(250) +
           L"," + fsm::FormatSBTireTemperature(0x8000) + L"," + fsm::FormatSBBatteryPower(0x8000))
             .c_str()},
        {"no pieces on a normal server", Item(620).Text1("N1"), 0, nullptr, 0, ""},
        {"identification only", Item(636, 3).P(9000), 0, nullptr, 0,
         U(fsm::FormatSBDriverIdentificationType(3)).c_str()},
        {"identification of kind 0xFFFE has no score", Item(636, -2).P(9000), 0, nullptr, 0,
         U(fsm::FormatSBDriverIdentificationType(-2)).c_str()},
        {"identification of kind 0xFFFD has a score", Item(636, -3).P(9000), 0, nullptr, 0,
         U(fsm::FormatSBSimilscore(9000)).c_str()},  // kind -3 has no name
        {"identification and score", Item(636, 1).P(9000), 0, nullptr, 0,
         U(fsm::FormatSBDriverIdentificationType(1) + L"," + fsm::FormatSBSimilscore(9000)).c_str()},
    });
    // A test server adds the alarm number to every type 600-635, never to 636.
    const std::string alias = dir.file("alias.ini");
    // The single test word is "lab", and the login below passes the same word as its last
    // argument.
    WriteFile(alias, "[TestServer]\nEnable=1\nCount=1\nWord1=lab\n");
    CMgrAppInfo::GetInstance()->SetAliasFile(W(alias));
    CMgrAppInfo::GetInstance()->SetLoginInfo(L"10.0.0.5", 6605, L"", L"u", L"pw", L"lab");
    // If the server is not taken for a test server, the rows below would fail for a reason their
    // messages do not show.
    ASSERT_EQ(1, CMgrAppInfo::GetInstance()->IsTestIP());
    // Type 620 with the same text gave an empty detail above, so the number comes from the server
    // mode alone. 635 and 636 mark the two sides of the upper limit.
    Check({
        {"number on a test server", Item(620).Text1("N1"), 0, nullptr, 0, "报警标识号[测试IP显示]:N1"},
        {"number of the last active-safety code", Item(635).Text1("N2"), 0, nullptr, 0, "报警标识号[测试IP显示]:N2"},
        {"identification on a test server", Item(636, 3), 0, nullptr, 0,
         U(fsm::FormatSBDriverIdentificationType(3)).c_str()},
    });
    // CMgrAppInfo outlives the test, so the test's own alias file must not stay set in it.
    CMgrAppInfo::GetInstance()->SetAliasFile(L"");
}

// The terminal's own state with each field at the top bit of its mask: the Z
// axis (bit 2) and the last fault (bit 12) of the flags, channel 32 (bit 31) of
// the channel mask.
TEST_F(NameDetailTest, DeviceStateDetailsAtTheTopBitOfTheirFields) {
    Vehicles fleet;
    fleet.Add(7);
    // Index 31 is the zero-based number of channel 32.
    const std::string channel32 =
        U(CVehicleBaseMgr::GetInstance()->FindVehicleByID(7).GetDevInfo(1, 0).GetDevStr(3, 31));
    ASSERT_FALSE(channel32.empty());
    // Each row sets a single bit, so no neighbouring bit can supply the expected text. 0x2000 is
    // bit 13, one past the last fault, and must add nothing. The channel mask is negative as an
    // int and has to be read as a bit pattern.
    Check({
              {"axis Z alone", Item(3, 0x4), 0, nullptr, 0, "Z T84157"},
              {"last fault alone", Item(3, 0x1000), 0, nullptr, 0, "T84169"},
              {"fault above the last", Item(3, 0x2000), 0, nullptr, 0, ""},
              {"channel 32 alone", Item(4).P(int(0x80000000u)), 0, nullptr, 0, channel32.c_str()},
          },
          70);
}

// The length counts wide characters including the closing NUL.
TEST_F(NameDetailTest, DetailBufferIsCutToItsLength) {
    Item item = Item(137, 3).P(100).Text1("sd");
    // Length 12 leaves room for 11 characters, which cuts the second piece after "T3".
    EXPECT_EQ("T31209:3,T3", Format(Base(), item, 0, 0, 12).detail);
    // Length 1: only the NUL; length 0: the buffer is not touched.
    EXPECT_EQ("", Format(Base(), item, 0, 0, 1).detail);
    _tagAlarmFormatOut out{};
    // The '#' marks make any write visible, and the closing 0 lets the array be compared as a
    // string.
    wchar_t buffer[4] = {L'#', L'#', L'#', 0};
    EXPECT_EQ(0, Base().PA_FormatAlarmString(item.body(), 0, &out, buffer, 0));
    EXPECT_EQ(std::wstring(L"###"), buffer);
    // A null detail buffer is accepted even with a length of 100: the call still succeeds, and the
    // name is available in out.
    EXPECT_EQ(0, Base().PA_FormatAlarmString(item.body(), 0, &out, nullptr, 100));
    EXPECT_EQ("T31208", Utf16Name(out.szName));
    // Missing record or output: 1, nothing written.
    EXPECT_EQ(1, Base().PA_FormatAlarmString(nullptr, 0, &out, buffer, 4));
    EXPECT_EQ(1, Base().PA_FormatAlarmString(item.body(), 0, nullptr, buffer, 4));
    // Both failed calls were offered the full length of 4, so the intact marks show that they left
    // the buffer alone.
    EXPECT_EQ(std::wstring(L"###"), buffer);
}
