// Tick and calendar arithmetic over SYSTEMTIME (platform::SystemTime, local time).
//   IsTickElapsed(&stored, ms): now - stored >= ms; when the tick wrapped below the
//     stored value the difference used is one less than the wrapped difference.
//   AddSystemTimeSeconds / AddSystemTimeDate / DiffSystemTimeSeconds: as the helper
//     library defines them (the date form does not normalise the day of the month).
//   Time64ToSystemTime / SystemTimeToTime64: seconds since 1970 <-> local time
//     (daylight-saving flag 0; all fields 0 on failure).
//   UnpackGpsTime: the packed 32-bit GPS time (year-2000:6, month:4, day:5, hour:5,
//     minute:6, second:6, low bits first).
#pragma once

#include <cstdint>

#include "basekit/foundation/core/BasekitExport.h"
#include "platform/core/Time.h"

using SYSTEMTIME = platform::SystemTime;
struct _tagGPSTime;  // the vehicle model's packed time record (4 bytes)

BASEKIT_API bool IsTickElapsed(const uint32_t* storedTick, uint32_t intervalMs);
BASEKIT_API bool IsTickElapsedAt(uint32_t storedTick, uint32_t nowTick, uint32_t intervalMs);
BASEKIT_API void AddSystemTimeSeconds(SYSTEMTIME* out, const SYSTEMTIME* in, int64_t seconds);
BASEKIT_API void AddSystemTimeDate(SYSTEMTIME* out, const SYSTEMTIME* in, int years, int months, int days);
BASEKIT_API int32_t DiffSystemTimeSeconds(const SYSTEMTIME* a, const SYSTEMTIME* b);
BASEKIT_API SYSTEMTIME Time64ToSystemTime(int64_t t);
BASEKIT_API int64_t SystemTimeToTime64(const SYSTEMTIME* st);
BASEKIT_API void UnpackGpsTime(const _tagGPSTime* gpsTime, SYSTEMTIME* out);
BASEKIT_API void UnpackGpsTimeValue(uint32_t packed, SYSTEMTIME* out);
