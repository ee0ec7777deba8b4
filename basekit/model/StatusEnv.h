// What the status texts read of the client foundation beyond ModelEnv.h, by the
// foundation's managers: the user's alarm shields (CVMgrDeviceUserAlarmShield),
// privilege shields (CUserPrivilegeManger) and the host's alarm names
// (FormatAlarmString, the host's callback). The value texts in the user's units
// are the foundation's own (ValueTexts.h). Also the heading, network,
// coordinate, duration and time texts the formatter builds in place, and the
// markup escape of the running-status texts.
#pragma once

#include <string>
#include <string_view>

#include "basekit/foundation/records/GPSRecords.h"
#include "basekit/model/ModelExport.h"

namespace status {

// The alarm type is shielded for this user; the privilege is shielded; the
// host's name of the alarm type.
BASEKIT_API bool IsAlarmShielded(int alarmType);
BASEKIT_API bool IsPrivilegeShield(int privilege);
BASEKIT_API std::wstring AlarmName(int alarmType);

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
