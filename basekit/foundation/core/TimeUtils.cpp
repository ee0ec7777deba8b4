/*
 * Does wrap-aware tick checks and calendar arithmetic on SYSTEMTIME values. Shifts and differences
 * in seconds go through 64-bit file times, counted in 100 ns units. Year and month shifts edit the
 * fields directly and hand only the day part to the seconds routine.
 */
#include "basekit/foundation/core/TimeUtils.h"

#include <cstring>

#include "platform/core/Tick.h"

bool IsTickElapsedAt(uint32_t stored, uint32_t now, uint32_t interval) {
    uint32_t diff = now - stored;
    // Stored 0xFFFFFFFE and now 3 differ by 5 after the wrap, counted here as 4.
    if (now < stored) diff -= 1;
    return diff >= interval;
}

bool IsTickElapsed(const uint32_t* storedTick, uint32_t intervalMs) {
    if (!storedTick) return true;
    return IsTickElapsedAt(*storedTick, platform::GetTickCount(), intervalMs);
}

void AddSystemTimeSeconds(SYSTEMTIME* out, const SYSTEMTIME* in, int64_t seconds) {
    if (!out || !in) return;
    uint64_t ft = 0;
    // Copied first, so out and in may be the same object.
    SYSTEMTIME src = *in;
    if (!platform::SystemTimeToFileTime(src, &ft)) {
        *out = src;
        return;
    }
    int64_t moved = static_cast<int64_t>(ft) + seconds * 10000000ll;
    // A result below zero, or one that cannot be converted back, yields the input time unchanged.
    if (moved < 0 || !platform::FileTimeToSystemTime(static_cast<uint64_t>(moved), out)) *out = src;
}

void AddSystemTimeDate(SYSTEMTIME* out, const SYSTEMTIME* in, int years, int months, int days) {
    if (!out || !in) return;
    // Whole years leave the month count first: 14 becomes 1 year and 2 months, -14 becomes -1 and
    // -2.
    if (months < -11 || months > 11) {
        AddSystemTimeDate(out, in, years + months / 12, months % 12, days);
        return;
    }
    SYSTEMTIME st = *in;
    int year = st.wYear + years;
    int month = st.wMonth + months;
    // At most 11 months remain, so one carry is enough: February minus 3 gives -1, hence month 11
    // of the previous year.
    if (months < 0 && month <= 0) {
        month += 12;
        year -= 1;
    } else if (months >= 0 && month > 12) {
        month -= 12;
        year += 1;
    }
    st.wYear = static_cast<uint16_t>(year);
    st.wMonth = static_cast<uint16_t>(month);
    *out = st;
    if (days != 0) {
        SYSTEMTIME tmp = *out;
        AddSystemTimeSeconds(out, &tmp, static_cast<int64_t>(days) * 86400);
    }
}

int32_t DiffSystemTimeSeconds(const SYSTEMTIME* a, const SYSTEMTIME* b) {
    if (!a || !b) return 0;
    uint64_t fa = 0, fb = 0;
    if (!platform::SystemTimeToFileTime(*a, &fa) || !platform::SystemTimeToFileTime(*b, &fb)) return 0;
    // Division drops the fraction toward zero: 1.5 s gives 1, -1.5 s gives -1.
    int64_t diff = (static_cast<int64_t>(fa) - static_cast<int64_t>(fb)) / 10000000ll;
    return static_cast<int32_t>(diff);
}

SYSTEMTIME Time64ToSystemTime(int64_t t) { return platform::Time64ToLocalSystemTime(t); }

int64_t SystemTimeToTime64(const SYSTEMTIME* st) { return st ? platform::LocalSystemTimeToTime64(*st) : -1; }

void UnpackGpsTimeValue(uint32_t v, SYSTEMTIME* out) {
    if (!out) return;
    SYSTEMTIME st;
    st.wYear = static_cast<uint16_t>(2000 + (v & 0x3F));
    st.wMonth = static_cast<uint16_t>((v >> 6) & 0x0F);
    st.wDay = static_cast<uint16_t>((v >> 10) & 0x1F);
    st.wHour = static_cast<uint16_t>((v >> 15) & 0x1F);
    st.wMinute = static_cast<uint16_t>((v >> 20) & 0x3F);
    st.wSecond = static_cast<uint16_t>((v >> 26) & 0x3F);
    st.wDayOfWeek = 0;
    st.wMilliseconds = 0;
    *out = st;
}

void UnpackGpsTime(const _tagGPSTime* gpsTime, SYSTEMTIME* out) {
    if (!gpsTime) return;
    uint32_t v;
    // The record type is only declared, not defined, so its four bytes are copied out, whatever
    // their alignment.
    std::memcpy(&v, gpsTime, sizeof v);
    UnpackGpsTimeValue(v, out);
}
