// Binary records of the platform: GPS samples, live status, alarm items, device,
// vehicle and group records as the server sends them and the model keeps them.
//
// This header stands alone (only <cstdint>/<cstddef>/<cstring>): hubwire and the
// plug-ins include it without linking basekit. Every record is packed and
// little-endian; its size and the offsets the code reads are checked at compile
// time. Text fields are byte strings ended by the first NUL or by the end of the
// field; use RecordText() (below) to read them, never strlen on a field.
//
// None of these records holds a pointer, so their sizes are the same on x86-64 as
// on the 32-bit platform the server was written for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#pragma pack(push, 1)

// Local date and time packed into one 32-bit word. A time whose year or month
// field is 0 counts as "no time".
struct _tagGPSTime {
    uint32_t Year : 6;    // year - 2000
    uint32_t Month : 4;   // 1-12
    uint32_t Day : 5;     // 1-31
    uint32_t Hour : 5;    // 0-23
    uint32_t Minute : 6;  // 0-59
    uint32_t Second : 6;  // 0-59
};
static_assert(sizeof(_tagGPSTime) == 4);

// One GPS and status sample of a device (72 bytes).
struct _tagGPSVehicleGps {
    _tagGPSTime Time;        // 0
    uint32_t SpeedFuel;      // 4: bits 0-13 speed 0.1 km/h, 14-31 fuel 0.01 unit
    uint32_t Mileage;        // 8: metres
    uint32_t NetWord;        // 12: bits 0-8 direction, 12-15 network type, 16-29 recorder speed
    uint32_t Status1;        // 16: status word 1 (bit 0 position valid)
    uint32_t Status2;        // 20: status word 2 (bit 18 last valid position only)
    uint32_t ChnWord;        // 24: video-lost / recording bits, IO 9-16
    uint32_t AlarmWord;      // 28: JT/T 808 alarm bits
    int16_t Temperature[4];  // 32
    int32_t Longitude;       // 40: millionths of a degree
    int32_t Latitude;        // 44
    int16_t Height;          // 48: metres
    uint16_t ExtWord;        // 50: bits 0-3 satellites, 12-15 kind of the extension block
    uint32_t AuxValue;       // 52
    uint8_t ExtBlock[16];    // 56
};
static_assert(sizeof(_tagGPSVehicleGps) == 72);
static_assert(offsetof(_tagGPSVehicleGps, SpeedFuel) == 4);
static_assert(offsetof(_tagGPSVehicleGps, NetWord) == 12);
static_assert(offsetof(_tagGPSVehicleGps, Status1) == 16);
static_assert(offsetof(_tagGPSVehicleGps, Status2) == 20);
static_assert(offsetof(_tagGPSVehicleGps, ChnWord) == 24);
static_assert(offsetof(_tagGPSVehicleGps, AlarmWord) == 28);
static_assert(offsetof(_tagGPSVehicleGps, Temperature) == 32);
static_assert(offsetof(_tagGPSVehicleGps, Longitude) == 40);
static_assert(offsetof(_tagGPSVehicleGps, Latitude) == 44);
static_assert(offsetof(_tagGPSVehicleGps, Height) == 48);
static_assert(offsetof(_tagGPSVehicleGps, ExtWord) == 50);
static_assert(offsetof(_tagGPSVehicleGps, AuxValue) == 52);
static_assert(offsetof(_tagGPSVehicleGps, ExtBlock) == 56);

// The same 72 bytes under the second name the handles hand them out with.
using _tagGPSVehicleGpsNew = _tagGPSVehicleGps;

// Live running state of one device (104 bytes).
struct _GPSVehicleState {
    char DevIDNO[32];        // 0
    _tagGPSVehicleGps Gps;   // 32
};
static_assert(sizeof(_GPSVehicleState) == 104);
static_assert(offsetof(_GPSVehicleState, Gps) == 32);

