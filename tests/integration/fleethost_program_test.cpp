// The programs as a user runs them: fleethost with its built-in simulator (the
// README's first command, shortened), and fleethost against the simfleet
// program over 127.0.0.1, with the right and a wrong password, an unreachable
// port and a bad command line. Exit codes and messages are checked.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/CommandLine.h"
#include "hubwire/client/HubwireApi.h"
#include "sim/fleet/SimFleet.h"
#include "sim/platform/PlatformServer.h"
#include "tests/common/ClosedPort.h"
#include "tests/common/KeptLogs.h"
#include "tests/common/Today.h"

extern char** environ;

namespace {

using fleettest::Today;

struct Child {
    pid_t pid = -1;
    int out = -1;  // the child's stdout and stderr
};

Child Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    for (const auto& e : extraEnv) env.push_back(e);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int fds[2];
    Child c;
    if (pipe2(fds, O_CLOEXEC) != 0) return c;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    if (posix_spawn(&c.pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    c.out = fds[0];
    return c;
}

// Reads the child's output until it closes it or `until` appears (when given),
// for at most realMs.
std::string Read(const Child& c, int realMs, const std::string& until = {}) {
    std::string text;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{c.out, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[4096];
        ssize_t n = read(c.out, buf, sizeof(buf));
        if (n <= 0) break;
        text.append(buf, size_t(n));
        if (!until.empty() && text.find(until) != std::string::npos) break;
    }
    return text;
}

// The child's stdout and stderr, apart.
struct Streams {
    int code = -1;
    std::string out, err;
};

std::string ReadFileText(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

Streams RunApart(const std::vector<std::string>& args, const std::string& dir) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string out = dir + "/stdout", err = dir + "/stderr";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Streams s;
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        s.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&fa);
    s.out = ReadFileText(out);
    s.err = ReadFileText(err);
    return s;
}

int Wait(Child& c) {
    int status = 0;
    waitpid(c.pid, &status, 0);
    close(c.out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Outcome {
    int code;
    std::string output;
};

class Programs : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/fleethost_prog.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override {
        fleettest::KeepLogs(m_dir);
        std::string cmd = "rm -rf '" + m_dir + "'";
        (void)!std::system(cmd.c_str());
    }
    // fileSizeLimit: the child's RLIMIT_FSIZE in bytes (0: as this process has it).
    Outcome Host(std::vector<std::string> args, std::vector<std::string> env = {}, rlim_t fileSizeLimit = 0) {
        args.insert(args.begin(), FLEETHOST_PROGRAM);
        env.push_back("XDG_DATA_HOME=" + m_dir);
        // The child takes the limit over at its start; this process has it back at once.
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        if (fileSizeLimit) {
            rlimit lowered = before;
            lowered.rlim_cur = fileSizeLimit;
            EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
        }
        Child c = Spawn(args, env);
        if (fileSizeLimit) setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_GT(c.pid, 0);
        std::string out = Read(c, 60000);
        return {Wait(c), out};
    }
    std::string m_dir;
};

TEST_F(Programs, SimulateRunsAndSummarises) {
    Outcome r = Host({"--simulate", "--duration", "2"});
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("built-in simulator on 127.0.0.1:"), std::string::npos);
    EXPECT_NE(r.output.find("live FV-00050   SIM00049"), std::string::npos);
    EXPECT_NE(r.output.find("vehicles:   50 in the registry (6 groups), 50 reported, 50 with texts"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("lost:       0 records, 0 alarms"), std::string::npos);
    EXPECT_NE(r.output.find("marks:      10 points, 2 lines"), std::string::npos) << "the user's marks downloaded";
    EXPECT_NE(r.output.find("errors:     0"), std::string::npos);

    Outcome quiet = Host({"--quiet", "--duration", "1", "--vehicles", "7"});
    EXPECT_EQ(quiet.code, 0) << quiet.output;
    EXPECT_EQ(quiet.output.find("live "), std::string::npos);
    EXPECT_NE(quiet.output.find("vehicles:   7 in the registry"), std::string::npos) << quiet.output;
}

// Past a file-size limit the download's write fails and says so: the signal
// the limit raises does not end the program without a word.
TEST_F(Programs, DownloadPastAFileSizeLimitSaysTheWriteFailed) {
    const std::string day = Today("%Y%m%d");
    const std::string to = m_dir + "/cut.264";
    Outcome r = Host({"--simulate", "--vehicles", "2", "--download",
                      std::string("FV-00002:/mnt/sd/rec/") + day + "/CH1_081000_00001.264", "--to", to},
                     {}, 100000);
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find("fleethost: writing " + to + ".part failed (disk full?)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("the same command resumes from there"), std::string::npos) << r.output;
}

// Live video of one simulated vehicle through the media library's exports:
// the summary counts what came and what the decoder made of it.
TEST_F(Programs, LiveVideoOfOneVehicle) {
    Outcome r = Host({"--simulate", "--quiet", "--vehicles", "3", "--duration", "3", "--live", "FV-00002:1"});
    EXPECT_EQ(r.code, 0) << r.output;
    const size_t at = r.output.find("live:       SIM00001 channel 1: message 0, ");
    ASSERT_NE(at, std::string::npos) << r.output;
    unsigned long long frames = 0, keys = 0, decoded = 0, errors = 0;
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(r.output.c_str() + at,
                          "live:       SIM00001 channel 1: message 0, %llu frames (%llu key frames), %llu pictures "
                          "decoded, %llu decode errors, first picture %dx%d",
                          &frames, &keys, &decoded, &errors, &w, &h),
              6)
        << r.output;
    EXPECT_GE(frames, 25u);  // the clip runs at 25 pictures a second
    EXPECT_GE(keys, 1u);
    EXPECT_LE(keys, frames / 20 + 1);  // a key frame every 25 pictures
    EXPECT_EQ(decoded, frames);
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(w, 352);
    EXPECT_EQ(h, 288);
    EXPECT_NE(r.output.find("errors:     0"), std::string::npos);

    Outcome unknown = Host({"--simulate", "--vehicles", "3", "--duration", "1", "--live", "FV-09999:0"});
    EXPECT_NE(unknown.output.find("the simulator has no vehicle FV-09999"), std::string::npos) << unknown.output;
    EXPECT_NE(unknown.output.find("errors:     1"), std::string::npos);
    EXPECT_EQ(Host({"--live", "FV-00001:16"}).code, 64);
    EXPECT_EQ(Host({"--live", "FV-00001"}).code, 64);
}

// The program plays back one recording of a simulated vehicle and saves it:
// the file holds the recording head and every frame the summary counts.
TEST_F(Programs, PlaybackSavedToAFile) {
    const std::string day = Today("%Y-%m-%d");
    const std::string path = m_dir + "/playback.rec";
    Outcome r = Host({"--simulate", "--quiet", "--vehicles", "3", "--playback", std::string("FV-00002:1:") + day,
                      "--save", path});
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("channel 1: 5990 video frames (300 key), 598.9 s, 599 GPS points"), std::string::npos)
        << r.output;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string file;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) file.append(buf, n);
    std::fclose(f);
    size_t at = 284, frames = 0;
    while (at + 16 <= file.size()) {
        uint32_t length;
        std::memcpy(&length, &file[at + 4], 4);
        at += 16 + length;
        ++frames;
    }
    EXPECT_EQ(at, file.size());
    EXPECT_EQ(frames, 5990u + 599u);
    EXPECT_EQ(Host({"--playback", "FV-00002:1"}).code, 64);
    EXPECT_EQ(Host({"--save", path}).code, 64);
}

