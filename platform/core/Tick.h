// The process-wide millisecond tick: a 32-bit counter from CLOCK_MONOTONIC that
// wraps at 2^32, like the Win32 tick count.
//
// Test clock: tests (or the FLEET_TICK_START / FLEET_TICK_SCALE environment
// variables, read once at first use) can preset the tick value and scale the
// speed at which it runs, so rules of seconds to minutes pass in milliseconds.
// Waits on platform events and platform::SleepMs() follow the same scale, so a
// worker that waits 10,000 ticks wakes after 10,000 / scale real milliseconds.
// AdvanceTick() jumps the clock forward at once (timed waits in progress keep
// their real deadline; use a scale when a waiter must see the jump).
//
// Local time (Time.h) follows the tick when a test local time is set.
#pragma once

#include <cstdint>

#include "platform/core/Export.h"

namespace platform {

PLATFORM_CORE_API uint32_t GetTickCount();
// Elapsed ticks from `start` to `now`, correct across one wrap.
inline uint32_t TickDiff(uint32_t now, uint32_t start) { return now - start; }

// Sleeps for `ms` ticks (real time ms / scale).
PLATFORM_CORE_API void SleepMs(uint32_t ms);

// Real-time milliseconds that `ticks` take under the current scale (at least 1
// when ticks > 0; kInfinite stays kInfinite).
PLATFORM_CORE_API uint64_t TicksToRealMs(uint32_t ticks);

namespace testclock {
// The tick reads `value` now and runs on from there.
PLATFORM_CORE_API void SetTick(uint32_t value);
// The tick runs `scale` times faster than real time (scale > 0; 1 = real time).
PLATFORM_CORE_API void SetScale(double scale);
PLATFORM_CORE_API double GetScale();
// Adds `ms` to the tick at once.
PLATFORM_CORE_API void AdvanceTick(uint32_t ms);
// Back to the real monotonic clock at scale 1 (also clears the test local time).
PLATFORM_CORE_API void Reset();
}  // namespace testclock

}  // namespace platform
