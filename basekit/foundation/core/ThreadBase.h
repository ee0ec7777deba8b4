// CThreadBase: base of worker objects, one thread with a manual-reset stop event.
//   StartThread(callback, user): 0 when a thread is held (nothing changes), else
//     stores callback and user value, resets the stop event and starts the thread;
//     1 when it started. The thread runs callback(user) when a callback is given,
//     else the virtual ThreadRun().
//   StopThread(ms): 0 when no thread is held. Else sets the stop event and waits up
//     to ms (0xFFFFFFFF = no limit). A thread that does not end in time is never
//     killed: it is logged (debug trace and the basekit log) and left running
//     detached; whatever its body uses must stay alive. Then handle, id, callback
//     and user value are cleared; result 1. The stop event stays set until the
//     next StartThread.
//   A thread that ends by itself keeps the object "running" until StopThread.
//   Workers wait on the stop event with WaitForStop(ms) between passes.
// StartThread and StopThread are called from one controlling thread.
#pragma once

#include <cstdint>
#include <memory>

#include "basekit/foundation/core/BasekitExport.h"
#include "platform/core/Sync.h"
#include "platform/core/Thread.h"

class BASEKIT_API CThreadBase {
public:
    typedef uint32_t (*ThreadCallback)(void* user);

    CThreadBase();
    // Stops a thread still held, waiting without limit.
    virtual ~CThreadBase();
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;

    int StartThread(ThreadCallback callback, void* user);
    int StartThread() { return StartThread(nullptr, nullptr); }
    int StopThread(uint32_t timeoutMs);

    bool IsThreadRunning() const { return m_hThread != nullptr; }
    uint32_t GetThreadId() const { return m_dwThreadId; }
    // Exit code of the last thread that ended (0xFFFFFFFF when it was left running).
    uint32_t GetExitCode() const { return m_exitCode ? *m_exitCode : 0; }

    // True when the stop event is set within timeoutMs ticks.
    bool WaitForStop(uint32_t timeoutMs) { return m_hStopEvent->Wait(timeoutMs); }
    bool IsStopSet() const { return m_hStopEvent->IsSet(); }

protected:
    virtual uint32_t ThreadRun() { return 0; }

    // Fields in the order the system describes them.
    platform::Thread* m_hThread = nullptr;  // null while no thread is held
    uint32_t m_dwThreadId = 0;
    std::shared_ptr<platform::ManualResetEvent> m_hStopEvent;
    ThreadCallback m_pCallback = nullptr;
    void* m_pUser = nullptr;

private:
    std::shared_ptr<uint32_t> m_exitCode;
};