// --help goes to stdout with exit 0 and explains every option; --version
// prints the project's version; a bad command line is told on stderr with 64.
TEST_F(Programs, HelpExplainsEveryOptionAndVersionIsTheProjects) {
    // fleethost's help is made from its table: every option with its value and
    // text, and its default where it has one.
    const Streams help = RunApart({FLEETHOST_PROGRAM, "--help"}, m_dir);
    ASSERT_EQ(help.code, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out, fleethost::HelpText());
    for (const fleethost::OptionRule& r : fleethost::OptionTable()) {
        const std::string head = std::string("\n  ") + r.name + (r.value ? std::string(" ") + r.value : "") + " ";
        const size_t at = help.out.find(head);
        ASSERT_NE(at, std::string::npos) << r.name;
        ASSERT_FALSE(r.help.empty()) << r.name;
        const std::string firstWord = r.help.substr(0, r.help.find(' '));
        EXPECT_EQ(help.out.find(firstWord, at + head.size()), help.out.find_first_not_of(' ', at + head.size()))
            << r.name << ": its text beside it";
        if (!r.byDefault.empty()) {
            // The row's text with its lines joined.
            std::string text;
            for (char ch : help.out.substr(at + 1, help.out.find("\n  --", at + 1) - at - 1))
                if (ch != '\n' && !(ch == ' ' && !text.empty() && text.back() == ' ')) text += ch;
            EXPECT_NE(text.find("(default: " + r.byDefault + ")"), std::string::npos) << text;
        }
    }
    // The options fleethost's documentation names are all in the table, and
    // --help and --version, which every program has, in the help.
    std::set<std::string> names;
    for (const fleethost::OptionRule& r : fleethost::OptionTable()) names.insert(r.name);
    for (const char* name : {"--simulate", "--server", "--port", "--company", "--user", "--password", "--duration",
                             "--quiet", "--vehicles", "--hostile", "--data-dir", "--live", "--gui", "--screenshot",
                             "--search", "--download", "--to", "--date", "--overwrite", "--talk", "--from",
                             "--snapshot", "--playback", "--save"})
        EXPECT_EQ(names.count(name), 1u) << name;
    for (const char* name : {"\n  --version ", "\n  --help "}) EXPECT_NE(help.out.find(name), std::string::npos) << name;

    struct Program {
        const char* path;
        const char* name;
        std::vector<const char*> options;  // what the program takes
    } programs[] = {
        {FLEETHOST_PROGRAM, "fleethost", {"--simulate", "--server", "--download", "--overwrite"}},
        {SIMFLEET_PROGRAM, "simfleet",
         {"--address", "--port", "--vehicles", "--period-ms", "--seconds", "--company", "--user", "--hostile",
          "--backlog-records", "--backlog-seconds", "--version", "--help"}},
        {FLEETSIM_PROGRAM, "fleetsim", {"--address", "--port", "--vehicles", "--seconds", "--version", "--help"}},
    };
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        Streams r = RunApart({p.path, "--help"}, m_dir);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind(std::string("usage: ") + p.name + " [options]\n", 0), 0u) << r.out;
        for (const char* option : p.options) EXPECT_NE(r.out.find(std::string("\n  ") + option + " "), std::string::npos) << option;
        // Every option line carries its text on the same line.
        size_t lines = 0;
        for (size_t at = r.out.find("\n  --"); at != std::string::npos; at = r.out.find("\n  --", at + 1)) {
            const std::string line = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
            EXPECT_NE(line.find("  ", 4), std::string::npos) << line;
            EXPECT_GT(line.size(), line.find_last_of(' ') + 1) << line;
            ++lines;
        }
        EXPECT_GE(lines, p.options.size());
        EXPECT_EQ(RunApart({p.path, "-h"}, m_dir).out, r.out);

        r = RunApart({p.path, "--version"}, m_dir);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, std::string(p.name) + " " + FLEET_VERSION + "\n");
        EXPECT_EQ(r.err, "");

        // Errors: stderr only, exit 64.
        for (const std::vector<std::string>& bad :
             {std::vector<std::string>{p.path, "--no-such-option"}, {p.path, "--port"}, {p.path, "--port", "65536"},
              {p.path, "--port", "--help"}}) {
            r = RunApart(bad, m_dir);
            EXPECT_EQ(r.code, 64) << bad[1];
            EXPECT_EQ(r.out, "") << bad[1];
            EXPECT_EQ(r.err.rfind(std::string(p.name) + ": ", 0), 0u) << r.err;
        }
    }
}

