// Host callbacks, threads, locks and the singletons.
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "basekit/foundation/core/AutoLock.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/core/LogWriter.h"
#include "basekit/foundation/core/MutexLock.h"
#include "basekit/foundation/switches/SvrVer.h"
#include "basekit/foundation/core/ThreadBase.h"
#include "platform/core/Debug.h"

#include "basekit/model/DevGroup.h"
#include "basekit/model/FillTreeMgr.h"
// Exercises the host callback entries, group and tree forwarders, locks, the thread base and the
// server version singleton, mostly at their edges: nothing registered, null arguments, a thread
// that will not stop. The callback entries and the CSvrVer instance are shared by the whole
// process, so the callback fixture unregisters its entries after each test and the version test
// sets its values back to 0. The define turns on the group tests, which need the model headers
// included above.
#define HAVE_MODEL_GROUP 1

namespace {

std::atomic<int> g_reads{0};
// Joins its three arguments in order, so the returned text proves that section, key and default
// each arrive in their own place.
std::wstring FakeRead(const wchar_t* s, const wchar_t* k, const wchar_t* d) {
    ++g_reads;
    return std::wstring(s) + L"/" + k + L"/" + d;
}
// Returns 1 or 7, neither of which is the 2 given when no entry is registered, so a result shows
// that the call really got here.
int FakeTip(const wchar_t*, const wchar_t*, unsigned flags) { return flags == 1 ? 1 : 7; }
int FakeTipId(int id, const wchar_t*, unsigned) { return id; }
std::wstring FakeAlarm(int a, int b, int c) { return std::to_wstring(a + b + c); }

// Registered entries outlive the test that set them. Passing null brings back the fallbacks, which
// lets the test of the unregistered state pass in whatever order the tests run.
class HostCallbacksTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetRegistryCB(nullptr, nullptr);
        SetShowMsgTipCB(nullptr, nullptr);
        SetFormatAlarmString(nullptr);
    }
};

TEST_F(HostCallbacksTest, FallBacksBeforeRegistration) {
    // With no reader registered the default passed in is not handed back; the caller gets an empty
    // text and has to apply its own default.
    EXPECT_EQ(GetProfileStringEx(L"S", L"K", L"0"), L"") << "not the default";
    EXPECT_EQ(WriteProfileStringEx(L"S", L"K", L"v"), 0);
    EXPECT_EQ(ShowMsgTipEx(L"text", L"caption", 1), 2);
    EXPECT_EQ(ShowMsgTipEx(100, L"text", 1), 2);
    EXPECT_EQ(FormatAlarmString(1, 2, 3), L"");
    // A second initialisation gives the same result as the first, so calling it twice is allowed.
    EXPECT_EQ(BASEKIT_Initialize(), 0);
    EXPECT_EQ(BASEKIT_Initialize(), 0);
    BASEKIT_Release(nullptr);
}

TEST_F(HostCallbacksTest, RegisteredEntriesAreCalledAndCanBeUnset) {
    g_reads = 0;
    // Reader and writer are set by one call but work separately: with only the reader given,
    // reading goes to the host and writing still returns 0.
    SetRegistryCB(&FakeRead, nullptr);
    EXPECT_EQ(GetProfileStringEx(L"S", L"K", L"0"), L"S/K/0");
    EXPECT_EQ(g_reads, 1);
    EXPECT_EQ(WriteProfileStringEx(L"S", L"K", L"v"), 0) << "no write entry: no call";
    SetShowMsgTipCB(&FakeTip, &FakeTipId);
    EXPECT_EQ(ShowMsgTipEx(L"t", L"c", 1), 1);
    EXPECT_EQ(ShowMsgTipEx(L"t", L"c", 0), 7);
    EXPECT_EQ(ShowMsgTipEx(55, L"t", 0), 55);
    SetFormatAlarmString(&FakeAlarm);
    EXPECT_EQ(FormatAlarmString(1, 2, 3), L"6");
    SetRegistryCB(nullptr, nullptr);
    EXPECT_EQ(GetProfileStringEx(L"S", L"K", L"0"), L"");
}

