// Tick, sleep, threads and the watchdog.
#include "kvo_base.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

// Kit time is tickBase plus the real time since realBaseNs multiplied by scale. The fields depend
// on each other, so they are read and changed together under m.
struct ClockState {
    std::mutex m;
    int scale = 1;
    int64_t realBaseNs = 0;   // steady clock at the last rebase
    uint64_t tickBase = 0;    // kit ms at the last rebase (unwrapped)
    bool init = false;
};

ClockState &Clock() {
    static ClockState c;
    return c;
}

// The steady clock is used so that changes to the system's date don't move the tick.
int64_t RealNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The caller must hold c.m. The first call takes its base from the steady clock. At a scale of 10,
// 5000000 ns after the base add 50 kit ms.
uint64_t UnwrappedLocked(ClockState &c, int64_t now) {
    if (!c.init) {
        c.init = true;
        c.realBaseNs = now;
        c.tickBase = uint64_t(now / 1000000);
    }
    return c.tickBase + uint64_t(double(now - c.realBaseNs) * c.scale / 1e6);
}

}  // namespace

uint64_t GetTick() {
    ClockState &c = Clock();
    std::lock_guard<std::mutex> g(c.m);
    // Cut to 32 bits despite the wider return type, so the tick returns to 0 after 4294967295,
    // about 49.7 days at scale 1 and sooner at higher scales.
    return uint32_t(UnwrappedLocked(c, RealNs()));
}

void kvoSetTimeScale(int scale) {
    if (scale < 1) scale = 1;
    ClockState &c = Clock();
    std::lock_guard<std::mutex> g(c.m);
    int64_t now = RealNs();
    // The time so far is fixed under the old scale before the new one applies. Without this, going
    // from 1 to 10 ten seconds after the base would make the tick jump 90 seconds ahead.
    uint64_t t = UnwrappedLocked(c, now);
    c.tickBase = t;
    c.realBaseNs = now;
    c.scale = scale;
}

int kvoGetTimeScale() {
    ClockState &c = Clock();
    std::lock_guard<std::mutex> g(c.m);
    return c.scale;
}

void kvoSetTick(uint32_t tick) {
    ClockState &c = Clock();
    std::lock_guard<std::mutex> g(c.m);
    int64_t now = RealNs();
    // Called only to mark the clock as initialized; otherwise the first GetTick would overwrite
    // the tick set below.
    UnwrappedLocked(c, now);
    c.realBaseNs = now;
    c.tickBase = tick;
}