// A fleet on this process's platform server that logins with "signal-pass" reach.
struct InProcessFleet {
    fleetsim::PlatformServer server;
    std::unique_ptr<fleetsim::SimFleet> fleet;
    bool Start(int vehicles) {
        if (!server.Start()) return false;
        char digest[64] = {};
        HUBWIRE_Md5Encrypt("signal-pass", digest, sizeof(digest));
        fleetsim::FleetOptions fo;
        fo.vehicles = vehicles;
        fo.passwordDigest = digest;
        fleet = std::make_unique<fleetsim::SimFleet>(server, fo);
        fleet->Install();
        fleet->Start();
        return true;
    }
    std::string Address() { return "127.0.0.1:" + std::to_string(server.Port()); }
    void Stop() {
        if (fleet) fleet->Stop();
        fleet.reset();
        server.Stop();
    }
};

// The first SIGINT or SIGTERM ends the run as its end would: the log-out
// reaches the server, the summary is printed, and the exit code tells the
// signal. A second one ends the program at once: it is sent while the built-in
// simulator's records still settle (1.5 s after the first), so that the run
// has not ended by itself.
TEST_F(Programs, StopSignalsEndTheRunInItsOrder) {
    struct Case {
        const char* name;
        int signal;
        int signals;  // the second 200 ms after the first
        int code;
        bool summary;
    } cases[] = {
        {"SIGINT", SIGINT, 1, 130, true},
        {"SIGTERM", SIGTERM, 1, 143, true},
        {"a second SIGINT", SIGINT, 2, 130, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InProcessFleet sim;
        ASSERT_TRUE(sim.Start(5));
        const bool builtIn = c.signals > 1;
        Child host = Spawn(builtIn ? std::vector<std::string>{FLEETHOST_PROGRAM, "--simulate", "--duration", "600"}
                                   : std::vector<std::string>{FLEETHOST_PROGRAM, "--server", sim.Address(),
                                                              "--duration", "600"},
                           {"FLEETHOST_PASSWORD=signal-pass", "XDG_DATA_HOME=" + m_dir});
        ASSERT_GT(host.pid, 0);
        std::string out = Read(host, 20000, "\nlive ");
        ASSERT_NE(out.find("\nlive "), std::string::npos) << out;
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const auto sent = std::chrono::steady_clock::now();
        for (int i = 0; i < c.signals; ++i) {
            if (i) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            kill(host.pid, c.signal);
        }
        out += Read(host, 30000);
        EXPECT_EQ(Wait(host), c.code) << out;
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(10));
        EXPECT_EQ(out.find("summary:") != std::string::npos, c.summary) << out;
        if (!builtIn) {
            EXPECT_NE(out.find("errors:     0"), std::string::npos) << out;
            EXPECT_NE(out.find(std::string("fleethost: stopped by ") + c.name), std::string::npos) << out;
            EXPECT_TRUE(sim.server.Log().WaitFor(fleetsim::Is(fleetsim::Transport::Udp, 1, 3), 1, 5000))
                << "the log-out";
        }
        sim.Stop();
    }
}

