// Shared fixture of the hubwire tests: a platform simulator on 127.0.0.1 with
// an ephemeral port, the scaled test clock, and recorders for callbacks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "hubwire/client/HubwireApi.h"
#include "platform/core/Tick.h"
#include "sim/platform/PlatformServer.h"

namespace hwtest {

// The tick runs this many times faster than real time in these tests.
constexpr double kScale = 100.0;

// Real milliseconds that `ticks` take under the test scale.
inline int RealMs(double ticks) { return int(ticks / kScale) + 1; }

// Collects values handed to a callback from any thread.
template <typename T>
class Recorder {
public:
    // Notifies under the lock: a waiter that has seen its count may destroy
    // the recorder as soon as it returns, while the caller is still here.
    void Add(const T& v) {
        std::lock_guard<std::mutex> l(m_mutex);
        m_items.push_back(v);
        m_cond.notify_all();
    }
    bool WaitCount(size_t n, int realMs) {
        std::unique_lock<std::mutex> l(m_mutex);
        return m_cond.wait_for(l, std::chrono::milliseconds(realMs), [&] { return m_items.size() >= n; });
    }
    std::vector<T> Items() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_items;
    }
    size_t Size() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_items.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<T> m_items;
};

inline void OnLoginMsg(int message, void* user) { static_cast<Recorder<int>*>(user)->Add(message); }

class HubwireSim : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testclock::SetScale(kScale);
        ASSERT_TRUE(sim.Start());
        HUBWIRE_Initialize(0);
        HUBWIRE_RegLoginMsg(&loginMsgs, &OnLoginMsg);
    }
    void TearDown() override {
        HUBWIRE_MCStopWork();
        HUBWIRE_UnInitialize();
        sim.Stop();
        platform::testclock::Reset();
    }
    // Logs in against the simulator and waits for message 0.
    void Login(const char* password = "Hw-pass-Q7v2x") {
        ASSERT_EQ(HUBWIRE_LoginDirSvr("127.0.0.1", sim.Port(), "co", "user", password, 0), 0);
        ASSERT_TRUE(loginMsgs.WaitCount(1, 5000));
        ASSERT_EQ(loginMsgs.Items()[0], 0);
    }

    fleetsim::PlatformServer sim;
    Recorder<int> loginMsgs;
};

// A login script that redirects to `second` (a simulator on another address).
inline fleetsim::LoginScript RedirectTo(const fleetsim::PlatformServer& second) {
    fleetsim::LoginScript s;
    s.result = 8;
    s.redirectAddress = second.Address();
    s.redirectPort = second.Port();
    return s;
}

inline uint32_t U32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline uint16_t U16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline bool AllZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// Bytes for the payloads a test expects: `size` zero bytes with each part
// copied in at its offset; a little-endian u32; the bytes of a text.
inline fleetsim::Bytes At(size_t size, std::initializer_list<std::pair<size_t, fleetsim::Bytes>> parts) {
    fleetsim::Bytes b(size, 0);
    for (const auto& [off, part] : parts) std::copy(part.begin(), part.end(), b.begin() + long(off));
    return b;
}
inline fleetsim::Bytes U32b(uint32_t v) {
    fleetsim::Bytes b(4);
    fleetsim::PutU32(b.data(), v);
    return b;
}
inline fleetsim::Bytes Text(const std::string& s) { return fleetsim::Bytes(s.begin(), s.end()); }
// n bytes that differ from their neighbours (record arguments of the tables).
inline fleetsim::Bytes Filled(size_t n, uint8_t seed) {
    fleetsim::Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + seed);
    return b;
}

}  // namespace hwtest
