// relaywire on its own against the simulator's subscription side.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <thread>

#include "outside/relaywire/relaywire.h"
#include "platform/core/Tick.h"
#include "sim/platform/PlatformServer.h"

namespace {
template <typename F>
bool WaitUntil(F done, int realMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class Relaywire : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testclock::SetScale(100);
        ASSERT_TRUE(sim.Start());
        RELAYWIRE_Initialize(1);
        RELAYWIRE_SetSession("S-9");
        ASSERT_EQ(RELAYWIRE_OpenSubscribe(&handle, 2), 0);
        ASSERT_NE(handle, 0);
        RELAYWIRE_SetSubsServer(handle, "127.0.0.1", sim.Port());
    }
    void TearDown() override {
        EXPECT_EQ(RELAYWIRE_UnInitialize(), 0);
        EXPECT_EQ(RELAYWIRE_UnInitialize(), 0);
        sim.Stop();
        platform::testclock::Reset();
    }
    fleetsim::PlatformServer sim;
    int handle = 0;
};

struct StopInside {
    int handle;
    std::atomic<int> calls{0};
};
int StopFromCallback(int, const void*, int, int, void* user) {
    auto* s = static_cast<StopInside*>(user);
    s->calls++;
    RELAYWIRE_StopWork(s->handle);  // must not wait for itself
    return 0;
}
}  // namespace

TEST_F(Relaywire, DeviceSetsArraysAndBounds) {
    void* array = nullptr;
    EXPECT_EQ(RELAYWIRE_CreateDevInfo(handle, &array, 0), 1);
    EXPECT_EQ(RELAYWIRE_CreateDevInfo(handle, &array, -3), 1);
    EXPECT_EQ(RELAYWIRE_CreateDevInfo(999999, &array, 1), 1);
    ASSERT_EQ(RELAYWIRE_CreateDevInfo(handle, &array, 2), 0);
    auto* entries = static_cast<RELAYWIRE_DEVINFO*>(array);
    std::memcpy(entries[0].szDevIDNO, "D1", 3);
    std::memset(entries[1].szDevIDNO, 'X', 32);  // unterminated: cut to 31 characters
    RELAYWIRE_DEVINFO foreign[1] = {};
    EXPECT_EQ(RELAYWIRE_SetSubsDevice(handle, foreign, 1), 1);  // not an array of this handle
    EXPECT_EQ(RELAYWIRE_SetSubsDevice(handle, nullptr, 3), 1);
    ASSERT_EQ(RELAYWIRE_SetSubsDevice(handle, array, 2), 0);
    EXPECT_EQ(RELAYWIRE_SetSubsDevice(handle, array, 2), 1);  // already taken over
    ASSERT_EQ(RELAYWIRE_StartWork(handle), 0);
    EXPECT_EQ(RELAYWIRE_StartWork(handle), 1);
    ASSERT_TRUE(WaitUntil([&] { return sim.SubscribeCount(2) > 0; }, 3000));
    EXPECT_EQ(sim.SubscribedDevices(2), (std::vector<std::string>{"D1", std::string(31, 'X')}));
    EXPECT_EQ(sim.SubscribedSession(2), "S-9");
    RELAYWIRE_SetSession("S-10");
    EXPECT_TRUE(WaitUntil([&] { return sim.SubscribedSession(2) == "S-10"; }, 3000));
    EXPECT_EQ(RELAYWIRE_StopWork(handle), 0);
    EXPECT_EQ(RELAYWIRE_StopWork(handle), 1);
    EXPECT_EQ(RELAYWIRE_CloseSubscribe(handle), 0);
    EXPECT_EQ(RELAYWIRE_CloseSubscribe(handle), 1);
}

TEST_F(Relaywire, StopFromInsideTheCallbackAndMalformedFrames) {
    StopInside s;
    s.handle = handle;
    RELAYWIRE_SetSubsDataCB(handle, &s, &StopFromCallback);
    ASSERT_EQ(RELAYWIRE_StartWork(handle), 0);
    ASSERT_TRUE(WaitUntil([&] { return sim.SubscriberCount(2) > 0; }, 3000));
    // Broken framing closes the link; it comes back and records flow again.
    sim.PushRaw(2, fleetsim::Bytes(100, 0x55));
    ASSERT_TRUE(WaitUntil([&] { return sim.SubscribeCount(2) >= 2; }, 3000));
    ASSERT_TRUE(WaitUntil([&] { return sim.SubscriberCount(2) > 0; }, 3000));
    sim.PushRecord(2, fleetsim::Bytes(104, 1));
    ASSERT_TRUE(WaitUntil([&] { return s.calls.load() == 1; }, 3000));
    // The worker ended after its callback asked it to; a new start works.
    sim.PushRecord(2, fleetsim::Bytes(104, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(s.calls.load(), 1);
    EXPECT_EQ(RELAYWIRE_StartWork(handle), 0);
}
