/*
 * Checks the recursive mutex, the manual-reset event and the thread wrapper with real threads and
 * real waits. A worker blocks on its thread's stop event, RequestStop releases it, and Join
 * reports whether it ended in time. Short sleeps give another thread the chance to get through
 * where it must not. The clock scale is shared state, so the test that sets it also resets it.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/core/Debug.h"
#include "platform/core/Sync.h"
#include "platform/core/Thread.h"
#include "platform/core/Tick.h"

using namespace platform;

TEST(RecursiveMutex, SameThreadReentersOtherThreadWaitsForEveryRelease) {
    RecursiveMutex m;
    m.Lock();
    m.Lock();
    std::atomic<bool> got{false};
    std::thread other([&] {
        ScopedLock guard(m);
        got = true;
    });
    // Gives the other thread time to reach the lock. If it starts late the check still passes, so
    // a slow machine causes no false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(got);
    m.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(got) << "one take is still held";
    m.Unlock();
    other.join();
    EXPECT_TRUE(got);
    ScopedLock nullGuard(static_cast<RecursiveMutex*>(nullptr));  // allowed, does nothing
}

TEST(ManualResetEvent, StaysSignalledUntilReset) {
    ManualResetEvent e;
    EXPECT_FALSE(e.Wait(10));
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.Wait(kInfinite));
    e.Reset();
    EXPECT_FALSE(e.IsSet());
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        e.Set();
    });
    EXPECT_TRUE(e.Wait(5000));
    setter.join();
}

TEST(ManualResetEvent, TimeoutFollowsTheTestClockScale) {
    testclock::SetScale(1000.0);
    ManualResetEvent e;
    auto t0 = std::chrono::steady_clock::now();
    // At scale 1000 the 60000 ticks last about 60 ms of real time, hence the bounds of 50 and 1000
    // ms below.
    EXPECT_FALSE(e.Wait(60000));  // one minute of ticks
    auto real = std::chrono::steady_clock::now() - t0;
    testclock::Reset();
    EXPECT_LT(real, std::chrono::milliseconds(1000));
    EXPECT_GE(real, std::chrono::milliseconds(50));
}

TEST(Thread, RunsStopsAndRestartsWithStopReset) {
    Thread t;
    std::atomic<int> runs{0};
    auto body = [&] {
        ++runs;
        t.StopEvent().Wait(kInfinite);
    };
    ASSERT_TRUE(t.Start(body, "worker"));
    EXPECT_NE(t.Id(), 0u);
    EXPECT_NE(t.Id(), CurrentThreadId());
    EXPECT_FALSE(t.Start(body)) << "a second start while running fails";
    t.RequestStop();
    EXPECT_TRUE(t.Join(5000));
    EXPECT_FALSE(t.IsRunning());
    ASSERT_TRUE(t.Start(body));
    // If the event were still set from the first stop, the second body would return at once
    // instead of waiting.
    EXPECT_FALSE(t.StopEvent().IsSet()) << "restart begins with the stop event reset";
    t.RequestStop();
    EXPECT_TRUE(t.Join(kInfinite));
    EXPECT_EQ(runs, 2);
}

TEST(Thread, ThreadThatIgnoresStopIsLoggedAndLeftRunning) {
    DebugTraceClear();
    // Static, because the thread goes on reading these after the Thread object is gone.
    static std::atomic<bool> release{false};
    static std::atomic<bool> finished{false};
    {
        Thread t;
        ASSERT_TRUE(t.Start([] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            finished = true;
        }, "stubborn"));
        t.RequestStop();
        EXPECT_FALSE(t.Join(50));
        EXPECT_FALSE(finished);
        // The object can go away; the thread is not killed.
    }
    EXPECT_TRUE(DebugTraceContains(L"stubborn"));
    release = true;
    // Waits at least a second, 500 times 2 ms, before giving up on the thread.
    for (int i = 0; i < 500 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(finished) << "the left thread ran to its end";
}
