/*
 * Runs one worker thread per object, from StartThread until StopThread joins or detaches it. The
 * held handle, not the thread's real state, decides whether a new start is accepted.
 */
#include "basekit/foundation/core/ThreadBase.h"

#include "basekit/foundation/core/LogWriter.h"
#include "platform/core/Debug.h"

CThreadBase::CThreadBase()
    : m_hStopEvent(std::make_shared<platform::ManualResetEvent>(false)), m_exitCode(std::make_shared<uint32_t>(0)) {}

CThreadBase::~CThreadBase() {
    if (m_hThread) StopThread(platform::kInfinite);
}

int CThreadBase::StartThread(ThreadCallback callback, void* user) {
    if (m_hThread) return 0;
    m_pCallback = callback;
    m_pUser = user;
    m_hStopEvent->Reset();
    auto thread = new (std::nothrow) platform::Thread();
    if (!thread) return 0;
    // Each run has its own exit code cell, co-owned by the lambda, so a detached thread that ends
    // late still writes to live memory and not into a later run's result.
    auto exitCode = std::make_shared<uint32_t>(0);
    bool started;
    if (callback) {
        started = thread->Start([callback, user, exitCode] { *exitCode = callback(user); }, "CThreadBase");
    } else {
        started = thread->Start([this, exitCode] { *exitCode = ThreadRun(); }, "CThreadBase");
    }
    if (!started) {
        delete thread;
        return 0;
    }
    m_exitCode = exitCode;
    m_hThread = thread;
    m_dwThreadId = thread->Id();
    return 1;
}

int CThreadBase::StopThread(uint32_t timeoutMs) {
    if (!m_hThread) return 0;
    m_hStopEvent->Set();
    if (!m_hThread->Join(timeoutMs)) {
        // Never killed: ending a thread that may hold a lock would leave the lock held.
        if (CLogWriter* log = GetLogWriter())
            log->Log(4, L"CThreadBase::StopThread thread %u did not stop within %u ms, left running", m_dwThreadId,
                     timeoutMs);
        // The late thread keeps the old cell; this fresh one holds the result at 0xFFFFFFFF
        // whatever that thread returns.
        m_exitCode = std::make_shared<uint32_t>(0xFFFFFFFFu);
    }
    delete m_hThread;  // joined or detached: nothing is waited for here
    m_hThread = nullptr;
    m_dwThreadId = 0;
    m_pCallback = nullptr;
    m_pUser = nullptr;
    return 1;
}
