// Locks and events.
//   platform::RecursiveMutex  - a lock the owning thread may take again; free when
//                               every take is released.
//   platform::ScopedLock      - takes a RecursiveMutex (or nothing, when given null)
//                               for the life of the guard.
//   platform::ManualResetEvent- created non-signalled; Set() keeps it signalled until
//                               Reset(). Wait(ms) returns true when signalled, false on
//                               time-out. Time-outs are ticks: they follow the scale of
//                               the test clock (Tick.h). kInfinite waits without limit.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/core/Export.h"

namespace platform {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

class PLATFORM_CORE_API RecursiveMutex {
public:
    void Lock() { m_mutex.lock(); }
    bool TryLock() { return m_mutex.try_lock(); }
    void Unlock() { m_mutex.unlock(); }
    // BasicLockable, so std::scoped_lock and friends work as well.
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return TryLock(); }

private:
    std::recursive_mutex m_mutex;
};

class PLATFORM_CORE_API ScopedLock {
public:
    explicit ScopedLock(RecursiveMutex* mutex) : m_mutex(mutex) { if (m_mutex) m_mutex->Lock(); }
    explicit ScopedLock(RecursiveMutex& mutex) : ScopedLock(&mutex) {}
    ~ScopedLock() { if (m_mutex) m_mutex->Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    RecursiveMutex* m_mutex;
};

class PLATFORM_CORE_API ManualResetEvent {
public:
    explicit ManualResetEvent(bool initiallySet = false) : m_set(initiallySet) {}
    void Set();
    void Reset();
    bool IsSet() const;
    // Waits up to timeoutMs ticks (scaled by the test clock); kInfinite = no limit.
    bool Wait(uint32_t timeoutMs);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_set;
};

}  // namespace platform