// A run that ends while the server is gone says since when the link is down
// and exits with 3 (the scaled clock shortens the two minutes of silence after
// which the session counts as lost).
TEST_F(Programs, ALinkDownAtTheEndIsToldAndExitsWithThree) {
    InProcessFleet sim;
    ASSERT_TRUE(sim.Start(5));
    const std::string where = sim.Address();
    Child host = Spawn({FLEETHOST_PROGRAM, "--server", where, "--duration", "300"},
                       {"FLEET_TICK_SCALE=20", "FLEETHOST_PASSWORD=signal-pass", "XDG_DATA_HOME=" + m_dir});
    ASSERT_GT(host.pid, 0);
    std::string out = Read(host, 20000, "\nlive ");
    ASSERT_NE(out.find("\nlive "), std::string::npos) << out;
    sim.Stop();
    out += Read(host, 60000);
    EXPECT_EQ(Wait(host), 3) << out;
    EXPECT_NE(out.find("fleethost: connection to the server lost; logging in again"), std::string::npos) << out;
    EXPECT_NE(out.find("\n  link:       down at the end, since "), std::string::npos) << out;
    EXPECT_NE(out.find("errors:     0"), std::string::npos) << out;
    EXPECT_NE(out.find("fleethost: the link to " + where + " was down at the end of the run, since "),
              std::string::npos)
        << out;
}

