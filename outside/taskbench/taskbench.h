// Task pool: worker threads call the run step of every registered object
// repeatedly, about every 10 ms, never on two threads at once. Removing an
// object waits for a run in progress; afterwards it is never called again.
#pragma once

#include <cstdint>

#if defined(TASKBENCH_BUILDING)
#define TASKBENCH_API __attribute__((visibility("default")))
#else
#define TASKBENCH_API
#endif

// Base of the objects the pool runs. The pool only calls RunOnce.
class TASKBENCH_API CTaskbenchThreadBase {
public:
    CTaskbenchThreadBase() = default;
    virtual ~CTaskbenchThreadBase();
    // One step of the object's work; the result is not read.
    virtual int RunOnce() { return 1; }

    // Three words the constructors set to 0; nothing reads them.
    uint32_t m_dwReserved1 = 0;
    uint32_t m_dwReserved2 = 0;
    uint32_t m_dwReserved3 = 0;
};

extern "C" {
// Interval between two runs of one object, in milliseconds.
constexpr uint32_t TASKBENCH_RUN_INTERVAL_MS = 10;

TASKBENCH_API int TASKBENCH_Initialize();
TASKBENCH_API int TASKBENCH_UnInitialize();
// Starts a pool with the given number of threads (0 is allowed: nothing
// runs); returns its handle, null when the pool could not be made.
TASKBENCH_API void* TASKBENCH_StartTaskbench(uint32_t threads);
// Stops and deletes the pool; objects still registered are forgotten.
TASKBENCH_API int TASKBENCH_StopTaskbench(void* pool);
// 0 when registered; 1 for a null pool or object, or an object already in a pool.
TASKBENCH_API int TASKBENCH_AddTPThread(void* pool, CTaskbenchThreadBase* obj);
// Removes the object from its pool and waits for a run in progress; from
// inside the object's own run it returns at once and the object is not
// called again after that run. 0 when removed; 1 when not registered.
TASKBENCH_API int TASKBENCH_DelTPThread(CTaskbenchThreadBase* obj);
// Number of objects registered in a pool.
TASKBENCH_API uint32_t TASKBENCH_GetObjectCount(void* pool);
}
