// A real login of the server client (libhubwire.so) against the platform
// simulator on 127.0.0.1, for the tests of what basekit decides by the login:
// the dispatch flag (HUBWIRE_IsDispatch) and the session. The work mode of the
// login reply is given to CSvrVer, as a host gives it. The object starts the
// simulator and the server client and ends both, and sets the server mode back
// to 0, when it goes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "basekit/foundation/switches/SvrVer.h"
#include "hubwire/client/HubwireApi.h"
#include "sim/platform/PlatformServer.h"

namespace fleettest {

class DispatchLogin {
public:
    static constexpr uint32_t kPeopleOnly = 1001;      // persons only
    static constexpr uint32_t kVehiclesAndPeople = 1002;

    DispatchLogin() {
        m_started = sim.Start();
        HUBWIRE_Initialize(0);
        HUBWIRE_RegLoginMsg(&m_messages, &OnLoginMessage);
    }
    ~DispatchLogin() {
        HUBWIRE_RegLoginMsg(nullptr, nullptr);
        HUBWIRE_UnInitialize();
        sim.Stop();
        CSvrVer::GetInstance()->SetSvrMode(0);
    }
    DispatchLogin(const DispatchLogin&) = delete;
    DispatchLogin& operator=(const DispatchLogin&) = delete;

    // Logs in with the reply's dispatch flag and work mode and waits for the
    // login message (0: logged in).
    void LogIn(uint32_t dispatch, uint32_t workMode = kPeopleOnly, const std::string& session = "S-1") {
        ASSERT_TRUE(m_started) << "the simulator listens";
        fleetsim::LoginScript script;
        script.session = session;
        script.workMode = workMode;
        script.dispatch = dispatch;
        sim.SetLogin(script);
        ASSERT_EQ(HUBWIRE_LoginDirSvr("127.0.0.1", sim.Port(), "co", "user", "Dl-pass-4kq", 0), 0);
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard<std::mutex> l(m_messages.first);
                if (!m_messages.second.empty()) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        {
            std::lock_guard<std::mutex> l(m_messages.first);
            ASSERT_EQ(m_messages.second, std::vector<int>{0}) << "logged in";
            m_messages.second.clear();
        }
        ASSERT_EQ(HUBWIRE_IsDispatch() != 0, dispatch != 0);
        CSvrVer::GetInstance()->SetSvrMode(HUBWIRE_GetSvrWorkMode());
    }

    fleetsim::PlatformServer sim;

private:
    static void OnLoginMessage(int message, void* user) {
        auto* box = static_cast<std::pair<std::mutex, std::vector<int>>*>(user);
        std::lock_guard<std::mutex> l(box->first);
        box->second.push_back(message);
    }

    bool m_started = false;
    std::pair<std::mutex, std::vector<int>> m_messages;
};

}  // namespace fleettest
