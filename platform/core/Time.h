// Local time, a SYSTEMTIME-like record and calendar arithmetic, all through the
// C library (never Qt).
//   SystemTime          - 16 bytes: year, month (1-12), day of week (0 = Sunday),
//                         day, hour, minute, second, millisecond, each uint16.
//   GetLocalTime()      - now, in local time. A test local time can be set
//                         (testclock::SetLocalTime); it then runs on with the tick.
//   FileTime            - 100 ns units since 1601-01-01 (no time zone: calendar
//                         arithmetic only, as Win32 SystemTimeToFileTime).
//   Time64 conversions  - seconds since 1970 <-> local SystemTime, daylight-saving
//                         flag 0, all fields 0 on failure.
//   DOS date and time   - the 16-bit packed forms (2 s steps) of a local time.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/core/Export.h"

namespace platform {

struct SystemTime {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};
static_assert(sizeof(SystemTime) == 16);

// The same calendar second (milliseconds and weekday aside).
inline bool SameSecond(const SystemTime& a, const SystemTime& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}

PLATFORM_CORE_API SystemTime GetLocalTime();
PLATFORM_CORE_API void GetLocalTime(SystemTime* out);

PLATFORM_CORE_API bool IsLeapYear(int year);
PLATFORM_CORE_API int DaysInMonth(int year, int month);
// 0 = Sunday.
PLATFORM_CORE_API int DayOfWeek(int year, int month, int day);
// A date that exists in the Gregorian calendar and a time of day in range.
PLATFORM_CORE_API bool IsValidSystemTime(const SystemTime& st);

// 100 ns units since 1601-01-01. False when the record is not a valid time.
PLATFORM_CORE_API bool SystemTimeToFileTime(const SystemTime& st, uint64_t* fileTime);
PLATFORM_CORE_API bool FileTimeToSystemTime(uint64_t fileTime, SystemTime* st);

// Seconds since 1970 (UTC) -> local time, and local time -> seconds (mktime with
// the daylight-saving flag 0). On failure the record is all zero / -1 is returned.
PLATFORM_CORE_API SystemTime Time64ToLocalSystemTime(int64_t t);
PLATFORM_CORE_API int64_t LocalSystemTimeToTime64(const SystemTime& st);

// DOS date ((year-1980)<<9 | month<<5 | day) and time (hour<<11 | minute<<5 | second/2)
// of a time since 1970 taken as local time.
PLATFORM_CORE_API void Time64ToDosDateTime(int64_t t, uint16_t* dosDate, uint16_t* dosTime);

namespace testclock {
// From now on GetLocalTime() gives `st` plus the ticks elapsed since this call.
PLATFORM_CORE_API void SetLocalTime(const SystemTime& st);
PLATFORM_CORE_API void ClearLocalTime();
}  // namespace testclock

}  // namespace platform