#ifdef HAVE_MODEL_GROUP
// A null group answers with neutral values instead of failing: image 1, level and id 0, no record
// and an empty name.
TEST(CommonGroup, NullGroupsAndTheLevelByte) {
    EXPECT_EQ(COMMONGROUP_GetGroupImage(nullptr), 1);
    EXPECT_EQ(COMMONGROUP_GetGroupLevel(nullptr), 0);
    EXPECT_EQ(COMMONGROUP_GetGroupID(nullptr), 0);
    EXPECT_EQ(COMMONGROUP_GetGroupInfo(nullptr), nullptr);
    EXPECT_EQ(COMMONGROUP_GetGroupName(nullptr), L"");
    _tagGPSDEVGroup rec{};
    rec.GroupID = 12;
    rec.ParentID = 3;
    // The level is a signed byte. 0xFF must come back as -1; widening it as unsigned would give
    // 255.
    rec.Level = static_cast<int8_t>(0xFF);
    CDevGroup group;
    COMMONGROUP_SetGroupInfo(&group, &rec);
    EXPECT_EQ(COMMONGROUP_GetGroupLevel(&group), -1);
    EXPECT_EQ(COMMONGROUP_GetGroupID(&group), 12);
    EXPECT_EQ(COMMONGROUP_GetParentGroupID(&group), 3);
    EXPECT_EQ(COMMONGROUP_GetGroupImage(&group), 1);
}
#endif

TEST(TreeForwarders, NullParametersAndTreesDoNothing) {
    FillCtrlVehicleInfo(nullptr);
    // Zero initialisation leaves the tree pointer null, so this covers a parameter block that
    // exists but names no tree.
    _tagFillTreeParamEx_S noTree{};
    FillCtrlVehicleInfo(&noTree);
    EXPECT_EQ(SortDevTreeCtrl(nullptr, nullptr), 0) << "a null tree is never sorted";
}

// The same thread takes the lock twice, which would hang at the second guard if the lock were not
// recursive. A guard on null does nothing.
TEST(Locks, RecursiveAndGuardOnNull) {
    CMutexLock lock;
    std::atomic<bool> entered{false};
    // Declared outside the block because the join must come after the guards are gone. Joining
    // inside would wait for a thread that is itself waiting for the lock.
    std::thread other;
    {
        CAutoLock a(&lock);
        CAutoLock b(&lock);
        CAutoLock none(nullptr);
        other = std::thread([&] {
            CAutoLock c(&lock);
            entered = true;
        });
        // Gives the other thread time to reach the lock. If it starts late, the check below still
        // holds, so a slow machine cannot make the test fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(entered) << "both takes are still held";
    }
    other.join();
    EXPECT_TRUE(entered);
}

// Counts a pass each time WaitForStop comes back without a stop, and ends once the stop is set.
// Its 42 must reappear as the thread's exit code.
class Worker : public CThreadBase {
public:
    std::atomic<int> passes{0};
    bool waitForStop = true;

protected:
    uint32_t ThreadRun() override {
        while (waitForStop && !WaitForStop(5)) ++passes;
        return 42;
    }
};

uint32_t CallbackBody(void* user) {
    auto* count = static_cast<std::atomic<int>*>(user);
    ++*count;
    return 9;
}

// Start answers 1 only if it began a thread, and stop answers 0 if there was none to stop. The
// value 0xFFFFFFFF waits without limit. After a stop the id is 0 but the exit code can still be
// read.
TEST(ThreadBase, StartStopAndRestart) {
    Worker w;
    EXPECT_EQ(w.StopThread(0xFFFFFFFF), 0) << "idle";
    ASSERT_EQ(w.StartThread(), 1);
    EXPECT_NE(w.GetThreadId(), 0u);
    EXPECT_EQ(w.StartThread(), 0) << "already running";
    EXPECT_EQ(w.StopThread(0xFFFFFFFF), 1);
    EXPECT_EQ(w.GetExitCode(), 42u);
    EXPECT_TRUE(w.IsStopSet()) << "stays set until the next start";
    EXPECT_EQ(w.GetThreadId(), 0u);
    ASSERT_EQ(w.StartThread(), 1);
    EXPECT_FALSE(w.IsStopSet()) << "a restart begins with the event reset";
    EXPECT_EQ(w.StopThread(0xFFFFFFFF), 1);
}