TEST_F(Programs, AgainstTheSimfleetProgram) {
    Child sim = Spawn({SIMFLEET_PROGRAM, "--vehicles", "12", "--seconds", "60"}, {"SIMFLEET_PASSWORD=open-sesame"});
    ASSERT_GT(sim.pid, 0);
    const std::string banner = Read(sim, 10000, " vehicles\n");
    const size_t at = banner.find("simfleet listening on 127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << banner;
    const std::string port = std::to_string(std::atoi(banner.c_str() + at + 32));
    const std::string server = "127.0.0.1:" + port;

    Outcome ok = Host({"--server", server, "--quiet", "--duration", "2"}, {"FLEETHOST_PASSWORD=open-sesame"});
    EXPECT_EQ(ok.code, 0) << ok.output;
    EXPECT_NE(ok.output.find("vehicles:   12 in the registry (3 groups), 12 reported, 12 with texts"),
              std::string::npos)
        << ok.output;
    EXPECT_NE(ok.output.find("lists:      downloaded, 3 users"), std::string::npos);

    Outcome wrong = Host({"--server", server, "--password", "not-it", "--duration", "2"});
    EXPECT_EQ(wrong.code, 2);
    EXPECT_NE(wrong.output.find("fleethost: cannot log in to " + server + ": login refused: wrong password"),
              std::string::npos)
        << wrong.output;
    EXPECT_EQ(wrong.output.find("not-it"), std::string::npos);

    Outcome user = Host({"--server", server, "--user", "nobody", "--duration", "2"}, {"FLEETHOST_PASSWORD=open-sesame"});
    EXPECT_EQ(user.code, 2);
    EXPECT_NE(user.output.find("login refused: unknown user"), std::string::npos) << user.output;

    kill(sim.pid, SIGTERM);
    const std::string rest = Read(sim, 10000);
    EXPECT_EQ(Wait(sim), 0);
    EXPECT_NE(rest.find("simfleet: 1 logins accepted, 2 refused"), std::string::npos) << rest;
}

TEST_F(Programs, UnreachableServerAndBadCommandLines) {
    // Nothing listens on the port of a UDP socket that was bound and closed. The
    // scaled clock shortens the client's three 5 s waits.
    const int port = fleettest::ClosedLoopbackPort();
    ASSERT_NE(port, 0);
    const std::string server = "127.0.0.1:" + std::to_string(port);
    Outcome r = Host({"--server", server, "--duration", "2"}, {"FLEET_TICK_SCALE=20", "FLEETHOST_PASSWORD=x"});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.output.find("fleethost: cannot log in to " + server + ": no answer from the server"), std::string::npos)
        << r.output;
    // A name that does not resolve ends the login at once and says so (a label
    // longer than 63 characters: the resolver refuses it without asking a name server).
    const std::string unresolved = std::string(64, 'n') + ".invalid";
    const auto begin = std::chrono::steady_clock::now();
    r = Host({"--server", unresolved, "--duration", "2"}, {"FLEETHOST_PASSWORD=x"});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.output.find("fleethost: cannot log in to " + unresolved + ":6605: cannot resolve " + unresolved),
              std::string::npos)
        << r.output;
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5)) << "not after the reply waits";

    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--duration"}, "--duration needs a value"},
        {{"--duration", "soon"}, "--duration must be a whole number"},
        {{"--vehicles", "0"}, "--vehicles must be a whole number 1..100000"},
        {{"--vehicles", "+5"}, "--vehicles must be a whole number 1..100000"},
        {{"--server", "127.0.0.1:99999"}, "bad port"},
        {{"--server", "127.0.0.1", "--simulate"}, "exclude each other"},
        {{"--server", "127.0.0.1", "--hostile"}, "--hostile needs the built-in simulator"},
        // The next option is no value.
        {{"--server", "--data-dir", "X"}, "--server needs a value"},
        {{"--user", "--quiet"}, "--user needs a value"},
        // IPv6 literals are refused as such, not read as host ':' and port 1.
        {{"--server", "::1"}, "--server ::1: IPv6 addresses are not supported"},
        {{"--server", "[::1]:6605"}, "IPv6 addresses are not supported"},
    };
    for (const Case& c : cases) {
        Outcome bad = Host(c.args);
        EXPECT_EQ(bad.code, 64) << c.message;
        EXPECT_NE(bad.output.find(c.message), std::string::npos) << bad.output;
    }
}

