// End to end against the fleetsim program: log in, download the device list
// (zipped on the wire), read a device configuration from the data server and
// upload a file to it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "hubwire/client/HubwireApi.h"
#include "FleetsimProcess.h"
#include "platform/core/Tick.h"

// One test runs three transfers in turn inside a single login session, each in the same shape:
// open a handle, register a callback, start, poll until an end code arrives, check the result and
// close. The callbacks capture nothing and get a null user pointer, so they report through the
// atomics below. Login has to succeed before the first transfer, and each handle is closed before
// HUBWIRE_UnInitialize.
extern char** environ;

namespace {

// Starts at -1 because 0 is the login result the test waits for; the end codes below start at 0,
// meaning not ended yet.
std::atomic<int> g_login{-1};
std::atomic<int> g_records{0};
std::atomic<int> g_downEnd{0};
std::atomic<int> g_cfgBytes{0};
std::atomic<int> g_cfgEnd{0};
std::atomic<int> g_upEnd{0};

template <typename F>
bool WaitUntil(F f, int realMs) {
    // Sleeps in real time, whatever the test clock's scale: 5000 allows up to 1000 rounds of 5 ms.
    for (int i = 0; i < realMs / 5 && !f(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return f();
}

TEST(HubwireDataRoad, DownloadReadAndUploadAgainstTheProgram) {
    FleetsimProcess program(50);
    ASSERT_NE(program.Port(), 0) << program.FirstLine();
    const int port = program.Port();
    platform::testclock::SetScale(100);

    HUBWIRE_Initialize(0);
    HUBWIRE_RegLoginMsg(nullptr, [](int m, void*) { g_login = m; });
    ASSERT_EQ(HUBWIRE_LoginDirSvr("127.0.0.1", port, "co", "user", "pw", 0), 0);
    ASSERT_TRUE(WaitUntil([] { return g_login.load() == 0; }, 5000));

    void* down = nullptr;
    ASSERT_EQ(HUBWIRE_DEVOpenDevDownEx(&down), 0);
    HUBWIRE_DEVRegDevDownCBEx(down, nullptr, [](int m, void*, void*) {
        // Codes 2 and 3 both end the wait, so a download ending in 2 fails at the check at once
        // instead of timing out.
        if (m == 2 || m == 3) g_downEnd = m;
        else g_records++;
    });
    ASSERT_EQ(HUBWIRE_DEVStartDevDownEx(down, 0, 0), 0);
    ASSERT_TRUE(WaitUntil([] { return g_downEnd.load() != 0; }, 10000));
    EXPECT_EQ(g_downEnd.load(), 3);
    EXPECT_EQ(g_records.load(), 1 + 50 + 50);
    HUBWIRE_DEVCloseDevDownEx(down);

    void* cfg = nullptr;
    ASSERT_EQ(HUBWIRE_DLOpenGetDevCfg(&cfg, "SIM00001"), 0);
    HUBWIRE_DLSetGetDCfgDataCB(cfg, nullptr, [](const void*, int length, int, void*) { g_cfgBytes += length; });
    HUBWIRE_DLSetGetDCfgMsgCB(cfg, nullptr, [](int m, int, void*) { g_cfgEnd = m; });
    // Success is 1 here, where the other start calls return 0.
    ASSERT_EQ(HUBWIRE_DLStartGetDevCfg(cfg), 1);
    ASSERT_TRUE(WaitUntil([] { return g_cfgEnd.load() != 0; }, 10000));
    EXPECT_EQ(g_cfgEnd.load(), 3);
    EXPECT_EQ(g_cfgBytes.load(), 6);
    HUBWIRE_DLCloseGetDevCfg(cfg);

    std::string path = std::string(::testing::TempDir()) + "/road_upload_" + std::to_string(getpid()) + ".bin";
    {
        // The inner scope closes and flushes the file before the upload opens it.
        std::ofstream f(path, std::ios::binary);
        for (int i = 0; i < 100000; ++i) f.put(char(i * 13));
    }
    void* up = nullptr;
    ASSERT_EQ(HUBWIRE_ULOpenFile2SvrMD5(&up, path.c_str(), 0), 0);
    HUBWIRE_ULSetUploadMsgCB(up, nullptr, [](int m, int, void*) {
        // Message 3 does not end an upload, so it is left out of the wait.
        if (m != 3) g_upEnd = m;
    });
    ASSERT_EQ(HUBWIRE_ULStartUpload(up), 0);
    ASSERT_TRUE(WaitUntil([] { return g_upEnd.load() != 0; }, 10000));
    EXPECT_EQ(g_upEnd.load(), 2);
    char name[256] = {};
    int server = 0;
    HUBWIRE_ULGetDestFileName(up, &server, name);
    EXPECT_STREQ(name, "stored.bin");
    HUBWIRE_ULCloseUpload(up);
    std::remove(path.c_str());

    HUBWIRE_UnInitialize();
    const int status = program.Stop();
    EXPECT_TRUE(WIFEXITED(status));
    platform::testclock::Reset();
}

}  // namespace
