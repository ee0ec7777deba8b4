// Task pool. The ready queue is ordered by due time (every object gets the
// same interval, so FIFO order is due order). A worker takes the front
// object when it is due, runs it outside the lock and puts it back with a
// new due time; a running object is out of the queue, so no second worker
// can take it.
#include "taskbench/taskbench.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

CTaskbenchThreadBase::~CTaskbenchThreadBase() = default;

namespace {

using Clock = std::chrono::steady_clock;

struct Entry {
    CTaskbenchThreadBase* obj;
    Clock::time_point due;
};

struct TaskPool {
    std::mutex m;
    std::condition_variable cv;      // work or stop
    std::condition_variable doneCv;  // a run ended
    std::deque<Entry> ready;
    std::unordered_map<CTaskbenchThreadBase*, std::thread::id> running;
    std::unordered_map<CTaskbenchThreadBase*, bool> members;
    bool quit = false;
    std::vector<std::thread> threads;
};

std::mutex g_regMutex;  // object -> pool
std::unordered_map<CTaskbenchThreadBase*, TaskPool*> g_objects;
std::vector<TaskPool*> g_pools;

void workerMain(TaskPool* p) {
    std::unique_lock<std::mutex> lk(p->m);
    while (!p->quit) {
        if (p->ready.empty()) {
            p->cv.wait(lk);
            continue;
        }
        auto now = Clock::now();
        if (p->ready.front().due > now) {
            // A copy: the entry may leave the queue while this thread waits.
            const Clock::time_point due = p->ready.front().due;
            p->cv.wait_until(lk, due);
            continue;
        }
        Entry e = p->ready.front();
        p->ready.pop_front();
        p->running[e.obj] = std::this_thread::get_id();
        lk.unlock();
        e.obj->RunOnce();
        lk.lock();
        p->running.erase(e.obj);
        if (p->members.count(e.obj)) {
            e.due = Clock::now() + std::chrono::milliseconds(TASKBENCH_RUN_INTERVAL_MS);
            p->ready.push_back(e);
            if (p->ready.size() > 1) p->cv.notify_one();
        }
        p->doneCv.notify_all();
    }
}

// Destroyed before the registry: pools still running at unload or exit are
// stopped while the registry is intact.
struct StopAtUnload {
    ~StopAtUnload() { TASKBENCH_UnInitialize(); }
} g_stopAtUnload;

}  // namespace

extern "C" {

int TASKBENCH_Initialize() { return 0; }

int TASKBENCH_UnInitialize() {
    std::vector<TaskPool*> pools;
    {
        std::lock_guard<std::mutex> lk(g_regMutex);
        pools = g_pools;
    }
    for (TaskPool* p : pools) TASKBENCH_StopTaskbench(p);
    return 0;
}

void* TASKBENCH_StartTaskbench(uint32_t threads) {
    auto* p = new (std::nothrow) TaskPool;
    if (!p) return nullptr;
    for (uint32_t i = 0; i < threads; ++i) p->threads.emplace_back(workerMain, p);
    std::lock_guard<std::mutex> lk(g_regMutex);
    g_pools.push_back(p);
    return p;
}

int TASKBENCH_StopTaskbench(void* pool) {
    auto* p = static_cast<TaskPool*>(pool);
    {
        std::lock_guard<std::mutex> lk(g_regMutex);
        auto it = std::find(g_pools.begin(), g_pools.end(), p);
        if (it == g_pools.end()) return 1;
        g_pools.erase(it);
        for (auto o = g_objects.begin(); o != g_objects.end();) {
            if (o->second == p)
                o = g_objects.erase(o);
            else
                ++o;
        }
    }
    {
        std::lock_guard<std::mutex> lk(p->m);
        p->quit = true;
    }
    p->cv.notify_all();
    for (auto& t : p->threads) {
        if (t.get_id() == std::this_thread::get_id())
            t.detach();  // stopped from its own run: the thread ends by itself
        else
            t.join();
    }
    p->threads.clear();
    delete p;
    return 0;
}

int TASKBENCH_AddTPThread(void* pool, CTaskbenchThreadBase* obj) {
    auto* p = static_cast<TaskPool*>(pool);
    if (!p || !obj) return 1;
    {
        std::lock_guard<std::mutex> lk(g_regMutex);
        if (std::find(g_pools.begin(), g_pools.end(), p) == g_pools.end()) return 1;
        if (!g_objects.emplace(obj, p).second) return 1;
    }
    std::lock_guard<std::mutex> lk(p->m);
    p->members[obj] = true;
    p->ready.push_back(Entry{obj, Clock::now()});
    p->cv.notify_one();
    return 0;
}

int TASKBENCH_DelTPThread(CTaskbenchThreadBase* obj) {
    std::unique_lock<std::mutex> rl(g_regMutex);
    auto it = g_objects.find(obj);
    if (it == g_objects.end()) return 1;
    TaskPool* p = it->second;
    std::unique_lock<std::mutex> lk(p->m);
    auto r = p->running.find(obj);
    const bool ownRun = r != p->running.end() && r->second == std::this_thread::get_id();
    g_objects.erase(it);
    rl.unlock();
    p->members.erase(obj);
    // From inside the object's own run: it is not put back when the run
    // returns, and nothing is waited for (that would wait for itself).
    if (ownRun) return 0;
    auto q = std::find_if(p->ready.begin(), p->ready.end(), [obj](const Entry& e) { return e.obj == obj; });
    if (q != p->ready.end()) p->ready.erase(q);
    p->doneCv.wait(lk, [p, obj] { return p->running.find(obj) == p->running.end(); });
    return 0;
}

uint32_t TASKBENCH_GetObjectCount(void* pool) {
    std::lock_guard<std::mutex> lk(g_regMutex);
    uint32_t n = 0;
    for (auto& kv : g_objects)
        if (kv.second == pool) ++n;
    return n;
}
}
