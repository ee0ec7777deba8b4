// Worker threads.
//   platform::Thread runs one function on a new thread. It carries a manual-reset
//   stop event (StopEvent()) that the function polls or waits on.
//   Start() fails (false) while a previous run is still alive.
//   RequestStop() sets the stop event; Join(ms) waits up to ms ticks for the end.
//   A thread that does not end in time is never killed (POSIX has no safe way):
//   Join logs it through the debug trace, detaches it and returns false. The
//   detached thread keeps the shared state it needs alive by itself; whatever the
//   function itself touches must outlive it.
//   CurrentThreadId() is a 32-bit id of the calling thread (the kernel tid).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/Export.h"
#include "platform/core/Sync.h"

namespace platform {

PLATFORM_CORE_API uint32_t CurrentThreadId();

class PLATFORM_CORE_API Thread {
public:
    Thread();
    ~Thread();  // requests stop and joins without limit when still joinable
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // name: shown in the trace when the thread has to be left running.
    bool Start(std::function<void()> body, const std::string& name = std::string());
    void RequestStop();
    // True when the thread ended (or never ran). kInfinite waits without limit.
    bool Join(uint32_t timeoutMs);
    bool IsRunning() const;
    uint32_t Id() const;
    ManualResetEvent& StopEvent();
    // Resets the stop event (done by Start as well).
    void ResetStop();

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

}  // namespace platform
