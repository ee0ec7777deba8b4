// Base pieces of the server client: hubwire's own build of the lock and
// worker-thread classes, the process-wide try count and the log helpers.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "hubwire/netcommon/Helpers8.h"
#include "hubwire/netcommon/LogWriter8.h"
#include "platform/core/Sync.h"
#include "platform/core/Thread.h"
#include "platform/core/Tick.h"

// Re-entrant lock over one critical section.
class CMutexLock {
public:
    void Lock() { m_mutex.Lock(); }
    void Unlock() { m_mutex.Unlock(); }

private:
    platform::RecursiveMutex m_mutex;
};

// Scope guard; a null lock is allowed. Unlock() leaves early.
class CAutoLock {
public:
    explicit CAutoLock(CMutexLock* lock) : m_lock(lock) { if (m_lock) m_lock->Lock(); }
    ~CAutoLock() { Unlock(); }
    void Unlock() {
        if (m_lock) m_lock->Unlock();
        m_lock = nullptr;
    }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CMutexLock* m_lock;
};

// One worker thread with a manual-reset stop event. StartThread returns 1 when
// it started the thread and 0 while one is held (also after it ended, until
// StopThread). StopThread sets the event and waits up to `ms` (kInfinite: no
// limit); a thread that does not end in time is left running, never killed.
class CThreadBase {
public:
    typedef unsigned (*ThreadProc)(void* user);
    CThreadBase() = default;
    virtual ~CThreadBase();
    virtual unsigned ThreadRun() { return 0; }
    int StartThread(ThreadProc proc, void* user);
    int StopThread(uint32_t ms = platform::kInfinite);
    // Sets the stop event without waiting.
    void SetStop() { m_thread.RequestStop(); }
    bool IsStopSet() { return m_thread.StopEvent().IsSet(); }
    // True when the stop event is set within `ms` ticks.
    bool WaitStop(uint32_t ms) { return m_thread.StopEvent().Wait(ms); }
    bool IsHeld() const { return m_held; }
    bool IsAlive() const { return m_thread.IsRunning(); }
    bool IsCurrentThread() const;

private:
    platform::Thread m_thread;
    bool m_held = false;
};

namespace hubwire {

// Process-wide try count (1..10, default 2).
int GetTryCount();
void SetTryCount(int count);

// The library's log writer (level 2 is the default level).
netcommon::CLogWriter& Log();

// Copies text into a caller buffer of `size` bytes: at most size - 1 bytes,
// always terminated. Nothing for a null buffer or size < 1.
void CopyTerminated(char* out, int size, const char* text);
// Copies at most size - 1 characters of text into a fixed field, zero-filling it.
void PutField(void* field, size_t size, const char* text);

// Wipes a secret so that the compiler cannot drop the stores.
void WipeSecret(void* data, size_t size);

// 32 hexadecimal digits of the MD5 of the text's bytes.
std::string Md5Hex(const char* text, bool upper = false);

}  // namespace hubwire
