/*
 * Turns the GPS user data of a recording into positions and puts their time stamps on the
 * recording's calendar. ParsePlaybackGps checks lengths and flags, finds the block in one of two
 * layouts and fills the host's record, or hands on a raw piece for other record kinds. The stamp
 * functions work apart from the parser, in microseconds, and use the two date conversions, which
 * count in UTC. No state is kept between calls.
 */
#include "streamio/PlaybackGps.h"

#include <cstring>
#include <ctime>

namespace streamio {

namespace {

// Copied with memcpy because the fields can lie at odd addresses. The bytes are taken in the
// machine's own order, so the little-endian data needs a little-endian host.
uint16_t U16(const char* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

uint32_t U32(const char* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// degrees + int(minutes / 60 x 10^7 + fraction / 3600) x 10^-7
double Coordinate(uint8_t degrees, uint8_t minutes, uint32_t fraction) {
    // Worked in units of 10^-7 degree and cut to a whole number. For 22 degrees, 30 minutes and
    // fraction 36000: 5000000 + 10 = 5000010, which gives 22.500001.
    const double scaled = double(minutes) / 60.0 * 10000000.0 + double(fraction) / 3600.0;
    return double(degrees) + double(static_cast<int64_t>(scaled)) * 0.0000001;
}

}  // namespace

uint64_t SecondsOfDate(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm reads the fields as UTC, where mktime would apply the local zone. It also carries
    // over fields out of range: hour 25 becomes 1 o'clock of the next day.
    const time_t s = timegm(&t);
    return s > 0 ? uint64_t(s) : 0;
}

// Null outputs are skipped, so a caller can ask for just the parts it needs. For 90061 the result
// is 2 January 1970, second 3661.
void DateOfSeconds(uint64_t seconds, int* year, int* month, int* day, int* secondOfDay) {
    const time_t s = static_cast<time_t>(seconds);
    std::tm t{};
    gmtime_r(&s, &t);
    if (year) *year = t.tm_year + 1900;
    if (month) *month = t.tm_mon + 1;
    if (day) *day = t.tm_mday;
    if (secondOfDay) *secondOfDay = t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

GpsParse ParsePlaybackGps(const char* data, int length, uint32_t recordKind, uint32_t layoutSelector,
                          _tagPlaybackGpsInfo* info, const char** raw) {
    if (!data || length < 4) return GpsParse::None;
    if (recordKind == 2 || recordKind == 4) {
        if (!(U16(data) & 1) || length < 4 + kGpsRawRecord) return GpsParse::None;
        // *raw points into the caller's data and is good only as long as that buffer is.
        if (raw) *raw = data + 4;
        return GpsParse::Raw;
    }
    if (recordKind != 1 || !info) return GpsParse::None;
    const bool layoutA = layoutSelector == kGpsLayoutA;
    const char* block;
    if (layoutA) {
        if (length < 28 || !(U16(data) & 1)) return GpsParse::None;
        block = data + 4;
    } else {
        if (length < 8 || U32(data) != kGpsLayoutBMagic) return GpsParse::None;
        const uint16_t flags = U16(data + 4);
        if (!(flags & 2)) return GpsParse::None;
        // Bit 0 moves the block 20 bytes further on. Flags 2 put it at 8 and need 28 bytes in all;
        // flags 3 put it at 28 and need 48.
        const int at = (flags & 1) ? 28 : 8;
        if (length < at + 20) return GpsParse::None;
        block = data + at;
    }
    if (block[0] != 'A') return GpsParse::None;
    // Cleared only once the checks have passed, so *info keeps its old content when the result is
    // None.
    memset(info, 0, sizeof(*info));
    info->nValid = 1;
    info->nStatus = layoutA ? static_cast<int8_t>(block[1]) : 1;
    info->wValue = U16(block + 2);
    const auto* b = reinterpret_cast<const uint8_t*>(block);
    double lat = Coordinate(b[4], b[5], U32(block + 8));
    double lng = Coordinate(b[6], b[7], U32(block + 12));
    // The layouts agree up to offset 15 and then swap: A has the course at 16 and the letters at
    // 18 and 19, B has the letters at 16 and 17 and the course at 18.
    uint16_t course = U16(block + (layoutA ? 16 : 18));
    const char north = block[layoutA ? 18 : 16];
    const char east = block[layoutA ? 19 : 17];
    // Values from 360 up are divided by 100 and lose the remainder: 27050 becomes 270, while 359
    // stays.
    if (course >= 360) course = static_cast<uint16_t>(course / 100);
    info->wCourse = course;
    // A letter other than 'N' makes the latitude negative, and one other than 'E' does the same
    // for the longitude.
    info->dLatitude = north == 'N' ? lat : -lat;
    info->dLongitude = east == 'E' ? lng : -lng;
    return GpsParse::Record;
}

uint64_t AbsoluteGpsStamp(uint64_t stamp, uint64_t beginUs, uint64_t baseStamp) {
    // With stamp 5000000, base 2000000 and begin 1000000000 the result is 1003000000: three
    // seconds after the begin time.
    if (beginUs && baseStamp) return stamp + beginUs - baseStamp;
    return stamp;
}

uint64_t ReportedGpsStamp(uint64_t stamp, const _tagGPSFile& first, uint64_t beginUs) {
    if (!stamp) return stamp;
    int y, m, d;
    DateOfSeconds(stamp / 1000000, &y, &m, &d, nullptr);
    // Both years are four-digit here (the record's year is).
    if (y == first.nYear && m == first.nMonth && d == first.nDay) return stamp;
    const uint64_t day = SecondsOfDate(first.nYear, first.nMonth, first.nDay, 0, 0, 0) + uint64_t(first.nBegTime);
    // With nBegTime 3600, a stamp two seconds after beginUs becomes second 3602 of the recording's
    // day.
    return day * 1000000 + stamp - beginUs;
}

}  // namespace streamio