// One alarm item of the alarm subscription. The server sends at least 748 bytes;
// bytes past the named fields are carried unread.
struct _GPSVehicleAlarm {
    char DevIDNO[32];        // 0
    char Guid[36];           // 32
    _tagGPSVehicleGps Gps;   // 68
    _tagGPSTime AlarmTime;   // 140
    int16_t AlarmType;       // 144 (GPS_ALARM_TYPE)
    int16_t AlarmInfo;       // 146
    int32_t Param[4];        // 148, 152, 156, 160
    char Text1[256];         // 164 (IMEI for types 17 and 67)
    uint16_t AlarmValue;     // 420
    uint8_t Reserved422[2];  // 422
    _tagGPSTime AlarmTime2;  // 424
    char Text2[256];         // 428 (IMSI, or the file list of driver identification)
    uint16_t AlarmValue2;    // 684
    uint8_t Reserved686;     // 686
    int8_t AlarmStatus;      // 687
    uint8_t Reserved688[60]; // 688
};
static_assert(sizeof(_GPSVehicleAlarm) == 748);
static_assert(offsetof(_GPSVehicleAlarm, Guid) == 32);
static_assert(offsetof(_GPSVehicleAlarm, Gps) == 68);
static_assert(offsetof(_GPSVehicleAlarm, AlarmTime) == 140);
static_assert(offsetof(_GPSVehicleAlarm, AlarmType) == 144);
static_assert(offsetof(_GPSVehicleAlarm, AlarmInfo) == 146);
static_assert(offsetof(_GPSVehicleAlarm, Param) == 148);
static_assert(offsetof(_GPSVehicleAlarm, Text1) == 164);
static_assert(offsetof(_GPSVehicleAlarm, AlarmValue) == 420);
static_assert(offsetof(_GPSVehicleAlarm, AlarmTime2) == 424);
static_assert(offsetof(_GPSVehicleAlarm, Text2) == 428);
static_assert(offsetof(_GPSVehicleAlarm, AlarmStatus) == 687);

// Offset of the alarm body (what the alarm plug-ins receive) inside an item.
inline constexpr std::size_t kAlarmBodyOffset = 32;

// The record of one device as the server's device list gives it (960 bytes).
// Bytes 276-899 are read differently by device class; the offsets are below.
struct _tagGPSVehiDevRelation {
    int32_t DevID;           // 0
    uint8_t Reserved4[32];   // 4
    char DevIDNO[32];        // 36
    char Sim[16];            // 68
    char ChnList[40];        // 84: "1,2,3,4"
    char IOInList[40];       // 124
    char IOOutList[80];      // 164 (to 243: the capability word follows at 244)
    uint32_t Capability;     // 244
    int32_t DevKind;         // 248: 1, 2, 3 (DVS) or 4
    int32_t DevWord252;      // 252
    int8_t MainFlag;         // 256
    int8_t Protocol;         // 257: 6 = JT/T 808 terminal
    int8_t DevByte258;       // 258
    int8_t DiskType;         // 259
    int8_t FactoryType;      // 260
    int8_t FactoryDevType;   // 261
    int8_t FixGps1;          // 262
    int8_t FixGps2;          // 263
    int32_t Online;          // 264
    int32_t FixGps3;         // 268
    int32_t FixGps4;         // 272
    uint8_t Variant[624];    // 276-899
    char Text900[53];        // 900-952
    int8_t ExtProtocol;      // 953
    int8_t LoginType;        // 954
    int8_t DevByte955;       // 955
    int16_t ChnStatus;       // 956
    int16_t ChnPtzStatus;    // 958
};
static_assert(sizeof(_tagGPSVehiDevRelation) == 960);
static_assert(offsetof(_tagGPSVehiDevRelation, DevIDNO) == 36);
static_assert(offsetof(_tagGPSVehiDevRelation, Sim) == 68);
static_assert(offsetof(_tagGPSVehiDevRelation, ChnList) == 84);
static_assert(offsetof(_tagGPSVehiDevRelation, IOInList) == 124);
static_assert(offsetof(_tagGPSVehiDevRelation, IOOutList) == 164);
static_assert(offsetof(_tagGPSVehiDevRelation, Capability) == 244);
static_assert(offsetof(_tagGPSVehiDevRelation, DevKind) == 248);
static_assert(offsetof(_tagGPSVehiDevRelation, DevWord252) == 252);
static_assert(offsetof(_tagGPSVehiDevRelation, MainFlag) == 256);
static_assert(offsetof(_tagGPSVehiDevRelation, Protocol) == 257);
static_assert(offsetof(_tagGPSVehiDevRelation, FactoryType) == 260);
static_assert(offsetof(_tagGPSVehiDevRelation, FactoryDevType) == 261);
static_assert(offsetof(_tagGPSVehiDevRelation, FixGps1) == 262);
static_assert(offsetof(_tagGPSVehiDevRelation, Online) == 264);
static_assert(offsetof(_tagGPSVehiDevRelation, FixGps3) == 268);
static_assert(offsetof(_tagGPSVehiDevRelation, FixGps4) == 272);
static_assert(offsetof(_tagGPSVehiDevRelation, Variant) == 276);
static_assert(offsetof(_tagGPSVehiDevRelation, Text900) == 900);
static_assert(offsetof(_tagGPSVehiDevRelation, ExtProtocol) == 953);
static_assert(offsetof(_tagGPSVehiDevRelation, LoginType) == 954);
static_assert(offsetof(_tagGPSVehiDevRelation, DevByte955) == 955);
static_assert(offsetof(_tagGPSVehiDevRelation, ChnStatus) == 956);
static_assert(offsetof(_tagGPSVehiDevRelation, ChnPtzStatus) == 958);

