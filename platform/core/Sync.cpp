/*
 * Keeps a flag under a mutex and announces it through a condition variable, so that waiting
 * threads sleep until it is set.
 */
#include "platform/core/Sync.h"

#include <chrono>

#include "platform/core/Tick.h"

namespace platform {

void ManualResetEvent::Set() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = true;
    m_cond.notify_all();
}

void ManualResetEvent::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool ManualResetEvent::IsSet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}

bool ManualResetEvent::Wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (timeoutMs == kInfinite) {
        m_cond.wait(lock, [this] { return m_set; });
        return true;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TicksToRealMs(timeoutMs));
    // The predicate ignores spurious wake-ups, and its final value is the result: a Set() arriving
    // right at the deadline still counts.
    return m_cond.wait_until(lock, deadline, [this] { return m_set; });
}

}  // namespace platform
