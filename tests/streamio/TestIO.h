// Helpers shared by the media-library tests: an IO object with the fields
// the tests set, a message recorder, and a fixture that brings the library
// up on the scaled test clock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/Tick.h"
#include "sim/media/FakeDirServer.h"
#include "streamio/Global.h"
#include "streamio/IOBase.h"
#include "streamio/ReqSvrAddr.h"
#include "streamio/StreamioApi.h"

namespace streamio_test {

using namespace streamio;

// Test clock speed: 5000 ticks pass in 250 ms; the pool's 10 ms step is 200 ticks.
constexpr double kScale = 20.0;

class TestIO : public CIOBase {
public:
    TestIO() {
        m_dwServerClass = 2;
        m_dwReqKind = 1;
    }
    ~TestIO() override { Stop(); }
    void SetRequest(int value, bool flag1, bool flag2) {
        m_nReqValue = value;
        m_dwReqFlag1 = flag1;
        m_dwReqFlag2 = flag2;
    }
    void SetAutoReconnect(bool on) { m_bAutoReconnect = on; }
    CReqSvrAddr* Request() const { return m_pReqSvrAddr; }
    void OnMessage(int code) override {
        {
            std::lock_guard<std::mutex> lk(m);
            codes.push_back(code);
            ticks.push_back(platform::GetTickCount());
        }
        CIOBase::OnMessage(code);
    }
    // No media session in these tests: the address reply is the end of the road.
    CSessConn* CreateSession() override { return nullptr; }
    std::vector<int> Codes() {
        std::lock_guard<std::mutex> lk(m);
        return codes;
    }
    std::vector<uint32_t> Ticks() {
        std::lock_guard<std::mutex> lk(m);
        return ticks;
    }
    bool WaitCodes(size_t n, int realMs = 5000) {
        for (int i = 0; i < realMs; i += 5) {
            if (Codes().size() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    std::mutex m;
    std::vector<int> codes;
    std::vector<uint32_t> ticks;
};

template <typename Pred>
bool WaitFor(Pred p, int realMs = 5000) {
    for (int i = 0; i < realMs; i += 2) {
        if (p()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return p();
}

struct LibFixture : ::testing::Test {
    sim::FakeDirServer dir;
    void SetUp() override {
        platform::testclock::SetScale(kScale);
        platform::DebugTraceClear();
        ASSERT_TRUE(dir.Start());
        ASSERT_EQ(STREAMIO_Initialize(0, 128, 2000, 2), 0);
        STREAMIO_SetDirSvr("127.0.0.1", dir.Port());
        STREAMIO_SetSession("SESSION-OF-THE-LOGIN");
    }
    void TearDown() override {
        STREAMIO_UnInitialize();
        dir.Stop();
        GetCGlobal()->PurgeNow();
        platform::testclock::Reset();
    }
};

}  // namespace streamio_test
