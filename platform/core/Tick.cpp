/*
 * Turns CLOCK_MONOTONIC into a scaled, presettable 32-bit millisecond tick. One TickState under a
 * mutex holds a base pair (real time, tick value) and the scale; reading the tick extrapolates
 * from that pair, and the testclock functions move the pair or change the scale. Sleeps go the
 * other way, from ticks to real milliseconds.
 */
#include "platform/core/Tick.h"

#include <time.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/core/Sync.h"

namespace platform {
namespace {

uint64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// tick(now) = baseTick + (now - baseReal) * scale, in milliseconds.
struct TickState {
    std::mutex mutex;
    uint64_t baseRealNs = 0;
    double baseTickMs = 0;
    double scale = 1.0;

    TickState() {
        if (const char* s = std::getenv("FLEET_TICK_SCALE")) {
            double v = std::strtod(s, nullptr);
            if (v > 0 && std::isfinite(v)) scale = v;
        }
        baseRealNs = MonotonicNs();
        baseTickMs = static_cast<double>(baseRealNs / 1000000ull);
        if (const char* s = std::getenv("FLEET_TICK_START")) {
            // Base 0 also accepts hex such as 0xFFFFFF00, and the mask keeps the start within 32
            // bits.
            baseTickMs = static_cast<double>(std::strtoull(s, nullptr, 0) & 0xFFFFFFFFull);
        }
    }

    // With base tick 1000 and scale 10, 50 real ms after the base the tick is 1000 + 50 * 10 =
    // 1500.
    double NowMsLocked() const {
        uint64_t now = MonotonicNs();
        return baseTickMs + static_cast<double>(now - baseRealNs) / 1e6 * scale;
    }
    // Re-bases so that later changes of the scale do not move the current value.
    void RebaseLocked() {
        // The tick must be computed before baseRealNs is overwritten, since it is measured from
        // the old base.
        baseTickMs = NowMsLocked();
        baseRealNs = MonotonicNs();
    }
};

TickState& State() {
    static TickState* state = new TickState();  // never destroyed: used by late destructors
    return *state;
}

// Wraps at 2^32: 4294967301.7 is floored to 4294967301 and becomes 5.
uint32_t ToTick(double ms) {
    return static_cast<uint32_t>(static_cast<uint64_t>(std::floor(ms)) & 0xFFFFFFFFull);
}

}  // namespace

uint32_t GetTickCount() {
    TickState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return ToTick(s.NowMsLocked());
}

uint64_t TicksToRealMs(uint32_t ticks) {
    if (ticks == kInfinite) return kInfinite;
    if (ticks == 0) return 0;
    double scale = testclock::GetScale();
    // Rounds up so that a wait is not cut short: 10 ticks at scale 4 are 2.5 ms and give 3.
    double real = std::ceil(static_cast<double>(ticks) / scale);
    return real < 1 ? 1 : static_cast<uint64_t>(real);
}

void SleepMs(uint32_t ms) {
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(TicksToRealMs(ms)));
}

namespace testclock {

void SetTick(uint32_t value) {
    TickState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.baseRealNs = MonotonicNs();
    s.baseTickMs = value;
}

void SetScale(double scale) {
    // The negated comparison also rejects NaN.
    if (!(scale > 0) || !std::isfinite(scale)) return;
    TickState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.RebaseLocked();
    s.scale = scale;
}

double GetScale() {
    TickState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.scale;
}

void AdvanceTick(uint32_t ms) {
    TickState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.baseTickMs += ms;
}

void ClearLocalTime();

void Reset() {
    {
        // The inner block releases the tick mutex before ClearLocalTime takes the local-time
        // mutex. GetLocalTime takes them in the opposite order, so holding both here could
        // deadlock.
        TickState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.scale = 1.0;
        s.baseRealNs = MonotonicNs();
        s.baseTickMs = static_cast<double>(s.baseRealNs / 1000000ull);
    }
    ClearLocalTime();
}

}  // namespace testclock
}  // namespace platform
