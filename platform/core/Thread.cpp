/*
 * Runs a function on a std::thread and tracks it through a State that the object and the running
 * thread share by shared_ptr. Start clears the stop and done events, launches the thread and waits
 * until it has stored its id. Join waits on done and gives the thread up on a time-out.
 */
#include "platform/core/Thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "platform/core/Codec.h"
#include "platform/core/Debug.h"

namespace platform {

uint32_t CurrentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

struct Thread::State {
    ManualResetEvent stop;
    ManualResetEvent done{true};
    std::atomic<uint32_t> id{0};
    std::string name;
};

Thread::Thread() : m_state(std::make_shared<State>()) {}

Thread::~Thread() {
    if (m_thread.joinable()) {
        m_state->stop.Set();
        m_thread.join();
    }
}

bool Thread::Start(std::function<void()> body, const std::string& name) {
    if (!body) return false;
    if (m_thread.joinable()) {
        if (!m_state->done.IsSet()) return false;
        // The old body has returned, but its std::thread must be joined first: assigning over a
        // joinable one calls std::terminate.
        m_thread.join();
    }
    // A thread that was left running keeps the old state; the new run gets its own.
    if (!m_state->done.IsSet()) m_state = std::make_shared<State>();
    m_state->stop.Reset();
    m_state->done.Reset();
    m_state->name = name;
    m_state->id = 0;
    std::shared_ptr<State> state = m_state;
    ManualResetEvent started;
    try {
        m_thread = std::thread([state, fn = std::move(body), &started]() {
            state->id = CurrentThreadId();
            started.Set();
            fn();
            state->done.Set();
        });
    } catch (...) {
        m_state->done.Set();
        return false;
    }
    // The thread stores its id before it signals, so Id() gives the new id once Start returns
    // true.
    started.Wait(kInfinite);
    return true;
}

void Thread::RequestStop() { m_state->stop.Set(); }

void Thread::ResetStop() { m_state->stop.Reset(); }

bool Thread::Join(uint32_t timeoutMs) {
    if (!m_thread.joinable()) return true;
    if (m_state->done.Wait(timeoutMs)) {
        m_thread.join();
        return true;
    }
    DebugTrace(L"platform::Thread %S (tid %u) did not stop within %u ms; left running", m_state->name.c_str(),
               m_state->id.load(), timeoutMs);
    // From here IsRunning gives false although the body may still run. While done stays unset, the
    // next Start takes a fresh State.
    m_thread.detach();
    return false;
}

bool Thread::IsRunning() const { return m_thread.joinable() && !m_state->done.IsSet(); }

uint32_t Thread::Id() const { return m_state->id.load(); }

ManualResetEvent& Thread::StopEvent() { return m_state->stop; }

}  // namespace platform