// Offsets of the variant area of the device record (from the record start).
namespace devrec {
inline constexpr std::size_t kMobileStateA = 276;   // u8: 1 or 2
inline constexpr std::size_t kMobileText1 = 277;    // text to 295
inline constexpr std::size_t kMobileText1Width = 19;
inline constexpr std::size_t kMobileText2 = 296;    // text to 375
inline constexpr std::size_t kMobileText2Width = 80;
inline constexpr std::size_t kMobileText3 = 376;    // text to 631
inline constexpr std::size_t kMobileText3Width = 256;
inline constexpr std::size_t kMobileStateB = 632;   // s32: 1 or 2
inline constexpr std::size_t kMdvrSensorCount = 277;
inline constexpr std::size_t kMdvrIOName9 = 472;    // 4 x 16
inline constexpr std::size_t kMdvrIOName1 = 536;    // 8 x 16
inline constexpr std::size_t kMdvrSensorName = 664; // 4 x 16
inline constexpr std::size_t kMdvrText7 = 728;      // 728, 744, 760, 776
inline constexpr std::size_t kMdvrText11New = 792;  // 74 bytes on new servers
inline constexpr std::size_t kMdvrText11NewWidth = 74;
inline constexpr std::size_t kMdvrExtraA = 808;
inline constexpr std::size_t kMdvrExtraB = 824;
inline constexpr std::size_t kDvsIOName1 = 532;     // 12 x 16
inline constexpr std::size_t kDvsSensorName = 724;  // 4 x 16
inline constexpr std::size_t kDvsExtraA = 788;
inline constexpr std::size_t kDvsExtraB = 804;
inline constexpr std::size_t kDvsSensorCount = 821;
inline constexpr std::size_t kNameWidth = 16;
} // namespace devrec

// The record of one vehicle as the server's vehicle list gives it (856 bytes).
// Bytes 232-855 are laid out by the layout kind at 84 (offsets below).
struct _tagGPSDevInfo {
    int32_t VehiID;          // 0
    char VehiIDNO[32];       // 4
    char VehiName[32];       // 36
    char Text68[16];         // 68
    int32_t LayoutKind;      // 84: 1, 16 or 256
    int32_t Word88;          // 88
    int32_t GroupID;         // 92
    int32_t Word96;          // 96
    int32_t Word100;         // 100
    uint8_t ChnCount;        // 104
    uint8_t Byte105;         // 105
    char LongName[94];       // 106
    int8_t Protocol;         // 200
    uint8_t Reserved201[5];  // 201
    int8_t FixGps1;          // 206
    int8_t FixGps2;          // 207
    int32_t FixGps3;         // 208
    int32_t FixGps4;         // 212
    int8_t ServiceFlag;      // 216
    int8_t PeriodMonths;     // 217
    int8_t ServiceMonths;    // 218
    int8_t ServiceDays;      // 219
    uint32_t ServiceStart;   // 220: seconds since 1970-01-01 UTC
    int8_t ServiceEnded;     // 224 (V7)
    uint8_t Reserved225[7];  // 225
    uint8_t Layout[624];     // 232-855
};
static_assert(sizeof(_tagGPSDevInfo) == 856);
static_assert(offsetof(_tagGPSDevInfo, VehiIDNO) == 4);
static_assert(offsetof(_tagGPSDevInfo, VehiName) == 36);
static_assert(offsetof(_tagGPSDevInfo, Text68) == 68);
static_assert(offsetof(_tagGPSDevInfo, LayoutKind) == 84);
static_assert(offsetof(_tagGPSDevInfo, Word88) == 88);
static_assert(offsetof(_tagGPSDevInfo, GroupID) == 92);
static_assert(offsetof(_tagGPSDevInfo, ChnCount) == 104);
static_assert(offsetof(_tagGPSDevInfo, Byte105) == 105);
static_assert(offsetof(_tagGPSDevInfo, LongName) == 106);
static_assert(offsetof(_tagGPSDevInfo, Protocol) == 200);
static_assert(offsetof(_tagGPSDevInfo, FixGps1) == 206);
static_assert(offsetof(_tagGPSDevInfo, FixGps3) == 208);
static_assert(offsetof(_tagGPSDevInfo, FixGps4) == 212);
static_assert(offsetof(_tagGPSDevInfo, ServiceFlag) == 216);
static_assert(offsetof(_tagGPSDevInfo, PeriodMonths) == 217);
static_assert(offsetof(_tagGPSDevInfo, ServiceMonths) == 218);
static_assert(offsetof(_tagGPSDevInfo, ServiceDays) == 219);
static_assert(offsetof(_tagGPSDevInfo, ServiceStart) == 220);
static_assert(offsetof(_tagGPSDevInfo, ServiceEnded) == 224);
static_assert(offsetof(_tagGPSDevInfo, Layout) == 232);

