// Detail texts of sensor readings, fuel values, the load cover, durations, time
// spans, counts and abnormal driving.
#include <cstdlib>

#include "basekit/model/FormatStringMgr.h"
#include "basekit/model/MgrJTT.h"
#include "basekit/foundation/text/TextHelpers.h"
#include "basekit/foundation/core/TimeUtils.h"
#include "basekit/foundation/switches/ValueTexts.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "basekit/model/VehicleFunc.h"
#include "plugin/alarm/alertbase/DetailTexts.h"
#include "plugin/alarm/common/PluginText.h"
#include "platform/core/Text.h"

namespace alertbase {

using alarmplugin::Text;
using platform::Format;

namespace {

std::wstring Duration(int seconds) { return FormatSecondEx(static_cast<unsigned>(seconds), nullptr); }

std::wstring Fuel(const _tagAlarmFormatContext& c, int value) {
    // The flag is 1 only for a valid device that reports the module; the validity test comes
    // first, and an invalid device falls back to 0.
    const int whole = c.device.IsValid() && c.device.IsExistMoudleOilExpand100() ? 1 : 0;
    const unsigned v = static_cast<unsigned>(value);
    return FormatYouliang2String(v, whole);
}

// Looks up the vehicle from the device id to name sensor AlarmInfo; without a vehicle the name
// stays empty and the reading is still shown. Param2 is in hundredths, so 2534 prints as 25.34.
std::wstring SensorReading(const _tagAlarmFormatContext& c) {
    const _tagAlarmRecord& r = *c.record;
    std::wstring sensor;
    CVehicleFunc vehicle = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(c.device.GetDevInt(1));
    if (vehicle.IsValid()) sensor = vehicle.GetDevStr(7, r.AlarmInfo);
    return Format(L"%s:%0.2f %s,%s:%s,%s:%s", Text(63110).c_str(), r.Param2 / 100.0, Text(69202).c_str(),
                  Text(63111).c_str(), sensor.c_str(), Text(63112).c_str(), Text(r.Param1 == 1 ? 63114 : 63113).c_str());
}

std::wstring TwoDurations(const _tagAlarmRecord& r) {
    // Param2 takes precedence and AlarmInfo is the fallback when it is 0: Param2 0 with AlarmInfo
    // 90 shows 90 seconds.
    const int d = r.Param2 != 0 ? r.Param2 : r.AlarmInfo;
    const std::wstring tail = r.Param1 != 0 ? Format(L"%s(%s)", Text(63006).c_str(), Duration(r.Param1).c_str()) : L"";
    return Format(L"%s(%s) %s", Text(63005).c_str(), Duration(d).c_str(), tail.c_str());
}

std::wstring KindAndCount(const _tagAlarmRecord& r) {
    std::wstring kind;
    // Kinds 1 to 4 map to texts 31073 to 31076. Kind and count are independent, so either can
    // appear without the other, and the result is empty if both are missing.
    if (r.AlarmInfo >= 1 && r.AlarmInfo <= 4) kind = Text(31073 + r.AlarmInfo - 1);
    if (r.Param1 > 0) AddStringStatus(kind, Format(L"%s:%d", Text(31216).c_str(), r.Param1), L", ");
    return kind;
}

std::wstring TimeSpan(const _tagAlarmRecord& r) {
    const SYSTEMTIME first = Vonvert2SystemTime(r.AlarmTime);
    const SYSTEMTIME second = Vonvert2SystemTime(r.Time2);
    // The absolute value makes the span independent of which of the two times is later.
    const int64_t s = std::llabs(static_cast<int64_t>(DiffSystemTimeSeconds(&first, &second)));
    const int days = static_cast<int>(s / 86400);
    const int hours = static_cast<int>((s % 86400) / 3600);
    std::wstring span;
    // Whole hours only, the rest is cut off: 183600 seconds are 2 days and 10800 seconds, shown as
    // "2(d) 3(h)". Less than an hour shows as "0(h)".
    if (days == 0) span = Format(L"%d(h)", hours);
    else if (hours == 0) span = Format(L"%d(d)", days);
    else span = Format(L"%d(d) %d(h)", days, hours);
    std::wstring prefix;
    // Param1 1 leaves the choice of prefix to Param2, while 3 and 4 select the same two texts
    // directly. Other values give no prefix, and then no comma either.
    if (r.Param1 == 1) {
        if (r.Param2 == 1) prefix = Text(39775);
        else if (r.Param2 == 2) prefix = Text(39776);
    } else if (r.Param1 == 3) {
        prefix = Text(39775);
    } else if (r.Param1 == 4) {
        prefix = Text(39776);
    }
    if (!prefix.empty()) prefix += L",";
    // The moment printed is Time2; AlarmTime enters only through the span.
    return Format(L"%s%s:%s,%s:%s", prefix.c_str(), Text(39773).c_str(), FormatSystemTime(second).c_str(),
                  Text(39774).c_str(), span.c_str());
}

std::wstring DurationAndValue(const _tagAlarmRecord& r) {
    // A zero Param1 suppresses Param2 too, even for type 153.
    if (r.Param1 == 0) return L"";
    if (r.AlarmType == 153)
        return Format(L"%s(%d%s),%s(%d)", Text(31113).c_str(), r.Param1, Text(64008).c_str(), Text(30050).c_str(),
                      r.Param2);
    return Format(L"%s(%d%s)", Text(31113).c_str(), r.Param1, Text(64008).c_str());
}

std::wstring SensorValues(const _tagAlarmRecord& r) {
    const int n = r.Param4;
    std::wstring sensor;
    // The tens choose the label and the last digit is the number: 3 prints text 63117 with 3, 12
    // prints text 63118 with 2, and 25 has no label and prints as it is.
    if (n / 10 == 0) sensor = Format(L"%s%d", Text(63117).c_str(), n % 10);
    else if (n / 10 == 1) sensor = Format(L"%s%d", Text(63118).c_str(), n % 10);
    else sensor = Format(L"%d", n);
    return Format(L"%s(%.1f %s),%s(%.1f P),%s(%.1f V),%s(%s)", Text(63110).c_str(), r.Param1 / 10.0,
                  Text(69202).c_str(), Text(63115).c_str(), r.Param2 / 10.0, Text(63116).c_str(), r.Param3 / 10.0,
                  Text(63111).c_str(), sensor.c_str());
}

}  // namespace

// Uses the same handled contract as the other detail functions. Codes 9, 46 and 47 also need the
// device of the context; the rest work from the record alone.
std::wstring SensorDetail(const _tagAlarmFormatContext& c, int code, bool& handled) {
    const _tagAlarmRecord& r = *c.record;
    handled = true;
    switch (code) {
    case 9: return SensorReading(c);
    case 12:
        return Format(L"%s, %s: %d", Text(r.AlarmInfo != 0 ? 31115 : 31114).c_str(), Text(31116).c_str(), r.Param1);
    case 13:
        // The range check keeps the sum within texts 31117 to 31119; a value outside gives an
        // empty text.
        if (r.AlarmInfo >= 0 && r.AlarmInfo <= 2) return Text(31117 + r.AlarmInfo);
        return L"";
    case 14: return TwoDurations(r);
    case 46: case 47:
        // Both codes print Param1 first and AlarmInfo second through the same fuel formatting;
        // only the label of the second value depends on the code.
        return Format(L"%s:%s, %s:%s", Text(31070).c_str(), Fuel(c, r.Param1).c_str(),
                      Text(code == 46 ? 31068 : 31069).c_str(), Fuel(c, r.AlarmInfo).c_str());
    case 49: return KindAndCount(r);
    case 135:
        // Time2 is printed before AlarmTime, so the span reads from the former to the latter.
        return Format(L"%s:%d %s:%d %s:%s - %s", Text(31217).c_str(), r.Param1, Text(31218).c_str(), r.Param2,
                      Text(31219).c_str(), FormatGpsTime(r.Time2).c_str(), FormatGpsTime(r.AlarmTime).c_str());
    case 136:
        return Format(L"%s:%s,%s:%d m", Text(32300).c_str(), Duration(r.Param1).c_str(), Text(32301).c_str(), r.Param2);
    case 140: return TimeSpan(r);
    case 153: return DurationAndValue(r);
    case 168: return SensorValues(r);
    case 198: return FormatStringMgr::FormatTlCoverStatus(r.AlarmInfo);
    case 248: return CMgrJTT::GetInstance()->GetAbnormalDrive(static_cast<uint32_t>(r.Param1), r.Param2);
    // Passes 0 in place of Param1, so for 249 the text depends on Param2 alone.
    case 249: return CMgrJTT::GetInstance()->GetAbnormalDrive(0, r.Param2);
    default:
        handled = false;
        return L"";
    }
}

}  // namespace alertbase