// Whether a log file beside the program holds `words`.
// (folder: the program's folder, when not the built one's)
bool Logged(const std::string& words, const std::string& folder = {}) {
    const std::filesystem::path logs =
        (folder.empty() ? std::filesystem::path(FLEETHOST_PROGRAM).parent_path() : std::filesystem::path(folder)) / "Log";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(logs, ec)) {
        FILE* f = std::fopen(e.path().c_str(), "rb");
        if (!f) continue;
        char line[4096];
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f)) found = std::strstr(line, words.c_str()) != nullptr;
        std::fclose(f);
        if (found) return true;
    }
    return false;
}

// Local databases that are damaged or cannot be opened: the run goes on, the
// host names the file and the reason, a damaged file is kept aside and a new one
// made (not an error), and a database it cannot use counts as an error.
TEST_F(Programs, LocalDatabaseFailuresAreToldAndTheRunGoesOn) {
    const std::string data = m_dir + "/data";
    const std::vector<std::string> run = {"--simulate", "--quiet", "--duration", "1", "--vehicles", "3"};
    auto withData = [&](const std::string& folder) {
        std::vector<std::string> a = run;
        a.insert(a.end(), {"--data-dir", folder});
        return a;
    };
    Outcome first = Host(withData(data));
    ASSERT_EQ(first.code, 0) << first.output;
    EXPECT_EQ(first.output.find("local database"), std::string::npos) << first.output;
    std::string userDb;
    for (const auto& e : std::filesystem::directory_iterator(data))
        if (std::filesystem::exists(e.path() / "user.db")) userDb = (e.path() / "user.db").string();
    ASSERT_FALSE(userDb.empty());
    const std::string addressDb = data + "/qlvAddress.db";
    ASSERT_TRUE(std::filesystem::exists(addressDb));

    auto replace = [](const std::string& path, const std::string& bytes) {
        std::filesystem::remove_all(path);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::string dataDir;
        int code;
        std::vector<std::string> lines;
    } cases[] = {
        {"random user.db", [&] { replace(userDb, std::string(8192, 'x')); }, data, 0,
         {"fleethost: local database " + userDb + ": file is not a database; kept as " + userDb + ".damaged-",
          ", a new one was made\n", "errors:     0"}},
        {"damaged qlvAddress.db", [&] { replace(addressDb, std::string(4096, '\x7f')); }, data, 0,
         {"fleethost: local database " + addressDb + ": file is not a database; kept as " + addressDb + ".damaged-"}},
        {"a folder for user.db", [&] { std::filesystem::remove(userDb); std::filesystem::create_directory(userDb); },
         data, 1,
         {"fleethost: local database " + userDb + ": cannot open the file: Is a directory; remembered texts",
          "errors:     1"}},
        {"--data-dir naming a file", [&] { replace(m_dir + "/file", "x"); }, m_dir + "/file", 1,
         {": cannot open the file: Not a directory; remembered texts", ": cannot open the file: Not a directory; the "
                                                                        "address cache is not used",
          "errors:     2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        Outcome r = Host(withData(c.dataDir));
        EXPECT_EQ(r.code, c.code) << r.output;
        EXPECT_NE(r.output.find("vehicles:   3 in the registry"), std::string::npos) << r.output;
        for (const std::string& line : c.lines) EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
        // basekit's log beside the program has the same words. The folder is shared
        // with every other test program (and cleaned when it grows), so it is read
        // right after the run that wrote the line.
        if (c.code == 1 && c.dataDir == data) {
            EXPECT_TRUE(Logged("local database " + userDb + ": cannot open the file: Is a directory"));
        }
        std::filesystem::remove_all(userDb);
    }
}

// The rows of the address cache's table in a data folder (-1: no such file or table).
int AddressRows(const std::string& data) {
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2((data + "/qlvAddress.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM TableAddressMap_0_0;", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            rows = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close_v2(db);
    return rows;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Writes into a local database that fail after its open, as a full disk or a
// size limit brings them: the first is told once, with the file and SQLite's
// reason, it counts as an error, the run goes on, and the address cache keeps
// what fits. The size limit runs everywhere; a first run that fills a folder
// whose file system then turns read-only or full runs in a user and mount
// namespace of its own (unshare), where there is one.
TEST_F(Programs, LocalDatabaseWritesThatFailAreToldAndTheCacheKeepsWhatFits) {
    const std::vector<std::string> run = {"--simulate", "--quiet", "--duration", "4", "--vehicles", "400"};
    const std::string data = m_dir + "/limited";
    std::vector<std::string> args = run;
    args.insert(args.end(), {"--data-dir", data});
    Outcome limited = Host(args, {}, 40 * 1024);
    const std::string told = "fleethost: local database " + data + "/qlvAddress.db: a write failed: ";
    EXPECT_EQ(limited.code, 1) << limited.output;
    EXPECT_EQ(Count(limited.output, told), 1u) << limited.output;
    EXPECT_NE(limited.output.find(told + "disk I/O error (File too large)"), std::string::npos) << limited.output;
    EXPECT_NE(limited.output.find("; new addresses are not cached\n"), std::string::npos) << limited.output;
    EXPECT_NE(limited.output.find("vehicles:   400 in the registry"), std::string::npos) << "the run went on";
    EXPECT_NE(limited.output.find("errors:     1"), std::string::npos) << limited.output;
    const int kept = AddressRows(data);
    EXPECT_GT(kept, 0) << "what fits is kept";
    EXPECT_LT(kept, 400);
    EXPECT_TRUE(Logged("local database " + data + "/qlvAddress.db: a write failed: disk I/O error (File too large)"));

    if (std::system("unshare --user --map-root-user --mount true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no user and mount namespace here: the read-only and full file systems are not tried";
    struct Case {
        const char* name;
        std::string turn;  // what happens to the folder between the two runs
        std::string reason;
    } cases[] = {
        {"read-only", "mount -o remount,ro \"$D\"", "attempt to write a readonly database"},
        {"full", "dd if=/dev/zero of=\"$D/filler\" bs=4k 2>/dev/null", "database or disk is full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = m_dir + "/" + c.name;
        std::filesystem::create_directories(folder);
        const std::string host = std::string("\"") + FLEETHOST_PROGRAM + "\" --simulate --quiet --duration 4 --data-dir \"$D\"";
        // (The first run has more than the geocoder's batch of 100 addresses, so
        // they are written while it runs.)
        const std::string rows = "sqlite3 \"$D/qlvAddress.db\" 'SELECT count(*) FROM TableAddressMap_0_0;' 2>/dev/null";
        const std::string script = "D='" + folder + "'; mount -t tmpfs -o size=4m tmpfs \"$D\" || exit 90; " + host +
                                   " --vehicles 200 >/dev/null 2>&1 || exit 91; " + rows + " | sed 's/^/first: /'; " +
                                   c.turn + "; " + host + " --vehicles 400; echo \"exit $?\"; " + rows +
                                   " | sed 's/^/then: /'";
        Child child = Spawn({"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "-c", script},
                            {"XDG_DATA_HOME=" + m_dir});
        ASSERT_GT(child.pid, 0);
        const std::string out = Read(child, 90000);
        EXPECT_EQ(Wait(child), 0) << out;
        const std::string to = "fleethost: local database " + folder + "/qlvAddress.db: a write failed: ";
        EXPECT_EQ(Count(out, to), 1u) << out;
        EXPECT_NE(out.find(to + c.reason), std::string::npos) << out;
        EXPECT_NE(out.find("errors:     1\nexit 1\n"), std::string::npos) << out;
        auto lineAfter = [&out](const std::string& label) {
            const size_t at = out.find(label);
            return at == std::string::npos ? std::string() : out.substr(at + label.size(), out.find('\n', at) - at - label.size());
        };
        if (!lineAfter("first: ").empty()) {  // (where the sqlite3 program is there)
            EXPECT_NE(lineAfter("first: "), "0") << out;
            EXPECT_EQ(lineAfter("then: "), lineAfter("first: ")) << "the first run's addresses are kept\n" << out;
        }
    }
}

// Language files that give no texts: the host's own missing, the standard alarm
// plug-in's of random bytes. The texts keep their fallbacks, each file is told
// once with what falls back, and the summary counts the alarms without a name.
TEST_F(Programs, LanguageFilesWithoutTextsAreTold) {
    // An application folder of its own: the program, its plug-ins, no lang/.
    const std::filesystem::path bin = std::filesystem::path(FLEETHOST_PROGRAM).parent_path();
    const std::string app = m_dir + "/app";
    std::filesystem::create_directories(app);
    std::filesystem::copy_file(FLEETHOST_PROGRAM, app + "/fleethost");
    std::filesystem::copy(bin / "plugins", app + "/plugins", std::filesystem::copy_options::recursive);
    const std::string english = app + "/plugins/alertbase/language/english";
    std::string random;
    for (int i = 0; i < 30000; ++i) random.push_back(static_cast<char>((i * 2654435761u) >> 13));
    FILE* f = std::fopen(english.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(random.data(), 1, random.size(), f);
    std::fclose(f);
    std::vector<std::string> args = {app + "/fleethost", "--simulate", "--duration", "3", "--vehicles", "30",
                                     "--data-dir", m_dir + "/data"};
    Child c = Spawn(args, {"XDG_DATA_HOME=" + m_dir});
    ASSERT_GT(c.pid, 0);
    const std::string out = Read(c, 60000);
    EXPECT_EQ(Wait(c), 0) << out;
    const std::string own = "fleethost: language file " + app + "/lang/english is missing; status, alarm and unit "
                            "texts are shown without its texts\n";
    const std::string plugin = "fleethost: alertbase: language file " + english +
                               " holds no texts in section STRING; alarm names and details are shown without its "
                               "texts (some names are empty)\n";
    EXPECT_EQ(Count(out, own), 1u) << out;
    EXPECT_EQ(Count(out, plugin), 1u) << out;
    EXPECT_NE(out.find("km/h() | status: () |"), std::string::npos) << "the texts keep their fallbacks\n" << out;
    EXPECT_NE(out.find(" without a name\n"), std::string::npos) << out;
    EXPECT_TRUE(Logged("notice: alertbase: language file " + english + " holds no texts", app));
    EXPECT_TRUE(Logged("notice: language file " + app + "/lang/english is missing", app));
}

}  // namespace