// Offsets of the layout-kind-1 fields of the vehicle record (from the record start).
namespace vehirec {
inline constexpr std::size_t kIOCount = 232;        // u8
inline constexpr std::size_t kSensorCount = 233;    // u8
inline constexpr std::size_t kColorIndex = 234;     // u8
inline constexpr std::size_t kChnName = 236;        // 12 x 16
inline constexpr std::size_t kChnNameKind3 = 232;   // 12 x 16 (V6 servers, kind 3)
inline constexpr std::size_t kIOName9 = 428;        // 4 x 16
inline constexpr std::size_t kIOName1 = 492;        // 8 x 16
inline constexpr std::size_t kSensorName = 620;     // 4 x 16
inline constexpr std::size_t kText49 = 684;         // 49..55 at 684 + 16 x (n - 49)
inline constexpr std::size_t kPersonType = 716;     // text 51: "4" or "5" for people
inline constexpr std::size_t kSensorUnit = 816;     // 6 x u8
inline constexpr std::size_t kText53Short = 822;    // char[2]
inline constexpr std::size_t kSensorName5 = 824;    // 2 x 16
inline constexpr std::size_t kNameWidth = 16;
} // namespace vehirec

// One group of the server's group list (104 bytes).
struct _tagGPSDEVGroup {
    int32_t GroupID;         // 0
    char GroupName[32];      // 4 (a full name runs on into ParentID, see CDevGroup)
    int32_t ParentID;        // 36
    uint8_t Reserved40[48];  // 40
    int8_t Level;            // 88: 2 and 3 are levels below a company
    uint8_t Reserved89[15];  // 89
};
static_assert(sizeof(_tagGPSDEVGroup) == 104);
static_assert(offsetof(_tagGPSDEVGroup, GroupName) == 4);
static_assert(offsetof(_tagGPSDEVGroup, ParentID) == 36);
static_assert(offsetof(_tagGPSDEVGroup, Level) == 88);

// One device number in the copy-out lists.
struct _tagGPSDeviceIDNO {
    char szDevIDNO[32];
};
static_assert(sizeof(_tagGPSDeviceIDNO) == 32);

// Device-information record that a vehicle merges into its vehicle record
// (CVehicleBase::UpdateDevInfo). Only the fields of the merge are read; the
// record is taken as 672 bytes (the last field read ends at 671).
struct _tagGPSDEVDevInfo {
    uint8_t Bytes[672];
};
static_assert(sizeof(_tagGPSDEVDevInfo) == 672);

namespace devinforec {
inline constexpr std::size_t kName = 4;             // text 32
inline constexpr std::size_t kRecordType = 68;      // s32
inline constexpr std::size_t kChnCount = 72;        // u8
inline constexpr std::size_t kIOCount = 73;         // u8
inline constexpr std::size_t kSensorCount = 74;     // u8
inline constexpr std::size_t kByte105 = 75;         // u8
inline constexpr std::size_t kChnName = 76;         // 12 x 16
inline constexpr std::size_t kIOName9 = 268;        // 4 x 16
inline constexpr std::size_t kIOName1 = 332;        // 8 x 16
inline constexpr std::size_t kSensorName = 460;     // 4 x 16
inline constexpr std::size_t kGroupID = 524;        // s32
inline constexpr std::size_t kWord96 = 528;         // s32
inline constexpr std::size_t kText68 = 532;         // text 16
inline constexpr std::size_t kText49 = 548;         // 7 x 16: 548 ... 644
inline constexpr std::size_t kLongName = 596;       // text 94
inline constexpr std::size_t kWord100 = 660;        // s32
inline constexpr std::size_t kService = 664;        // 4 x u8
inline constexpr std::size_t kServiceStart = 668;   // u32
} // namespace devinforec

