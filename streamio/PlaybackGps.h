// The GPS track of a recording: the user data of a played-back recording
// carries GPS blocks in one of two layouts (the recording head's word at 52
// chooses), which become _tagPlaybackGpsInfo positions with absolute stamps.
// Also the date conversions of playback: seconds since 1970 to a calendar
// date and back, with no time-zone shift.
//
// Plain functions of their arguments, callable from any thread.
#pragma once

#include <cstdint>

#include "streamio/PlaybackRecords.h"

namespace streamio {

constexpr uint32_t kGpsLayoutA = 18;          // head word 52 that selects layout A
constexpr uint32_t kGpsLayoutBMagic = 0x11223344;
constexpr int kGpsRawRecord = 44;             // bytes handed on for record kinds 2 and 4

// Seconds since 1970 of a date and time (no time zone); 0 for a date before 1970.
uint64_t SecondsOfDate(int year, int month, int day, int hour, int minute, int second);
// The date of seconds since 1970, and the second of that day.
void DateOfSeconds(uint64_t seconds, int* year, int* month, int* day, int* secondOfDay);

enum class GpsParse { None, Record, Raw };

// Parses one piece of user data of a recording of `recordKind`:
// kind 1: a block of the layout `layoutSelector` chooses, with 'A' (a valid
//   position) at its start, becomes *info (Record);
// kinds 2 and 4: with bit 0 of the first word set, the 44 bytes from offset
//   4 are handed on as they are (*raw, Raw);
// anything else, or data too short for its block: None. Nothing is read
// outside [data, data + length).
GpsParse ParsePlaybackGps(const char* data, int length, uint32_t recordKind, uint32_t layoutSelector,
                          _tagPlaybackGpsInfo* info, const char** raw);

// A frame stamp made absolute: stamp + beginUs - baseStamp when both are set.
uint64_t AbsoluteGpsStamp(uint64_t stamp, uint64_t beginUs, uint64_t baseStamp);
// The stamp reported to the host: a stamp whose date is not the recording's
// is moved onto the recording's date (the first file's date at its begin
// time, plus the stamp's distance from the head's begin time).
uint64_t ReportedGpsStamp(uint64_t stamp, const _tagGPSFile& first, uint64_t beginUs);

}  // namespace streamio
