/*
 * Checks the tick clock and the calendar conversions. The clock tests steer testclock, whose
 * settings are shared, so they run in a fixture that resets it. The calendar tests take SystemTime
 * values to file time, 64-bit time and DOS fields, and mostly back again. In the SystemTime
 * initialisers the day of the week comes third, before the day of the month.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "platform/core/Tick.h"
#include "platform/core/Time.h"

using namespace platform;

// TearDown runs even when a fatal assertion ends a test early, so a preset tick, scale or date
// does not reach the next test.
class TestClock : public ::testing::Test {
protected:
    void TearDown() override { testclock::Reset(); }
};

TEST_F(TestClock, PresetTickWrapsAt32Bits) {
    testclock::SetTick(0xFFFFFFF0u);
    uint32_t start = GetTickCount();
    EXPECT_GE(start, 0xFFFFFFF0u);
    // 0xFFFFFFF0 plus 0x20 passes 2^32 and leaves 0x10. TickDiff must still report at least 0x20,
    // so it has to subtract modulo 2^32.
    testclock::AdvanceTick(0x20);
    uint32_t after = GetTickCount();
    EXPECT_LT(after, 0x100u) << "wrapped";
    EXPECT_GE(TickDiff(after, start), 0x20u);
}

TEST_F(TestClock, ScaleSpeedsUpTickAndSleep) {
    testclock::SetScale(500.0);
    uint32_t t0 = GetTickCount();
    auto r0 = std::chrono::steady_clock::now();
    // At scale 500 this takes about 20 ms of real time.
    SleepMs(10000);
    auto real = std::chrono::steady_clock::now() - r0;
    uint32_t elapsed = GetTickCount() - t0;
    EXPECT_GE(elapsed, 10000u);
    EXPECT_LT(real, std::chrono::milliseconds(2000));
}

TEST_F(TestClock, LocalTimeRunsOnWithTheTick) {
    SystemTime st{2024, 1, 0, 2, 3, 4, 5, 0};
    testclock::SetLocalTime(st);
    SystemTime now = GetLocalTime();
    EXPECT_EQ(now.wYear, 2024);
    EXPECT_EQ(now.wMonth, 1);
    EXPECT_EQ(now.wDay, 2);
    // The preset passed 0 for this field, so the 2 is worked out from the date.
    EXPECT_EQ(now.wDayOfWeek, 2);  // 2024-01-02 was a Tuesday
    EXPECT_EQ(now.wHour, 3);
    EXPECT_EQ(now.wMinute, 4);
    EXPECT_EQ(now.wSecond, 5);
    // One day less five seconds takes 03:04:05 to 03:04:00 on the next day.
    testclock::AdvanceTick(86400u * 1000u - 5000u);
    now = GetLocalTime();
    EXPECT_EQ(now.wDay, 3);
    EXPECT_EQ(now.wHour, 3);
    EXPECT_EQ(now.wMinute, 4);
    EXPECT_EQ(now.wSecond, 0);
    testclock::ClearLocalTime();
    EXPECT_GE(GetLocalTime().wYear, 2020);
}

TEST(Calendar, Rules) {
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2024, 13), 0);
    // Sunday is 0, so this Thursday is 4.
    EXPECT_EQ(DayOfWeek(1970, 1, 1), 4);
    EXPECT_EQ(DayOfWeek(2000, 2, 29), 2);
    EXPECT_FALSE(IsValidSystemTime(SystemTime{2013, 2, 0, 31, 0, 0, 0, 0}));
    EXPECT_TRUE(IsValidSystemTime(SystemTime{2012, 2, 0, 29, 23, 59, 59, 999}));
}

TEST(Calendar, FileTimeRoundTripAndArithmetic) {
    // File time counts units of 100 ns from the start of 1601, so the 1970 row is 11644473600
    // seconds times 10000000.
    struct Case {
        SystemTime st;
        uint64_t fileTime;
    } cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
        {{2024, 2, 4, 29, 12, 30, 15, 250}, 0},  // fileTime checked by round trip only
    };
    for (const auto& c : cases) {
        uint64_t ft = 0;
        ASSERT_TRUE(SystemTimeToFileTime(c.st, &ft));
        if (c.fileTime) {
            EXPECT_EQ(ft, c.fileTime);
        }
        SystemTime back;
        ASSERT_TRUE(FileTimeToSystemTime(ft, &back));
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wDayOfWeek, c.st.wDayOfWeek);
        EXPECT_EQ(back.wHour, c.st.wHour);
        EXPECT_EQ(back.wSecond, c.st.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
    }
    // One second before midnight plus two seconds crosses the year.
    uint64_t ft;
    ASSERT_TRUE(SystemTimeToFileTime(SystemTime{2023, 12, 0, 31, 23, 59, 59, 0}, &ft));
    SystemTime next;
    ASSERT_TRUE(FileTimeToSystemTime(ft + 2 * 10000000ull, &next));
    EXPECT_EQ(next.wYear, 2024);
    EXPECT_EQ(next.wMonth, 1);
    EXPECT_EQ(next.wDay, 1);
    EXPECT_EQ(next.wSecond, 1);
    uint64_t bad;
    EXPECT_FALSE(SystemTimeToFileTime(SystemTime{2023, 2, 0, 30, 0, 0, 0, 0}, &bad));
}

TEST(Calendar, Time64AndDosForms) {
    SystemTime st{2024, 3, 0, 5, 6, 7, 9, 0};
    int64_t t = LocalSystemTimeToTime64(st);
    ASSERT_GT(t, 0);
    SystemTime back = Time64ToLocalSystemTime(t);
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wDay, 5);
    EXPECT_EQ(back.wSecond, 9);
    // A negative time gives a SystemTime with year 0 and not a date before 1970.
    SystemTime zero = Time64ToLocalSystemTime(-5);
    EXPECT_EQ(zero.wYear, 0);
    uint16_t d, tm;
    Time64ToDosDateTime(t, &d, &tm);
    // The year since 1980 sits above bit 9, the month above bit 5 and the day below: 44, 3 and 5
    // give 22629.
    EXPECT_EQ(d, ((2024 - 1980) << 9) | (3 << 5) | 5);
    EXPECT_EQ(tm, (back.wHour << 11) | (7 << 5) | 4);  // seconds in 2 s steps
}
