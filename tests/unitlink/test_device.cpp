// The device program end to end: fleetdevice (a separate process over
// libunitlink.so) against the in-process simulator, with its clock scaled.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/falloc.h>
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
#include "sim_net.h"
#include "tests/common/ChildExit.h"
#include "tests/common/KeptLogs.h"
#include "tests/common/ProcessProbes.h"

namespace {

using fleettest::RaisedAlarms;

std::string ReadAll(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

int64_t FileSize(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

void RemoveTree(const std::string &dir) {
    std::string cmd = "rm -rf '" + dir + "'";
    (void)!system(cmd.c_str());
}

// Starts the program argv[0] (looked up on PATH when it has no "/") with its
// stdout and stderr in the given files.
pid_t Spawn(std::vector<std::string> all, const std::string &out, const std::string &err) {
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
        std::vector<char *> argv;
        for (std::string &a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Starts fleetdevice with `args` after the address and port, its stdout and
// stderr in the given files.
pid_t StartDevice(int port, const std::vector<std::string> &args, const std::string &out, const std::string &err) {
    std::vector<std::string> all = {FLEETDEVICE_PATH, "127.0.0.1", std::to_string(port)};
    all.insert(all.end(), args.begin(), args.end());
    return Spawn(all, out, err);
}

// Waits for a child that was started; SIGKILL after `ms`. Its exit code, or
// -1 when a signal ended it.
int ExitCode(pid_t pid, int ms) {
    int status = 0;
    if (!fleettest::WaitChildExit(pid, ms, &status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ends a running device as an operator would (SIGTERM); its exit code.
int StopDevice(pid_t pid) {
    kill(pid, SIGTERM);
    return ExitCode(pid, 10000);
}

struct ProgramRun {
    int exitCode;
    std::string out, err;
};

// Runs `path` with `args` to its end (at most 20 s), in `dir` for its output files.
ProgramRun RunProgram(const std::string &path, const std::vector<std::string> &args, const std::string &dir) {
    std::vector<std::string> all = {path};
    all.insert(all.end(), args.begin(), args.end());
    const std::string out = dir + "/run_out.txt", err = dir + "/run_err.txt";
    const pid_t pid = Spawn(all, out, err);
    if (pid < 0) return {-2, "", ""};
    const int code = ExitCode(pid, 20000);
    return {code, ReadAll(out), ReadAll(err)};
}

// The server goes away for `ms` (listener stopped, links closed), then comes
// back; true once the device logged in again.  *offlineMs: from the drop to
// that login.
bool Outage(devsim::DeviceLinkSim &sim, int ms, int64_t *offlineMs) {
    const size_t logins = sim.Count(101);
    sim.StopListening();
    sim.CloseClients();
    const auto down = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (!sim.ResumeListening() || !sim.WaitFor([&] { return sim.Count(101) > logins; }, 10000)) return false;
    *offlineMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - down).count();
    return true;
}

// True once the device program says it logged in (its stdout in `out`).  The
// simulator counts the login when the request arrives; the device counts it
// when the answer does, and until then a refused connect is told as a reason
// the server cannot be reached.
bool DeviceSaysLoggedIn(const std::string &out, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (ReadAll(out).find("fleetdevice: logged in") == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string TempDir() {
    char tmpl[] = "/tmp/unitlink_dev_XXXXXX";
    return mkdtemp(tmpl);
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
    ASSERT_TRUE(DeviceSaysLoggedIn(out, 10000)) << ReadAll(err);
    int outages = 0;
    int64_t offlineMs = 0;
    for (; outages < 3; ++outages) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        int64_t ms = 0;
        ASSERT_TRUE(Outage(sim, 1500, &ms)) << "no login after an outage";
        offlineMs += ms;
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
        {dir + "/ro", false, 1, "cannot hold the data folder"},
        {dir + "/file/data", true, 0, "cannot make the folder"},
        {dir + "/ro", true, 0, "cannot hold the data folder"},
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

// ---------------------------------------------------------------- command lines

// The programs' own command lines (their options tables,
// platform/core/OptionTable.h): --help on stdout with every option of the
// table and exit 0, --version from the project's version, errors on stderr
// with exit 64 (PORT at both ends of its range, a missing value, an unknown
// option).
TEST(KvoDeviceProgram, CommandLinesOfTheDeviceAndTheSimulator) {
    const std::string dir = TempDir();
    struct Case {
        const char *program;
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> out;  // parts of stdout
        const char *err;               // part of stderr ("" when it must be empty)
    };
    const std::vector<Case> cases = {
        {FLEETDEVICE_PATH, {"--help"}, 0,
         {"usage: fleetdevice ADDRESS PORT [options]\n", "  ADDRESS ", "  PORT ", "  --id IDNO ", "(default: DEV0001)",
          "  --seconds N ", "  --data DIR ", "  --log DIR ", "  --scale N ", "  --gps-interval S ", "(default: 10)",
          "  --ptt-cycle S ", "  --listen ADDR:PORT ", "  --cache-optional ", "  --help ", "  --version ",
          "exit codes: 0 "},
         ""},
        {FLEETDEVICE_PATH, {"--version"}, 0, {"fleetdevice " FLEET_VERSION "\n"}, ""},
        {FLEETDEVICE_PATH, {}, 64, {}, "fleetdevice: missing ADDRESS (see fleetdevice --help)\n"},
        {FLEETDEVICE_PATH, {"127.0.0.1"}, 64, {}, "fleetdevice: missing PORT"},
        {FLEETDEVICE_PATH, {"127.0.0.1", "0"}, 64, {}, "fleetdevice: PORT must be a whole number 1..65535"},
        {FLEETDEVICE_PATH, {"127.0.0.1", "65536"}, 64, {}, "fleetdevice: PORT must be a whole number 1..65535"},
        {FLEETDEVICE_PATH, {"127.0.0.1", "1", "--bogus"}, 64, {}, "fleetdevice: unknown option --bogus"},
        {FLEETDEVICE_PATH, {"127.0.0.1", "1", "--scale", "0"}, 64, {}, "fleetdevice: --scale must be a whole number"},
        {FLEETDEVICE_PATH, {"127.0.0.1", "1", "--scale"}, 64, {}, "fleetdevice: --scale needs a value"},
        {FLEETDEVICE_PATH, {"127.0.0.1", "1", "--id", "--scale", "2"}, 64, {}, "fleetdevice: --id needs a value"},
        {FLEETDEVICE_PATH, {"127.0.0.1", "1", "--listen", "127.0.0.1"}, 64, {},
         "fleetdevice: --listen must be ADDRESS:PORT with a port 1..65535"},
        {DEVICELINK_SIM_PATH, {"--help"}, 0,
         {"usage: devicelink_sim [options]\n", "  --port N ", "(default: 0, a free port the first line names)",
          "  --seconds N ", "  --help ", "  --version ", "exit codes: 0 "},
         ""},
        {DEVICELINK_SIM_PATH, {"--version"}, 0, {"devicelink_sim " FLEET_VERSION "\n"}, ""},
        {DEVICELINK_SIM_PATH, {"--port", "65536"}, 64, {},
         "devicelink_sim: --port must be a whole number 0..65535 (see devicelink_sim --help)\n"},
        {DEVICELINK_SIM_PATH, {"--port"}, 64, {}, "devicelink_sim: --port needs a value"},
        {DEVICELINK_SIM_PATH, {"extra"}, 64, {}, "devicelink_sim: unexpected argument extra"},
    };
    for (const Case &c : cases) {
        std::string line = c.program;
        for (const std::string &a : c.args) line += " " + a;
        SCOPED_TRACE(line);
        const ProgramRun r = RunProgram(c.program, c.args, dir);
        EXPECT_EQ(r.exitCode, c.exitCode);
        for (const std::string &part : c.out) EXPECT_NE(r.out.find(part), std::string::npos) << part << " in\n" << r.out;
        if (c.out.empty()) {
            EXPECT_EQ(r.out, "");
        }
        if (c.args == std::vector<std::string>{"--version"}) {
            EXPECT_EQ(r.out, c.out[0]);
        }
        // Every row of the help (argument or option) has its text beside its name.
        for (size_t at = r.out.find("\n  "); at != std::string::npos; at = r.out.find("\n  ", at + 1)) {
            const std::string row = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
            if (row[2] == ' ') continue;  // a text's further line
            EXPECT_NE(row.find_first_not_of(' ', row.find("  ", 2)), std::string::npos) << row;
        }
        if (*c.err) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
    RemoveTree(dir);
}

// A run that never logs in says why as it happens (a refused connect, a name
// that does not resolve), never "link lost", and ends with 3.
TEST(KvoDeviceProgram, ARunThatNeverLogsInSaysWhyAndExitsNonZero) {
    const std::string dir = TempDir();
    devsim::RefusingPort refusing;
    ASSERT_GT(refusing.Port(), 0);
    const std::string port = std::to_string(refusing.Port());
    // A label over 63 characters is refused by the resolver without asking a name server.
    const std::string unresolved = std::string(64, 'n') + ".invalid";
    struct Case {
        std::string host, port, reason;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", port, "cannot connect to 127.0.0.1:" + port + ": Connection refused"},
        {unresolved, "6608", "cannot resolve the name " + unresolved},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        // 40 s of the device's clock: two attempts, 15 s apart and more.
        const ProgramRun r = RunProgram(FLEETDEVICE_PATH, {c.host, c.port, "--seconds", "40", "--scale", "100"}, dir);
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.err, "fleetdevice: " + c.reason + "\nfleetdevice: never logged in to " + c.host + ":" + c.port +
                             ": " + c.reason + "\n");
        EXPECT_EQ(r.out.find("link lost"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("logged in"), std::string::npos) << r.out;
    }
    RemoveTree(dir);
}

// A device process holds its data folder for its life: a second one on the
// same folder is refused at start, naming the folder and the holder, and
// sends nothing; once the holder is gone (even killed), the folder is free.
TEST(KvoDeviceProgram, ASecondDeviceOnTheSameDataFolderIsRefused) {
    devsim::DeviceLinkSim sim;
    ASSERT_TRUE(sim.Start());
    const std::string dir = TempDir();
    const std::string data = dir + "/data";
    auto device = [&](const char *id, const std::string &tag) {
        return StartDevice(sim.Port(), {"--id", id, "--scale", "100", "--gps-interval", "5", "--data", data},
                           dir + "/out_" + tag, dir + "/err_" + tag);
    };
    auto loggedIn = [&](const char *id) {
        return sim.WaitFor([&] {
            for (const devsim::Packet &p : sim.PacketsOf(101))
                if (p.f(2) == id) return true;
            return false;
        }, 10000);
    };
    const pid_t a = device("DVA", "a");
    ASSERT_GT(a, 0);
    ASSERT_TRUE(loggedIn("DVA")) << ReadAll(dir + "/err_a");
    const pid_t b = device("DVB", "b");
    ASSERT_GT(b, 0);
    EXPECT_EQ(ExitCode(b, 10000), 1);
    EXPECT_EQ(ReadAll(dir + "/err_b"), "fleetdevice: the data folder " + data +
                                           " is held by another device process (DVA, pid " + std::to_string(a) +
                                           "); each device needs a data folder of its own\n");
    usleep(300000);  // 30 s of the device's clock for anything DVB might have sent
    for (const devsim::Packet &p : sim.Packets()) EXPECT_NE(p.f(2), "DVB") << p.raw;

    kill(a, SIGKILL);  // no orderly end: the lock file stays, the hold goes with the process
    ExitCode(a, 10000);
    const pid_t c = device("DVC", "c");
    ASSERT_GT(c, 0);
    EXPECT_TRUE(DeviceSaysLoggedIn(dir + "/out_c", 10000)) << ReadAll(dir + "/err_c");
    EXPECT_EQ(StopDevice(c), 0);
    EXPECT_EQ(ReadAll(dir + "/err_c"), "");
    RemoveTree(dir);
    sim.Stop();
}

// ---------------------------------------------------------------- a full card

// The device with its data folder on a small tmpfs of its own (user and mount
// namespaces, so no root is needed): the card is mounted by a shell that then
// becomes the device, and the test reaches the card through
// /proc/<pid>/root.  Empty when the namespaces are not available here.
std::string NamespaceUnavailable() {
    const int r = system("unshare --user --map-root-user --mount true >/dev/null 2>&1");
    return r == 0 ? "" : "user and mount namespaces are not available (unshare --user --map-root-user --mount failed)";
}

pid_t StartDeviceOnCard(const std::string &card, const char *size, int port, const std::vector<std::string> &args,
                        const std::string &out, const std::string &err) {
    std::vector<std::string> all = {"unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                                    std::string("mount -t tmpfs -o size=") + size + " tmpfs \"$0\" && exec \"$@\"",
                                    card, FLEETDEVICE_PATH, "127.0.0.1", std::to_string(port)};
    all.insert(all.end(), args.begin(), args.end());
    return Spawn(all, out, err);
}

// Writes into `path` until the file system is full; the bytes written.
int64_t FillUp(const std::string &path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    const std::string block(65536, 'F');
    int64_t total = 0;
    for (;;) {
        const ssize_t n = write(fd, block.data(), block.size());
        if (n <= 0) break;
        total += n;
    }
    close(fd);
    return total;
}

int64_t Allocated(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_blocks) * 512 : -1;
}

// The card fills after the login, the server goes away for 1.5 s (150 s of the
// device's clock, 30 reports), then comes back: every report the cache took
// comes back.  A card too small for both caches is the start error, unless
// --cache-optional runs on with the one that fits.  A write that fails later
// (here the card loses the blocks of the unwritten records, then fills) stops
// the cache, is told once on stderr, and what it took still comes back.
TEST(KvoDeviceProgram, AFullCardKeepsWhatTheCacheTook) {
    if (const std::string why = NamespaceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    struct Case {
        const char *name;
        const char *size;
        bool optional;
        bool loseBlocks;     // punch out the blocks past the first records, then fill
        int startExit;       // -1: runs until stopped
        const char *err;     // the stderr text that must be there ("" for none)
    };
    const Case cases[] = {
        {"1 MB: the two caches do not fit", "1m", false, false, 1,
         "cache_alarm: no room for its 2867244 bytes (No space left on device)"},
        {"1 MB with --cache-optional: the status cache fits", "1m", true, false, -1,
         "cache_alarm: no room for its 2867244 bytes (No space left on device)"},
        {"5 MB: both caches fit", "5m", false, false, -1, ""},
        {"5 MB, a write that fails later", "5m", false, true, -1, "stopped taking records"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        devsim::DeviceLinkSim sim;
        devsim::DeviceLinkSim::Options o;
        o.clearStatusEvery = 1;  // reports sent online are cleared: the cache holds offline ones only
        sim.SetOptions(o);
        ASSERT_TRUE(sim.Start());
        const std::string dir = TempDir();
        const std::string card = dir + "/card";
        ASSERT_EQ(mkdir(card.c_str(), 0700), 0);
        std::vector<std::string> args = {"--id", "CARD1", "--scale", "100", "--gps-interval", "5",
                                         "--data", card + "/data", "--log", dir + "/log"};
        if (k.optional) args.push_back("--cache-optional");
        const std::string out = dir + "/out.txt", err = dir + "/err.txt";
        const pid_t pid = StartDeviceOnCard(card, k.size, sim.Port(), args, out, err);
        ASSERT_GT(pid, 0);
        if (k.startExit >= 0) {
            EXPECT_EQ(ExitCode(pid, 10000), k.startExit);
            const std::string text = ReadAll(err);
            EXPECT_NE(text.find("fleetdevice: the offline cache in " + card + "/data cannot be opened or its space "
                                "reserved ("),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find(k.err), std::string::npos) << text;
            EXPECT_EQ(sim.Count(101), 0u);
            RemoveTree(dir);
            continue;
        }
        ASSERT_TRUE(DeviceSaysLoggedIn(out, 10000)) << ReadAll(err);
        const std::string seen = "/proc/" + std::to_string(pid) + "/root" + card;
        const std::string status = seen + "/data/cache_status";
        ASSERT_EQ(FileSize(status), 44 + 2048 * 300) << "the card is not reachable through /proc";
        EXPECT_GE(Allocated(status), 44 + 2048 * 300) << "the status cache is sparse";
        if (k.loseBlocks) {
            // The blocks of every record past the first 20 go, as a failing card may lose them.
            const int fd = open(status.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 44 + 20 * 300, 2028 * 300), 0);
            close(fd);
        }
        EXPECT_GT(FillUp(seen + "/fill"), 0);
        EXPECT_EQ(FillUp(seen + "/more"), 0) << "the card is full";

        int64_t offlineMs = 0;
        ASSERT_TRUE(Outage(sim, 1500, &offlineMs)) << "no login after the outage";
        const std::vector<std::string> raised = RaisedAlarms(out);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the cache read back in batches
        const std::vector<devsim::Packet> packets = sim.Packets();
        EXPECT_EQ(StopDevice(pid), 0);

        size_t offlineReports = 0;
        std::set<std::string> alarms;
        for (const devsim::Packet &p : packets) {
            if (p.number() == 114 && p.f(14).substr(8, 2) == "04") ++offlineReports;
            if (p.number() >= 201 && p.number() <= 350) alarms.insert(p.f(25));
        }
        const std::string text = ReadAll(err);
        if (*k.err) {
            EXPECT_NE(text.find(k.err), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, "");
        }
        if (k.loseBlocks) {
            // "...: writing a record failed (No space left on device); the N records it holds are still sent"
            const std::string line = "fleetdevice: the offline cache in " + card + "/data stopped taking records: ";
            const size_t at = text.find(line);
            ASSERT_NE(at, std::string::npos) << text;
            EXPECT_NE(text.find("failed (No space left on device)", at), std::string::npos) << text;
            EXPECT_EQ(text.find(line, at + 1), std::string::npos) << "told once";
            const size_t held = text.find("; the ", at);
            ASSERT_NE(held, std::string::npos) << text;
            const int taken = atoi(text.c_str() + held + 6);
            EXPECT_GE(taken, 20);
            EXPECT_GE(offlineReports, size_t(taken)) << "taken records were lost";
            EXPECT_LT(offlineReports, size_t(offlineMs * 20 / 1000)) << "the stopped cache took more";
        } else {
            // One report every 5 s of the device's clock, 20 a second of the
            // outage, less what a loaded machine delays.
            EXPECT_GE(offlineReports, size_t(offlineMs * 20 / 1000 / 2)) << offlineMs << " ms offline";
            if (!k.optional) {
                for (const std::string &guid : raised) EXPECT_TRUE(alarms.count(guid)) << "alarm " << guid << " was lost";
            }
        }
        fleettest::KeepLogs(dir + "/log");
        RemoveTree(dir);
        sim.Stop();
    }
}

}  // namespace
