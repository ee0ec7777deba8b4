// Quantity, position and time texts of the client (stateless free functions).
// Numbers are formatted in the C locale whatever the process locale is; language
// texts come from CLanguage (an id the file lacks gives an empty part).
//
// Units follow item 31 (0 km, 1 miles, 2 nautical miles), read at every call:
//   FormatLiCheng2String(km, withUnit)  "%0.2f", with " km" / " mp" / " n mile".
//   FormatSpeedToString(kmh)            "%0.2lf %s" with "km/h" / "mp/h" / "kn".
//   FormatYouliang2String(v, whole)     whole: "%d %s", else "%0.2f %s" of v / 100,
//                                       with text 39664.
//   GetFileSize(bytes)                  "%.3fMB" of whole kilobytes / 1024.
//   GetFlowTotalStr(kb)                 "%d KB" up to 1000, "%.3lf MB" up to
//                                       1024000, then "%.3lf GB" of (kb >> 10) / 1024.
//   IsValidDistance(d, div)             1 for 0, else |d / div| < 60 (div 0 = 1).
// Headings and coordinates (millionths of a degree):
//   GetGpsDirection(h)                  item 344 on: sector ((h + 22) / 45) & 7;
//                                       off: h unchanged.
//   FormatGpsDirection(h)               text 20077 + sector.
//   GetLang / GetLat(v)                 "%lf" of v / 1000000.
//   GetLangType / GetLatType(v)         hemisphere texts 19803/19804, 19802/19801.
//   FormatGPSToStrEx(lng, lat)          text 20085 when either is 0; "lat,lng", or
//                                       with item 147 "lat(N),lng(E)".
//   FormatStrToInt(text)                degrees * 1000000, truncated.
// Times (the packed _tagGPSTime of the vehicle model):
//   Vonvert2SystemTime, CompareGPSTimeEx (1 later, -1 earlier, 0 equal),
//   FormatGpsTime (empty when year or month is 0), FormatSystemTime,
//   FormatSystemTimeEx (form 0: the date; other forms: empty),
//   FormatSecond (time of day of seconds mod 86400), FormatSecondEx (duration).
#pragma once

#include <string>

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/core/TimeUtils.h"

BASEKIT_API std::wstring FormatLiCheng2String(double km, int withUnit);
BASEKIT_API std::wstring FormatSpeedToString(float kmh);
BASEKIT_API std::wstring FormatYouliang2String(const unsigned& value, int whole);
BASEKIT_API std::wstring GetFileSize(unsigned bytes);
BASEKIT_API std::wstring GetFlowTotalStr(unsigned kb);
BASEKIT_API int IsValidDistance(double distance, long divisor);

BASEKIT_API int GetGpsDirection(int heading);
BASEKIT_API std::wstring FormatGpsDirection(int heading);
BASEKIT_API std::wstring GetLang(const int& value);
BASEKIT_API std::wstring GetLat(const int& value);
BASEKIT_API double GetDoubleLang(const int& value);
BASEKIT_API double GetDoubleLat(const int& value);
BASEKIT_API std::wstring GetLangType(int longitude);
BASEKIT_API std::wstring GetLatType(int latitude);
BASEKIT_API std::wstring FormatGPSToStrEx(int longitude, int latitude);
BASEKIT_API int FormatStrToInt(const wchar_t* degrees);

BASEKIT_API SYSTEMTIME Vonvert2SystemTime(const _tagGPSTime& time);
BASEKIT_API int CompareGPSTimeEx(const _tagGPSTime& first, const _tagGPSTime& second);
BASEKIT_API std::wstring FormatGpsTime(const _tagGPSTime& time);
BASEKIT_API std::wstring FormatSystemTime(const SYSTEMTIME& time);
BASEKIT_API std::wstring FormatSystemTimeEx(const SYSTEMTIME& time, int form);
BASEKIT_API std::wstring FormatSecond(int seconds);
BASEKIT_API std::wstring FormatSecondEx(unsigned seconds, const wchar_t* unit);
