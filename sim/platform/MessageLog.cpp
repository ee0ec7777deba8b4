/*
 * Keeps messages in the order they were added, behind one mutex, and lets other threads query or
 * wait on them with a predicate. Add wakes the waiters, and WaitFor recounts the whole list at
 * each wake-up.
 */
#include "sim/platform/MessageLog.h"

#include <chrono>

namespace fleetsim {

Match Is(Transport t, int mainType, int subType) {
    return [=](const Received& r) {
        if (r.transport != t) return false;
        if (mainType >= 0 && r.head.mainType != mainType) return false;
        if (subType >= 0 && r.head.subType != subType) return false;
        return true;
    };
}

void MessageLog::Add(Received r) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_enabled) return;
        m_items.push_back(std::move(r));
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once.
    m_cond.notify_all();
}

std::vector<Received> MessageLog::All() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items;
}

// The predicate runs with the mutex held, so it must not call back into the log.
std::vector<Received> MessageLog::Select(const Match& m) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Received> out;
    for (const auto& r : m_items)
        if (m(r)) out.push_back(r);
    return out;
}

size_t MessageLog::Count(const Match& m) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const auto& r : m_items)
        if (m(r)) ++n;
    return n;
}

// Messages logged before the call count too: n is a total, not a number of new arrivals.
bool MessageLog::WaitFor(const Match& m, size_t n, int realMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto count = [&] {
        size_t k = 0;
        for (const auto& r : m_items)
            if (m(r)) ++k;
        return k;
    };
    return m_cond.wait_for(lock, std::chrono::milliseconds(realMs), [&] { return count() >= n; });
}

void MessageLog::SetEnabled(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_enabled = on;
}

void MessageLog::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items.clear();
}

}  // namespace fleetsim
