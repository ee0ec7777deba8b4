// The device program end to end: fleetdevice (a separate process over
// libunitlink.so) against the in-process simulator, with its clock scaled.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "devicelink_sim.h"
#include "tests/common/ChildExit.h"
#include "tests/common/KeptLogs.h"

namespace {

TEST(KvoDeviceProgram, LogsInReportsPositionRaisesAnOverspeedAlarmAndLogsOut) {
    devsim::DeviceLinkSim sim;
    ASSERT_TRUE(sim.Start());
    char tmpl[] = "/tmp/unitlink_dev_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string port = std::to_string(sim.Port());
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(FLEETDEVICE_PATH, FLEETDEVICE_PATH, "127.0.0.1", port.c_str(), "--id", "CAR42", "--seconds", "400",
              "--scale", "100", "--gps-interval", "5", "--data", dir.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    bool alarm = sim.WaitFor([&] { return sim.Count(211) >= 1; }, 10000);
    int status = 0;
    const bool ended = fleettest::WaitChildExit(pid, 10000, &status);
    if (!ended) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GE(sim.Count(101), 1u);
    EXPECT_EQ(sim.PacketsOf(101)[0].f(2), "CAR42");
    auto reports = sim.PacketsOf(114);
    ASSERT_GE(reports.size(), 5u);
    const devsim::Packet &r = reports.back();
    EXPECT_EQ(r.f(5).substr(0, 1), "A");           // valid fix
    EXPECT_EQ(r.f(6), "114");                      // longitude degrees, east
    EXPECT_EQ(r.f(9), "22");                       // latitude degrees, north
    EXPECT_TRUE(alarm);
    EXPECT_EQ(sim.Count(110), 1u);                 // logged out at the end
    fleettest::KeepLogs(dir);
    std::string cmd = "rm -rf '" + dir + "'";
    (void)!system(cmd.c_str());
    sim.Stop();
}

}  // namespace
