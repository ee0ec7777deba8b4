// What the status texts need of the client foundation beyond ModelEnv.h: the
// user's alarm shields, privilege shields, the host's alarm names and the value
// texts of the user's units (mileage, speed, fuel, heading, network, coordinates,
// durations). The foundation's managers are installed with SetStatusSource; until
// then the built-in values below apply (no shields, no privilege shield, km units,
// the host's alarm-name callback). Install before use: the table is read without
// a lock.
#pragma once

#include <string>
#include <string_view>

#include "basekit/foundation/records/GPSRecords.h"
#include "basekit/model/ModelExport.h"

namespace status {

struct StatusSource {
    int (*findAlarmShield)(int alarmType) = nullptr;      // CVMgrDeviceUserAlarmShield::FindAlarmType
    int (*isPrivilegeShield)(int privilege) = nullptr;    // CUserPrivilegeManger::IsPrivilegeShield
    std::wstring (*formatAlarmName)(int value, int type, int extra) = nullptr;  // FormatAlarmString
    std::wstring (*formatLiCheng)(double km, int withUnit) = nullptr;           // FormatLiCheng2String
    std::wstring (*formatSpeed)(float kmh) = nullptr;                           // FormatSpeedToString
    std::wstring (*formatFuel)(unsigned value, int whole) = nullptr;            // FormatYouliang2String
};
BASEKIT_API void SetStatusSource(const StatusSource& source);

// Built-in shield and privilege sets (tests; the foundation's managers replace them).
BASEKIT_API void SetAlarmShielded(int alarmType, bool shielded);
BASEKIT_API void SetPrivilegeShielded(int privilege, bool shielded);
BASEKIT_API void ResetStatusSettings();

BASEKIT_API bool IsAlarmShielded(int alarmType);
BASEKIT_API bool IsPrivilegeShield(int privilege);
BASEKIT_API std::wstring AlarmName(int alarmType);

// Value texts in the user's units (item 31: 0 km, 1 miles, 2 nautical miles).
BASEKIT_API std::wstring FormatLiCheng2String(double km, int withUnit);
BASEKIT_API std::wstring FormatSpeedToString(float kmh);
BASEKIT_API std::wstring FormatYouliang2String(unsigned value, int whole);
// Heading sector (item 344 on) or the degrees; the sector's text 20077-20084.
BASEKIT_API int GetGpsDirection(int heading);
BASEKIT_API std::wstring FormatGpsDirection(int heading);
// The same text by reference (model::LangTextRef).
BASEKIT_API const std::wstring& GpsDirectionText(int heading);
BASEKIT_API std::wstring GetNetWorkStatus(int type);
// The same text by reference.
BASEKIT_API const std::wstring& NetWorkStatusText(int type);
// "%lf" of millionths of a degree; hemisphere words.
BASEKIT_API std::wstring GetLang(int value);
BASEKIT_API std::wstring GetLat(int value);
// The same "%lf" text appended to `out`, written digit by digit.
BASEKIT_API void AppendDegrees(std::wstring& out, int value);
BASEKIT_API std::wstring GetLangType(int lng);
BASEKIT_API std::wstring GetLatType(int lat);
// Text 20085 when a coordinate is 0; else "lat,lng" (item 147: with hemispheres).
BASEKIT_API std::wstring FormatGPSToStrEx(int lng, int lat);
// Duration text: d:hh:mm:ss, hh:mm:ss, mm:ss or the seconds with the unit.
BASEKIT_API std::wstring FormatSecondEx(unsigned seconds, const wchar_t* unit);
// The same duration text appended to `out`.
BASEKIT_API void AppendSecondEx(std::wstring& out, unsigned seconds, const wchar_t* unit);
// "%04d-%02d-%02d %02d:%02d:%02d" of the unpacked time (a zero time shows year 2000).
BASEKIT_API std::wstring FormatSystemTime(const _tagGPSTime& t);

// HTML escape of a value put into the running-status markup (& < > " ').
BASEKIT_API std::wstring EscapeMarkup(const std::wstring& text);
// The same escape appended to `out`; line breaks stay. True when the text holds one.
BASEKIT_API bool AppendEscapedMarkup(std::wstring& out, std::wstring_view text);

}  // namespace status
