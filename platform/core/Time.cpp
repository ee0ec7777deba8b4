/*
 * Converts between calendar fields, 100 ns counts since 1601, seconds since 1970 and DOS stamps.
 * The calendar arithmetic goes through a day number relative to 1970-01-01, while conversions that
 * depend on the time zone use localtime_r and mktime. GetLocalTime reads the real clock unless a
 * test time is active; that one is stored as a 100 ns count with the tick at which it was set, and
 * advances with the tick.
 */
#include "platform/core/Time.h"

#include <time.h>

#include <mutex>

#include "platform/core/Tick.h"

namespace platform {
namespace {

// Days from 1601-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so a leap day is the last day of its year. January and
    // February belong to the year before: 1970-01-01 is handled as month 10 of 1969.
    y -= m <= 2;
    // Rounds down for negative years too, which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The 153/5 term gives the days before each month counted from March: 0 for March, 31 for
    // April, 61 for May. 1970-01-01 gets 306, then doe 135080, and with era 4 the result is 584388
    // + 135080 - 719468 = 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;  // days since 1970-01-01
}

// Inverse of DaysFromCivil. Day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, which is
// January; the last step moves January and February on to the next year, 1970.
void CivilFromDays(int64_t z, int* y, int* m, int* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 gives whole years.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned dd = doy - (153 * mp + 2) / 5 + 1;
    const unsigned mm = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int>(yy + (mm <= 2));
    *m = static_cast<int>(mm);
    *d = static_cast<int>(dd);
}

// 369 years of 365 days plus 89 leap days.
const int64_t kDays1601To1970 = 134774;
const uint64_t kTicksPerSecond = 10000000ull;

struct TestLocal {
    std::mutex mutex;
    bool active = false;
    uint64_t fileTime = 0;
    uint32_t tickAtSet = 0;
};
TestLocal& Test() {
    // Never freed, so it can still be used while static objects are destroyed.
    static TestLocal* t = new TestLocal();
    return *t;
}

SystemTime FromTm(const tm& t, int ms) {
    SystemTime st;
    st.wYear = static_cast<uint16_t>(t.tm_year + 1900);
    st.wMonth = static_cast<uint16_t>(t.tm_mon + 1);
    st.wDayOfWeek = static_cast<uint16_t>(t.tm_wday);
    st.wDay = static_cast<uint16_t>(t.tm_mday);
    st.wHour = static_cast<uint16_t>(t.tm_hour);
    st.wMinute = static_cast<uint16_t>(t.tm_min);
    // tm_sec may be 60 in a leap second, which IsValidSystemTime would refuse.
    st.wSecond = static_cast<uint16_t>(t.tm_sec > 59 ? 59 : t.tm_sec);
    st.wMilliseconds = static_cast<uint16_t>(ms);
    return st;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

int DayOfWeek(int year, int month, int day) {
    int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    int64_t w = (days + 4) % 7;  // 1970-01-01 was a Thursday
    // The remainder is negative for early dates: 1969-12-27 is day -5, -1 becomes 6, a Saturday.
    return static_cast<int>(w < 0 ? w + 7 : w);
}

// The weekday is not checked. An impossible month makes DaysInMonth return 0, so no day fits it.
bool IsValidSystemTime(const SystemTime& st) {
    return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 &&
           st.wSecond < 60 && st.wMilliseconds < 1000;
}

bool SystemTimeToFileTime(const SystemTime& st, uint64_t* fileTime) {
    if (!fileTime || !IsValidSystemTime(st)) return false;
    // Not negative, because a valid year is 1601 or later. 1970-01-01 00:00 gives 134774 days, or
    // 116444736000000000 units.
    int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) + kDays1601To1970;
    uint64_t secs = static_cast<uint64_t>(days) * 86400ull + st.wHour * 3600ull + st.wMinute * 60ull + st.wSecond;
    *fileTime = secs * kTicksPerSecond + st.wMilliseconds * 10000ull;
    return true;
}

bool FileTimeToSystemTime(uint64_t fileTime, SystemTime* st) {
    // Counts with the top bit set are refused, and the record is then left unchanged.
    if (!st || fileTime >= 0x8000000000000000ull) return false;
    uint64_t secs = fileTime / kTicksPerSecond;
    int64_t days = static_cast<int64_t>(secs / 86400ull);
    uint64_t rem = secs % 86400ull;
    int y, m, d;
    CivilFromDays(days - kDays1601To1970, &y, &m, &d);
    st->wYear = static_cast<uint16_t>(y);
    st->wMonth = static_cast<uint16_t>(m);
    st->wDay = static_cast<uint16_t>(d);
    st->wDayOfWeek = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
    st->wHour = static_cast<uint16_t>(rem / 3600);
    st->wMinute = static_cast<uint16_t>(rem % 3600 / 60);
    st->wSecond = static_cast<uint16_t>(rem % 60);
    st->wMilliseconds = static_cast<uint16_t>(fileTime % kTicksPerSecond / 10000);
    return true;
}

SystemTime GetLocalTime() {
    TestLocal& t = Test();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        if (t.active) {
            // Unsigned subtraction stays right across one wrap of the tick. After 2^32 ticks,
            // about 49.7 days at scale 1, the elapsed time starts again from 0.
            uint32_t elapsed = GetTickCount() - t.tickAtSet;
            SystemTime st;
            FileTimeToSystemTime(t.fileTime + static_cast<uint64_t>(elapsed) * 10000ull, &st);
            return st;
        }
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // The calendar fields of the last second asked on this thread are kept: a
    // writer stamping many lines a second converts once a second.
    thread_local time_t lastSecs = -1;
    thread_local tm lastLocal{};
    const time_t secs = ts.tv_sec;
    if (secs != lastSecs) {
        tm local{};
        localtime_r(&secs, &local);
        lastLocal = local;
        lastSecs = secs;
    }
    return FromTm(lastLocal, static_cast<int>(ts.tv_nsec / 1000000));
}

void GetLocalTime(SystemTime* out) {
    if (out) *out = GetLocalTime();
}

SystemTime Time64ToLocalSystemTime(int64_t t) {
    tm local{};
    time_t secs = static_cast<time_t>(t);
    if (t < 0 || !localtime_r(&secs, &local)) return SystemTime{};
    return FromTm(local, 0);
}

int64_t LocalSystemTimeToTime64(const SystemTime& st) {
    // Also catches the all-zero record that a failed Time64ToLocalSystemTime returns.
    if (st.wYear < 1900) return -1;
    tm t{};
    t.tm_year = st.wYear - 1900;
    t.tm_mon = st.wMonth - 1;
    t.tm_mday = st.wDay;
    t.tm_hour = st.wHour;
    t.tm_min = st.wMinute;
    t.tm_sec = st.wSecond;
    // The fields are read as standard time even on dates when daylight saving applies. They are
    // not validated first: mktime carries out-of-range values over into the next field.
    t.tm_isdst = 0;
    time_t r = mktime(&t);
    return static_cast<int64_t>(r);
}

void Time64ToDosDateTime(int64_t t, uint16_t* dosDate, uint16_t* dosTime) {
    tm local{};
    time_t secs = static_cast<time_t>(t);
    uint16_t date = 0, time = 0;
    // Times before 1980 do not fit the format and give 0 for both. 2024-03-05 13:45:31 gives date
    // 44<<9 | 3<<5 | 5 = 22629 and time 13<<11 | 45<<5 | 15 = 28079.
    if (localtime_r(&secs, &local) && local.tm_year >= 80) {
        date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
        time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    }
    if (dosDate) *dosDate = date;
    if (dosTime) *dosTime = time;
}

namespace testclock {

void SetLocalTime(const SystemTime& st) {
    TestLocal& t = Test();
    uint64_t ft = 0;
    // An invalid record leaves the test time as it was.
    if (!SystemTimeToFileTime(st, &ft)) return;
    std::lock_guard<std::mutex> lock(t.mutex);
    t.active = true;
    t.fileTime = ft;
    // Read under the lock, so a reader sees the time and its tick as one pair.
    t.tickAtSet = GetTickCount();
}

void ClearLocalTime() {
    TestLocal& t = Test();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.active = false;
}

}  // namespace testclock
}  // namespace platform