// A thread whose body has returned still occupies the object until StopThread collects it, so a
// new start is refused. The refused call must not store its null argument either, since
// CallbackBody would write through it.
TEST(ThreadBase, CallbackIsKeptAndAThreadEndingByItselfStaysHeld) {
    CThreadBase t;
    std::atomic<int> calls{0};
    ASSERT_EQ(t.StartThread(&CallbackBody, &calls), 1);
    // Waits for the callback to run, but gives up after 500 short sleeps instead of hanging if it
    // never does.
    for (int i = 0; i < 500 && calls == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(t.StartThread(&CallbackBody, nullptr), 0) << "ended by itself, but still held";
    EXPECT_EQ(t.StopThread(0xFFFFFFFF), 1);
    EXPECT_EQ(calls, 1) << "the callback was not replaced";
    EXPECT_EQ(t.GetExitCode(), 9u);
    CThreadBase base;  // no callback: the base ThreadRun returns 0 at once
    ASSERT_EQ(base.StartThread(), 1);
    EXPECT_EQ(base.StopThread(0xFFFFFFFF), 1);
    EXPECT_EQ(base.GetExitCode(), 0u);
}

// Kept at namespace scope because the thread left behind goes on reading it after the object has
// let go of it.
std::atomic<bool> g_release{false};
uint32_t Stubborn(void*) {
    while (!g_release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
}

// Stubborn never looks at the stop event, so the 30 ms wait runs out. StopThread still returns 1
// and the object counts as idle; only the exit code 0xFFFFFFFF and the trace line tell that the
// thread was left running.
TEST(ThreadBase, ThreadThatDoesNotStopIsLeftNotKilled) {
    platform::DebugTraceClear();
    CThreadBase t;
    ASSERT_EQ(t.StartThread(&Stubborn, nullptr), 1);
    EXPECT_EQ(t.StopThread(30), 1);
    EXPECT_EQ(t.GetExitCode(), 0xFFFFFFFFu);
    EXPECT_FALSE(t.IsThreadRunning());
    EXPECT_TRUE(platform::DebugTraceContains(L"left running"));
    // Lets the abandoned thread finish. It comes after the checks, as an earlier release could let
    // the thread end within the wait.
    g_release = true;
    static std::atomic<int> calls{0};
    ASSERT_EQ(t.StartThread(&CallbackBody, &calls), 1) << "a fresh start is possible";
    EXPECT_EQ(t.StopThread(0xFFFFFFFF), 1);
    EXPECT_EQ(calls, 1);
}

TEST(Singletons, OneAddressFromEveryThreadAndTheServerVersion) {
    // Equal pointers merge in the set, so a size of 1 means that all six threads got the same
    // object. The mutex guards the set's inserts.
    std::set<CSvrVer*> seen;
    std::mutex m;
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] {
            std::lock_guard<std::mutex> lock(m);
            seen.insert(CSvrVer::GetInstance());
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_NE(GetLogWriter(), nullptr);

    CSvrVer* v = CSvrVer::GetInstance();
    // These are the answers before any version or mode is set, so they hold only while no earlier
    // code in the process has changed the shared instance.
    EXPECT_EQ(IsSvrVerV6(), 1);
    EXPECT_EQ(IsSvrVerV7(), 0);
    EXPECT_EQ(IsSupportSvrNormal(), 1);
    EXPECT_EQ(IsSupportSvrPeople(), 0);
    EXPECT_EQ(IsOnlySupportSvrPeople(), 0);
    // The version number is not the name: setting 2 reports V7, while setting 7 reports V6, as
    // does 0. Mode 0 supports normal only, 1001 people only, 1002 both, and an unknown mode such
    // as 5 neither.
    struct Case {
        int version, mode, v7, normal, people, onlyPeople;
    } cases[] = {{7, 0, 0, 1, 0, 0}, {2, 1002, 1, 1, 1, 0}, {2, 1001, 1, 0, 1, 1}, {0, 5, 0, 0, 0, 0}};
    for (const auto& c : cases) {
        v->SetSvrVer(c.version);
        v->SetSvrMode(c.mode);
        EXPECT_EQ(IsSvrVerV7(), c.v7) << c.version;
        EXPECT_EQ(IsSvrVerV6(), 1 - c.v7);
        EXPECT_EQ(IsSupportSvrNormal(), c.normal) << c.mode;
        EXPECT_EQ(IsSupportSvrPeople(), c.people) << c.mode;
        EXPECT_EQ(IsOnlySupportSvrPeople(), c.onlyPeople) << c.mode;
        EXPECT_EQ(IsSupportDispatch(), 1);
    }
    v->SetSvrMode(5);
    EXPECT_FALSE(v->IsSvrModeVehicle() || v->IsSvrModePolice() || v->IsSvrModeVehiAndPoli());
    // Puts the shared instance back to 0 for whatever runs later in this process.
    v->SetSvrVer(0);
    v->SetSvrMode(0);
}

}  // namespace
