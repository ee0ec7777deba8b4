// Task pool run rules: never two threads on one object, a steady call rate,
// and no call once removal has returned.
#include "taskbench/taskbench.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Checks how a task pool drives objects that derive from CTaskbenchThreadBase. The test thread
// registers objects with a pool, pool threads call their RunOnce, and atomic counters inside the
// objects carry the results back. An object must be removed, or its pool stopped, before it is
// destroyed, because the pool works on the plain pointer it was given.
struct Probe : CTaskbenchThreadBase {
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> calls{0};
    std::atomic<int> sleepMs{0};
    int RunOnce() override {
        if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
        calls.fetch_add(1);
        if (int ms = sleepMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        inside.fetch_sub(1);
        return 1;
    }
};

struct PoolFixture : ::testing::Test {
    void* pool = nullptr;
    void SetUp() override {
        TASKBENCH_Initialize();
    }
    void TearDown() override {
        // Runs only while pool is set, so a test that stops the pool itself has to clear the
        // pointer.
        if (pool) TASKBENCH_StopTaskbench(pool);
    }
};

TEST_F(PoolFixture, ManyObjectsRunSeriallyAndOften) {
    pool = TASKBENCH_StartTaskbench(8);
    ASSERT_NE(pool, nullptr);
    std::vector<std::unique_ptr<Probe>> objs;
    for (int i = 0; i < 200; ++i) {
        objs.push_back(std::make_unique<Probe>());
        ASSERT_EQ(TASKBENCH_AddTPThread(pool, objs.back().get()), 0);
    }
    EXPECT_EQ(TASKBENCH_GetObjectCount(pool), 200u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // All objects are removed before any counter is read, so the numbers are final and the objects
    // can be destroyed.
    for (auto& o : objs) EXPECT_EQ(TASKBENCH_DelTPThread(o.get()), 0);
    for (auto& o : objs) {
        EXPECT_EQ(o->overlaps.load(), 0);
        // For 200 objects on 8 threads this asks for 2000 runs in the second, or 250 per thread.
        EXPECT_GE(o->calls.load(), 10);  // at least 10 calls a second
    }
}

TEST_F(PoolFixture, RemoveWaitsForRunAndStopsCalls) {
    pool = TASKBENCH_StartTaskbench(2);
    Probe p;
    p.sleepMs = 50;
    ASSERT_EQ(TASKBENCH_AddTPThread(pool, &p), 0);
    EXPECT_EQ(TASKBENCH_AddTPThread(pool, &p), 1);  // already registered
    while (p.inside.load() == 0) std::this_thread::yield();
    EXPECT_EQ(TASKBENCH_DelTPThread(&p), 0);
    EXPECT_EQ(p.inside.load(), 0);  // the run in progress has ended
    int after = p.calls.load();
    // Longer than one 50 ms run, so a further call would show up in the counter.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(p.calls.load(), after);
    EXPECT_EQ(TASKBENCH_DelTPThread(&p), 1);
}

struct SelfRemover : CTaskbenchThreadBase {
    std::atomic<int> result{-1};
    std::atomic<int> calls{0};
    int RunOnce() override {
        calls++;
        // Called from inside the run it would otherwise have to wait for, so it must return
        // without waiting for that run to end.
        result = TASKBENCH_DelTPThread(this);
        return 1;
    }
};

TEST_F(PoolFixture, RemoveFromOwnRunReturnsAtOnceAndEndsTheCalls) {
    pool = TASKBENCH_StartTaskbench(2);
    SelfRemover s;
    ASSERT_EQ(TASKBENCH_AddTPThread(pool, &s), 0);
    while (s.result.load() == -1) std::this_thread::yield();
    EXPECT_EQ(s.result.load(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(s.calls.load(), 1);
    EXPECT_EQ(TASKBENCH_DelTPThread(&s), 1);  // already gone
}

TEST_F(PoolFixture, ZeroThreadsRunsNothingAndBadArgumentsFail) {
    pool = TASKBENCH_StartTaskbench(0);
    ASSERT_NE(pool, nullptr);
    Probe p;
    EXPECT_EQ(TASKBENCH_AddTPThread(nullptr, &p), 1);
    EXPECT_EQ(TASKBENCH_AddTPThread(pool, nullptr), 1);
    ASSERT_EQ(TASKBENCH_AddTPThread(pool, &p), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // With no threads the pool still accepts objects but never runs them.
    EXPECT_EQ(p.calls.load(), 0);
    EXPECT_EQ(TASKBENCH_StopTaskbench(pool), 0);
    // Cleared so that TearDown does not stop the same pool twice.
    pool = nullptr;
    EXPECT_EQ(TASKBENCH_DelTPThread(&p), 1);  // stopping the pool forgot it
}

}  // namespace