// Takes kit milliseconds: 500 at a scale of 10 sleeps 50 real ones. 0 just yields the processor,
// and very short sleeps are raised to 100 microseconds.
void Sleep(uint32_t ms) {
    if (ms == 0) {
        sched_yield();
        return;
    }
    int scale = kvoGetTimeScale();
    int64_t us = int64_t(ms) * 1000 / scale;
    if (us < 100) us = 100;
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

int kvoRealWaitMs(int ms) {
    if (ms <= 0) return 0;
    int real = ms / kvoGetTimeScale();
    // A positive wait never rounds down to 0, which would turn a waiting loop into a busy one.
    return real < 1 ? 1 : real;
}

bool kvoTIMEIsTimeOut(uint64_t &mark, uint32_t ms, uint32_t msHigh) {
    uint64_t now = GetTick();
    // The tick has wrapped or been set back. With mark 4294967290 and now 5, mark becomes 5 and
    // the full interval starts again. After a true result mark is unchanged, so the caller has to
    // renew it, as FeedDog does.
    if (now < mark) {
        mark = now;
        return false;
    }
    uint64_t limit = (uint64_t(msHigh) << 32) | ms;
    return now - mark >= limit;
}

struct tm LocalNow() {
    time_t t = time(nullptr);
    struct tm out;
    localtime_r(&t, &out);
    return out;
}

long kvoThreadId() { return long(syscall(SYS_gettid)); }

// ---------------------------------------------------------------- threads

CKvoThread::~CKvoThread() {
    // A running thread must not outlive its object: stop and join it here.
    if (m_running) StopThread();
    m_stop = true;
}

bool CKvoThread::StartThread(KvoThreadProc proc, void *user) {
    // A thread that ends by itself leaves m_running set, so StopThread has to be called before the
    // next start.
    if (m_running) return false;
    if (m_thread.joinable()) m_thread.detach();
    m_proc = proc;
    m_user = user;
    // Must be cleared before the thread is created, or the new thread could see the stop request
    // of the last run.
    m_stop = false;
    // Each run gets its own state, shared with the thread. A thread left running by StopThread can
    // thus still report its end without touching the state of a later run.
    auto state = std::make_shared<State>();
    try {
        // proc and user are captured by value because StopThread clears the members, perhaps
        // before the thread has read them.
        m_thread = std::thread([this, state, proc, user]() {
            if (proc)
                proc(user);
            else
                Run();
            std::lock_guard<std::mutex> g(state->m);
            state->done = true;
            state->cv.notify_all();
        });
    } catch (...) {
        return false;
    }
    m_state = state;
    m_running = true;
    return true;
}

// Returns true even if the thread didn't end in time; false means only that none was running.
// Called from the thread itself, it waits out the whole timeout, since done is set after the
// thread's work returns.
bool CKvoThread::StopThread(uint32_t timeoutMs) {
    if (!m_running) return false;
    m_stop = true;
    bool done;
    {
        std::unique_lock<std::mutex> lk(m_state->m);
        int realMs = kvoRealWaitMs(int(timeoutMs));
        done = m_state->cv.wait_for(lk, std::chrono::milliseconds(realMs), [&] { return m_state->done; });
    }
    if (done) {
        if (m_thread.joinable()) m_thread.join();
    } else {
        KVO_ERR("CKvoThread::StopThread() thread did not end within %u ms, left running", timeoutMs);
        if (m_thread.joinable()) m_thread.detach();
    }
    m_running = false;
    m_proc = nullptr;
    m_user = nullptr;
    return true;
}

// Call this from the thread to be watched: the dog records the id of the thread that creates it.
void CKvoThread::RegisterDog(const char *name) {
    CKvoFeedDog::Instance().AddThrdDog(&m_dog, name);
    m_lastFeed = GetTick();
}

void CKvoThread::FeedDog() {
    // Cheap enough for every turn of a loop: the dog is fed about every 2 kit seconds, well inside
    // the 30 it is allowed.
    if (kvoTIMEIsTimeOut(m_lastFeed, 2000)) {
        CKvoFeedDog::Instance().FeedThrdDog(m_dog);
        m_lastFeed = GetTick();
    }
}

void CKvoThread::UnregisterDog() {
    CKvoFeedDog::Instance().DelThrdDog(m_dog);
    // Makes a later FeedDog do nothing instead of using the deleted dog.
    m_dog = nullptr;
}

// ---------------------------------------------------------------- watchdog

CKvoThrdDog::CKvoThrdDog() : m_lastFeed(GetTick()), m_threadId(kvoThreadId()), m_misses(0) {
    m_name[0] = 0;
}

void CKvoThrdDog::Feed() {
    CKvoAutoLock lock(m_Mutex);
    m_lastFeed = GetTick();
    m_misses = 0;
}

// Counts late checks in a row, not time alone. If checked every 10 seconds, a dog last fed at 0 is
// late at 30, 40, 50, 60 and 70, and the fifth check returns false. One feed resets the count.
bool CKvoThrdDog::IsRunningNormal() {
    CKvoAutoLock lock(m_Mutex);
    if (kvoTIMEIsTimeOut(m_lastFeed, 30000))
        m_misses += 1;
    else
        m_misses = 0;
    return m_misses < 5;
}

uint64_t CKvoThrdDog::LastFeed() {
    CKvoAutoLock lock(m_Mutex);
    return m_lastFeed;
}

int CKvoThrdDog::Misses() {
    CKvoAutoLock lock(m_Mutex);
    return m_misses;
}

CKvoFeedDog &CKvoFeedDog::Instance() {
    static CKvoFeedDog *dog = new CKvoFeedDog();  // lives as long as the library
    return *dog;
}

CKvoFeedDog::~CKvoFeedDog() {
    CKvoAutoLock lock(m_SetMutex);
    for (CKvoThrdDog *d : m_Dogs) delete d;
    m_Dogs.clear();
}

// The set owns the dog; the pointer in out stays valid until DelThrdDog.
int CKvoFeedDog::AddThrdDog(CKvoThrdDog **out, const char *name) {
    CKvoAutoLock lock(m_SetMutex);
    CKvoThrdDog *d = new CKvoThrdDog();
    m_Dogs.insert(d);
    snprintf(d->m_name, sizeof(d->m_name), "%s", name ? name : "");
    KVO_INF("CKvoFeedDog::AddThrdDog()pDogName:%s", d->m_name);
    if (out) *out = d;
    return 0;
}

// Doesn't look the dog up in the set or take m_SetMutex, so the caller must make sure that it
// isn't deleted meanwhile.
int CKvoFeedDog::FeedThrdDog(CKvoThrdDog *dog) {
    if (!dog) return -1;
    dog->Feed();
    return 0;
}

int CKvoFeedDog::DelThrdDog(CKvoThrdDog *dog) {
    CKvoAutoLock lock(m_SetMutex);
    // The pointer is only compared until it is found, so null or an already removed dog gives -1.
    auto it = m_Dogs.find(dog);
    if (it == m_Dogs.end()) return -1;
    m_Dogs.erase(it);
    delete dog;
    return 0;
}

bool CKvoFeedDog::IsRunningNormal() {
    CKvoAutoLock lock(m_SetMutex);
    bool ok = true;
    // No early exit: each dog's check also updates its miss count, and every stalled thread gets
    // its log line.
    for (CKvoThrdDog *d : m_Dogs) {
        if (!d->IsRunningNormal()) {
            KVO_ERR("CKvoFeedDog::IsRunningNormal() UnValid: %08X, %ld DogThreadName:%s",
                    unsigned(uintptr_t(d)), d->m_threadId, d->m_name);
            ok = false;
        }
    }
    return ok;
}

size_t CKvoFeedDog::Count() {
    CKvoAutoLock lock(m_SetMutex);
    return m_Dogs.size();
}
