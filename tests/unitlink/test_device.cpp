// The device program end to end: fleetdevice (a separate process over
// libunitlink.so) against the in-process simulator, with its clock scaled.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devicelink_sim.h"
#include "tests/common/ChildExit.h"
#include "tests/common/KeptLogs.h"
#include "tests/common/ProcessProbes.h"

namespace {

using fleettest::RaisedAlarms;

std::string ReadAll(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void RemoveTree(const std::string &dir) {
    std::string cmd = "rm -rf '" + dir + "'";
    (void)!system(cmd.c_str());
}

// Starts fleetdevice with `args` after the address and port, its stdout and
// stderr in the given files.
pid_t StartDevice(int port, const std::vector<std::string> &args, const std::string &out, const std::string &err) {
    std::vector<std::string> all = {FLEETDEVICE_PATH, "127.0.0.1", std::to_string(port)};
    all.insert(all.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
        std::vector<char *> argv;
        for (std::string &a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(FLEETDEVICE_PATH, argv.data());
        _exit(127);
    }
    return pid;
}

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

// Data and log folders that do not exist yet: the program makes them, the
// kit keeps what is made while the link is down in its cache there, and every
// alarm and every offline report reaches the platform after the outages.
TEST(KvoDeviceProgram, MissingDataFolderIsMadeAndNothingIsLostThroughOutages) {
    devsim::DeviceLinkSim sim;
    ASSERT_TRUE(sim.Start());
    char tmpl[] = "/tmp/unitlink_dev_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string data = dir + "/new/data", logs = dir + "/new2/log";
    const std::string out = dir + "/out.txt", err = dir + "/err.txt";
    pid_t pid = StartDevice(sim.Port(), {"--id", "CAR43", "--scale", "100", "--gps-interval", "5", "--data", data,
                                         "--log", logs},
                            out, err);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Count(101) >= 1; }, 10000)) << ReadAll(err);
    int outages = 0;
    int64_t offlineMs = 0;
    for (; outages < 3; ++outages) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const size_t logins = sim.Count(101);
        sim.StopListening();
        sim.CloseClients();
        const auto down = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_TRUE(sim.ResumeListening());
        ASSERT_TRUE(sim.WaitFor([&] { return sim.Count(101) > logins; }, 10000)) << "no login after an outage";
        offlineMs += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - down)
                         .count();
    }
    const std::vector<std::string> raised = RaisedAlarms(out);
    // Cached reports and alarms go out in batches after a login (200 s of the
    // device's clock is plenty).
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const std::vector<devsim::Packet> packets = sim.Packets();
    kill(pid, SIGTERM);
    int status = 0;
    if (!fleettest::WaitChildExit(pid, 10000, &status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(err);
    EXPECT_EQ(ReadAll(err), "");
    EXPECT_TRUE(ReadAll(data + "/cache_status").size() > 44u);
    EXPECT_TRUE(ReadAll(data + "/cache_alarm").size() > 44u);

    std::set<std::string> received;
    size_t offlineReports = 0;
    for (const devsim::Packet &p : packets) {
        if (p.number() >= 201 && p.number() <= 350) received.insert(p.f(25));
        if (p.number() == 114 && p.f(14).substr(8, 2) == "04") ++offlineReports;
    }
    ASSERT_GE(raised.size(), 2u);
    for (const std::string &guid : raised) EXPECT_TRUE(received.count(guid)) << "alarm " << guid << " was lost";
    // One report every 5 s of the device's clock, which runs 100 times
    // faster: 20 a second of the outages, less what a loaded machine delays.
    EXPECT_GE(offlineReports, size_t(offlineMs * 20 / 1000 / 2)) << offlineMs << " ms offline";
    fleettest::KeepLogs(logs);
    RemoveTree(dir);
    sim.Stop();
}

// A data folder that cannot be made or whose cache cannot be opened is an
// error at start, unless --cache-optional lets the program run on without it.
TEST(KvoDeviceProgram, UnusableDataFolderIsAnErrorAtStart) {
    devsim::DeviceLinkSim sim;
    ASSERT_TRUE(sim.Start());
    char tmpl[] = "/tmp/unitlink_dev_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    { std::ofstream(dir + "/file") << "x"; }
    mkdir((dir + "/ro").c_str(), 0500);
    const bool root = geteuid() == 0;  // root writes into a read-only folder
    struct Case {
        std::string data;
        bool optional;
        int exitCode;
        const char *message;
    };
    const std::vector<Case> cases = {
        {dir + "/file/data", false, 1, "cannot make the folder"},
        {dir + "/file", false, 1, "cannot make the folder"},
        {dir + "/ro", false, 1, "offline cache in"},
        {dir + "/file/data", true, 0, "cannot make the folder"},
        {dir + "/ro", true, 0, "offline cache in"},
    };
    for (const Case &c : cases) {
        if (root && c.data == dir + "/ro") continue;
        SCOPED_TRACE(c.data + (c.optional ? " --cache-optional" : ""));
        std::vector<std::string> args = {"--scale", "100", "--seconds", "20", "--data", c.data};
        if (c.optional) args.push_back("--cache-optional");
        pid_t pid = StartDevice(sim.Port(), args, dir + "/out.txt", dir + "/err.txt");
        ASSERT_GT(pid, 0);
        int status = 0;
        if (!fleettest::WaitChildExit(pid, 10000, &status)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
        const std::string text = ReadAll(dir + "/err.txt");
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_NE(text.find(c.data), std::string::npos) << text;
    }
    chmod((dir + "/ro").c_str(), 0700);
    RemoveTree(dir);
    sim.Stop();
}

}  // namespace