// Extended alarm data a vehicle keeps for the alarm-word texts (260 bytes).
struct _tagGPSVehicleStateExDataAlarm {
    uint8_t Bytes[260];
};
static_assert(sizeof(_tagGPSVehicleStateExDataAlarm) == 260);

#pragma pack(pop)

// Small readers shared by every user of the records. They never read past the
// end of a field or of the record.
namespace gpsrec {

// The text of a fixed field: the bytes up to the first NUL, at most `width`
// bytes, and never past `recordSize`.
inline std::string RecordText(const void* record, std::size_t recordSize, std::size_t offset,
                              std::size_t width) {
    if (record == nullptr || offset >= recordSize) return {};
    if (width > recordSize - offset) width = recordSize - offset;
    const char* p = static_cast<const char*>(record) + offset;
    const void* nul = std::memchr(p, 0, width);
    return std::string(p, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : width);
}

template <class Record>
inline std::string FieldText(const Record& rec, std::size_t offset, std::size_t width) {
    return RecordText(&rec, sizeof(Record), offset, width);
}

template <std::size_t N>
inline std::string FieldText(const char (&field)[N]) {
    const void* nul = std::memchr(field, 0, N);
    return std::string(field, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : N);
}

template <class T, class Record>
inline T ReadAt(const Record& rec, std::size_t offset) {
    static_assert(sizeof(T) <= sizeof(Record));
    T v{};
    if (offset <= sizeof(Record) - sizeof(T)) std::memcpy(&v, reinterpret_cast<const char*>(&rec) + offset, sizeof(T));
    return v;
}

inline uint32_t TimeWord(const _tagGPSTime& t) {
    uint32_t w;
    std::memcpy(&w, &t, 4);
    return w;
}

inline _tagGPSTime MakeTime(int year, int month, int day, int hour, int minute, int second) {
    _tagGPSTime t{};
    t.Year = static_cast<uint32_t>(year - 2000) & 63u;
    t.Month = static_cast<uint32_t>(month) & 15u;
    t.Day = static_cast<uint32_t>(day) & 31u;
    t.Hour = static_cast<uint32_t>(hour) & 31u;
    t.Minute = static_cast<uint32_t>(minute) & 63u;
    t.Second = static_cast<uint32_t>(second) & 63u;
    return t;
}

// A time with year or month 0 is "no time".
inline bool HasTime(const _tagGPSTime& t) { return t.Year != 0 && t.Month != 0; }

// -1, 0 or 1, comparing year, month, day, hour, minute, second in that order.
inline int CompareTime(const _tagGPSTime& a, const _tagGPSTime& b) {
    const uint32_t fa[6] = {a.Year, a.Month, a.Day, a.Hour, a.Minute, a.Second};
    const uint32_t fb[6] = {b.Year, b.Month, b.Day, b.Hour, b.Minute, b.Second};
    for (int i = 0; i < 6; ++i) {
        if (fa[i] < fb[i]) return -1;
        if (fa[i] > fb[i]) return 1;
    }
    return 0;
}

// Status word 1 bit 0 set and both coordinates non-zero.
inline bool IsValidGps(const _tagGPSVehicleGps& g) {
    return (g.Status1 & 1u) != 0 && g.Longitude != 0 && g.Latitude != 0;
}
// Status word 2 bit 18: the position is only the last valid one.
inline bool IsLastValidGps(const _tagGPSVehicleGps& g) { return (g.Status2 & (1u << 18)) != 0; }

inline int NetworkType(const _tagGPSVehicleGps& g) { return static_cast<int>((g.NetWord >> 12) & 0xFu); }
inline int RecorderSpeed(const _tagGPSVehicleGps& g) { return static_cast<int>((g.NetWord >> 16) & 0x3FFFu); }

} // namespace gpsrec
