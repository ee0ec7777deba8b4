// The login walk over the "LoginPort" list of hubwire.ini. The library reads
// the file beside itself, so the test copies it into a temporary folder with
// its own hubwire.ini and loads that copy.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Tick.h"
#include "sim/platform/PlatformServer.h"
#include "tests/common/KeptLogs.h"

namespace fs = std::filesystem;

namespace {
typedef int (*InitFn)(int);
typedef int (*UninitFn)();
typedef void (*MsgCb)(int, void*);
typedef int (*RegFn)(void*, MsgCb);
typedef int (*LoginFn)(const char*, int, const char*, const char*, const char*, int);

std::atomic<int> g_lastMessage{-1};
void OnMsg(int m, void*) { g_lastMessage = m; }
}  // namespace

TEST(HubwireLoginPort, EveryListedPortIsTriedAndTheWalkRestarts) {
    platform::testclock::SetScale(200);
    fleetsim::PlatformServer dir, p1, p2, p3;
    fleetsim::LoginScript silent;
    silent.mode = fleetsim::LoginScript::Mode::Silent;
    for (auto* s : {&dir, &p1, &p2, &p3}) {
        ASSERT_TRUE(s->Start());
        s->SetLogin(silent);
    }
    char tmpl[] = "/tmp/hubwire_loginport_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::path folder(tmpl);
    fs::copy_file(HUBWIRE_LIBRARY_FILE, folder / "libhubwire.so");
    {
        std::ofstream ini(folder / "hubwire.ini");
        ini << "[CONFIG]\r\nLoginPort=" << p1.Port() << ";" << p2.Port() << ";" << p3.Port() << "\r\n";
    }
    // Kept mapped in an ASan build: LeakSanitizer finds the copy's
    // module-lifetime objects only through its data.
#if defined(__SANITIZE_ADDRESS__)
    void* lib = dlopen((folder / "libhubwire.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
#else
    void* lib = dlopen((folder / "libhubwire.so").c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    ASSERT_NE(lib, nullptr) << dlerror();
    auto init = reinterpret_cast<InitFn>(dlsym(lib, "HUBWIRE_Initialize"));
    auto uninit = reinterpret_cast<UninitFn>(dlsym(lib, "HUBWIRE_UnInitialize"));
    auto reg = reinterpret_cast<RegFn>(dlsym(lib, "HUBWIRE_RegLoginMsg"));
    auto login = reinterpret_cast<LoginFn>(dlsym(lib, "HUBWIRE_LoginDirSvr"));
    ASSERT_TRUE(init && uninit && reg && login);
    init(0);
    reg(nullptr, &OnMsg);
    auto count = [](fleetsim::PlatformServer& s) { return s.Log().Count(fleetsim::Is(fleetsim::Transport::Udp, 1, 1)); };
    for (int round = 1; round <= 2; ++round) {
        g_lastMessage = -1;
        ASSERT_EQ(login("127.0.0.1", dir.Port(), "co", "u", "p", 0), 0);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (g_lastMessage < 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(g_lastMessage.load(), 1);
        // Two sends to each address but the last, which gets three; the
        // second login walks the list again from its start.
        EXPECT_EQ(count(dir), size_t(2 * round));
        EXPECT_EQ(count(p1), size_t(2 * round));
        EXPECT_EQ(count(p2), size_t(2 * round));
        EXPECT_EQ(count(p3), size_t(3 * round));
    }
    uninit();
    dlclose(lib);
    fleettest::KeepLogs(folder.string());
    fs::remove_all(folder);
    for (auto* s : {&dir, &p1, &p2, &p3}) s->Stop();
    platform::testclock::Reset();
}

// The client side of the unload test. It runs only in the child process that
// the test starts (a fresh exec of this program, never a fork of a process
// that already has threads), logs in and exits without HUBWIRE_UnInitialize.
TEST(HubwireUnloadChild, LogInAndExit) {
    const char* portText = std::getenv("HUBWIRE_UNLOAD_CHILD_PORT");
    if (!portText) GTEST_SKIP() << "runs only as the child of HubwireUnload";
    platform::testclock::SetScale(100);
    void* lib = dlopen(HUBWIRE_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    if (!lib) std::_Exit(3);
    auto init = reinterpret_cast<InitFn>(dlsym(lib, "HUBWIRE_Initialize"));
    auto reg = reinterpret_cast<RegFn>(dlsym(lib, "HUBWIRE_RegLoginMsg"));
    auto login = reinterpret_cast<LoginFn>(dlsym(lib, "HUBWIRE_LoginDirSvr"));
    init(0);
    g_lastMessage = -1;
    reg(nullptr, &OnMsg);
    if (login("127.0.0.1", std::atoi(portText), "co", "u", "p", 0) != 0) std::_Exit(4);
    for (int i = 0; i < 2500 && g_lastMessage != 0; ++i) usleep(2000);
    std::exit(g_lastMessage == 0 ? 0 : 5);  // exit, not _exit: unload steps run
}

TEST(HubwireUnload, ExitWithoutUnInitializeStillLogsOut) {
    // A process that ends while logged in, without HUBWIRE_UnInitialize: the
    // library's unload step sends the log-out. The client runs in a child
    // process that simply exits.
    platform::testclock::SetScale(100);
    fleetsim::PlatformServer sim;
    ASSERT_TRUE(sim.Start());
    const std::string port = std::to_string(sim.Port());
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls are allowed.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("HUBWIRE_UNLOAD_CHILD_PORT=" + port);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=HubwireUnloadChild.LogInAndExit";
    char* argv[] = {self, filter.data(), nullptr};
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execve(self, argv, envp.data());
        _exit(6);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(sim.Log().WaitFor(fleetsim::Is(fleetsim::Transport::Udp, 1, 3), 2, 2000));
    EXPECT_EQ(sim.Log().Count(fleetsim::Is(fleetsim::Transport::Udp, 1, 3)), 2u);
    sim.Stop();
    platform::testclock::Reset();
}
