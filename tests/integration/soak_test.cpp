// The soak (ctest label "soak"): the host against the simulator in hostile mode
// with 1,000 vehicles, and the device program against the device-side
// simulator with outages, each for FLEET_SOAK_SECONDS real seconds (default
// 30; a longer run: FLEET_SOAK_SECONDS=1800 build/bin/soak_tests). Both run
// under the scaled clock, so a few real minutes hold hours of the rules'
// time. At the end: no crash, memory bounded (RSS sampled through the run),
// nothing lost that the simulator counted as delivered, every thread stopped.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devicelink_sim.h"
#include "host/HostApp.h"
#include "platform/core/Tick.h"
#include "tests/common/ChildExit.h"
#include "tests/common/KeptLogs.h"
#include "tests/common/ProcessProbes.h"

namespace {

using fleettest::OpenDescriptors;
using fleettest::RaisedAlarms;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer's quarantine and shadow memory grow through the run by design.
constexpr bool kMeasuresMemory = false;
#else
constexpr bool kMeasuresMemory = true;
#endif

double SoakSeconds() {
    const char* text = std::getenv("FLEET_SOAK_SECONDS");
    const double s = text ? std::atof(text) : 0;
    return s > 0 ? s : 30;
}

// Resident set size (kB) and thread count of a process, from /proc.
struct Usage {
    long rssKb = 0;
    int threads = 0;
};

Usage ReadUsage(pid_t pid) {
    Usage u;
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (f >> key) {
        if (key == "VmRSS:") f >> u.rssKb;
        else if (key == "Threads:") f >> u.threads;
        f.ignore(1 << 20, '\n');
    }
    return u;
}

int ThreadCount() { return ReadUsage(getpid()).threads; }

// Samples a process every 200 ms on a thread of its own until stopped.
class UsageSampler {
public:
    explicit UsageSampler(pid_t pid) : m_pid(pid), m_thread([this] { Run(); }) {}
    ~UsageSampler() { Stop(); }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    std::vector<Usage> Samples() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_samples;
    }

private:
    void Run() {
        while (!m_stop) {
            Usage u = ReadUsage(m_pid);
            if (u.rssKb > 0) {
                std::lock_guard<std::mutex> l(m_mutex);
                m_samples.push_back(u);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    pid_t m_pid;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<Usage> m_samples;
    std::thread m_thread;
};

// The largest RSS and thread count of the first and of the last third of the
// samples: what the run settled at, and where it ended.
struct Growth {
    long earlyRss = 0, lateRss = 0;
    int earlyThreads = 0, lateThreads = 0;
};

Growth GrowthOf(const std::vector<Usage>& s) {
    Growth g;
    const size_t third = s.size() / 3;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i < third) {
            g.earlyRss = std::max(g.earlyRss, s[i].rssKb);
            g.earlyThreads = std::max(g.earlyThreads, s[i].threads);
        } else if (i >= s.size() - third) {
            g.lateRss = std::max(g.lateRss, s[i].rssKb);
            g.lateThreads = std::max(g.lateThreads, s[i].threads);
        }
    }
    return g;
}

void ExpectBoundedGrowth(const std::vector<Usage>& samples, const char* who) {
    ASSERT_GE(samples.size(), 9u) << who << ": too few samples";
    const Growth g = GrowthOf(samples);
    std::printf("soak %s: RSS %ld kB early, %ld kB late; threads %d early, %d late (%zu samples)\n", who, g.earlyRss,
                g.lateRss, g.earlyThreads, g.lateThreads, samples.size());
    // Threads come and go with links and workers, but do not pile up.
    EXPECT_LE(g.lateThreads, g.earlyThreads + 4) << who;
    if (kMeasuresMemory) {
        // Memory settles once the lists and caches are filled: what the last
        // third holds is at most a quarter (and 32 MB) above the first third.
        EXPECT_LE(g.lateRss, g.earlyRss + g.earlyRss / 4 + 32 * 1024)
            << who << ": RSS grew from " << g.earlyRss << " kB to " << g.lateRss << " kB";
    }
}

// Threads that end just after their stop returns are given a moment to leave.
int ThreadCountSettled(int expected) {
    for (int i = 0; i < 300 && ThreadCount() > expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ThreadCount();
}

std::string MakeTempDir(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

void RemoveTree(const std::string& dir) {
    fleettest::KeepLogs(dir);
    std::string cmd = "rm -rf '" + dir + "'";
    if (dir.rfind("/tmp/", 0) == 0) (void)!std::system(cmd.c_str());
}

// The host: 1,000 vehicles in hostile mode (cut and oversized messages,
// spoofed and stale records, dropped links, bad keep-alives, silent spells
// that end the session). The feed runs at 500 records a second of platform
// time, 20 times faster in real time.
TEST(Soak, HostAgainstTheHostileSimulator) {
    // A sanitizer's runtime starts its own thread with the first one.
    std::thread([] {}).join();
    const std::string dir = MakeTempDir("fleet_soak_host.");
    ASSERT_FALSE(dir.empty());
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    std::FILE* out = std::fopen("/dev/null", "w");
    ASSERT_NE(out, nullptr);

    const double scale = 20;
    fleethost::Options o;
    o.dataDir = dir;
    o.password = "road-secret";
    o.quiet = true;
    o.vehicles = 1000;
    o.periodMs = 2000;
    o.hostile = true;
    o.durationSeconds = SoakSeconds() * scale;
    o.settleMs = 25000;
    o.onLive = [scale] { platform::testclock::SetScale(scale); };

    // The joined helper can stay listed for a moment after the join: wait until
    // only the main thread (and a sanitizer's own) is left.
    const int threadsBefore = ThreadCountSettled(1);
    fleethost::Summary s;
    int code;
    std::vector<Usage> samples;
    {
        UsageSampler sampler(getpid());
        code = fleethost::Run(o, out, &s);
        sampler.Stop();
        samples = sampler.Samples();
    }
    platform::testclock::Reset();
    std::fclose(out);

    ASSERT_EQ(code, 0) << s.error;
    std::printf("soak host: %llu records for %llu sent (%llu lost, %d gaps), %llu of %llu alarms, %llu hostile actions, "
                "%d logins, %llu unknown, %llu stale\n",
                (unsigned long long)s.records, (unsigned long long)s.simRecords, (unsigned long long)s.lostRecords, s.gaps,
                (unsigned long long)s.alarms, (unsigned long long)s.simAlarms, (unsigned long long)s.hostileActions,
                s.logins, (unsigned long long)s.unknownDevice, (unsigned long long)s.stale);
    EXPECT_EQ(s.loginMessage, 0);
    EXPECT_EQ(s.errors, 0);
    EXPECT_EQ(s.vehiclesInRegistry, 1000);
    EXPECT_EQ(s.vehiclesReported, 1000);
    EXPECT_GT(s.hostileActions, 5u);
    // The silent spells (the first from step 95) end the session; the host
    // logs in again each time.
    if (o.durationSeconds * 1000 / o.periodMs > 95 + 70) {
        EXPECT_GE(s.disconnects, 1);
        EXPECT_GE(s.logins, 2);
    }
    // Spoofed and stale records are kept out of the model.
    EXPECT_GE(s.unknownDevice, 1u);
    EXPECT_GE(s.stale, 1u);
    // Everything the simulator counted as delivered arrived (lost counts
    // what the simulator pushed, its own records and the hostile ones, less
    // what the host received): the subscriptions resume after a dropped or
    // silent link with what the link lost. Records beyond the fleet's own are
    // the spoofed ones and those older than the device's newest (hostile
    // mode's, and replayed ones that came after newer records), which are
    // counted and kept out of the model.
    EXPECT_GT(s.records, 0u);
    EXPECT_EQ(s.lostRecords, 0u);
    EXPECT_EQ(s.lostAlarms, 0u);
    EXPECT_EQ(s.gaps, 0);
    EXPECT_LE(s.records - s.unknownDevice - s.stale, s.simRecords);
    EXPECT_EQ(s.alarms, s.simAlarms);
    // Every alarm type of the fleet ran through, each named by the plug-ins.
    EXPECT_GE(s.alarmsByName.size(), 7u);
    for (const auto& [name, count] : s.alarmsByName) EXPECT_EQ(name.rfind("alarm ", 0), std::string::npos) << name;
    ExpectBoundedGrowth(samples, "host");
    EXPECT_EQ(ThreadCountSettled(threadsBefore), threadsBefore);
    RemoveTree(dir);
}

// The device program (a process over libunitlink.so) against the device-side
// simulator: every few seconds the platform drops the link and stops
// listening for a while (two and a half minutes of the device's clock, which
// runs 100 times faster), then takes connections again. Every alarm the
// device raised reaches the platform, it logs in again after every outage,
// and it stops cleanly at the end.
TEST(Soak, DeviceProgramThroughOutages) {
    devsim::DeviceLinkSim sim;
    ASSERT_TRUE(sim.Start());
    const std::string dir = MakeTempDir("unitlink_soak_");
    ASSERT_FALSE(dir.empty());
    const std::string outFile = dir + "/fleetdevice.out";
    const std::string port = std::to_string(sim.Port());
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!std::freopen(outFile.c_str(), "w", stdout)) _exit(126);
        execl(FLEETDEVICE_PATH, FLEETDEVICE_PATH, "127.0.0.1", port.c_str(), "--id", "SOAK1", "--scale", "100",
              "--gps-interval", "5", "--data", dir.c_str(), "--log", (dir + "/log").c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Count(101) >= 1; }, 10000)) << "no first login";

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(SoakSeconds() * 1000));
    int outages = 0;
    size_t loginsBefore = 0;
    std::vector<int> descriptors;  // this process's, after each outage
    std::vector<std::string> raised;
    {
        UsageSampler sampler(pid);
        while (std::chrono::steady_clock::now() + std::chrono::seconds(4) < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            const size_t reports = sim.Count(114);
            loginsBefore = sim.Count(101);
            sim.StopListening();
            sim.CloseClients();
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            ASSERT_TRUE(sim.ResumeListening());
            ++outages;
            ASSERT_TRUE(sim.WaitFor([&] { return sim.Count(101) > loginsBefore; }, 10000))
                << "no login after outage " << outages;
            ASSERT_TRUE(sim.WaitFor([&] { return sim.Count(114) > reports; }, 10000))
                << "no report after outage " << outages;
            descriptors.push_back(OpenDescriptors());
        }
        // The alarms raised so far have time to go out (200 s of the
        // device's clock) before the platform's packets are taken.
        raised = RaisedAlarms(outFile);
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        sampler.Stop();
        ExpectBoundedGrowth(sampler.Samples(), "fleetdevice");
    }
    const std::vector<devsim::Packet> packets = sim.Packets();

    kill(pid, SIGTERM);
    int status = 0;
    const bool ended = fleettest::WaitChildExit(pid, 10000, &status);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << "fleetdevice did not stop within 10 s of SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GE(outages, 3);
    // The simulator closes and forgets the links it dropped: one device, one
    // link, whatever the number of outages.
    ASSERT_FALSE(descriptors.empty());
    EXPECT_LE(descriptors.back(), descriptors.front() + 1)
        << descriptors.front() << " descriptors after the first outage, " << descriptors.back() << " after the last";
    EXPECT_TRUE(sim.WaitFor([&] { return sim.Count(110) >= 1; }, 3000));
    EXPECT_EQ(sim.Count(110), 1u) << "logged out once, at the end";

    // Every alarm the device raised reached the platform; those raised while
    // the link was down went out after it came back.
    std::set<std::string> received;
    for (const devsim::Packet& p : packets)
        if (p.number() >= 201 && p.number() <= 350) received.insert(p.f(25));
    std::printf("soak device: %d outages, %zu logins, %zu reports, %zu alarms raised, %zu received\n", outages,
                sim.Count(101), sim.Count(114), raised.size(), received.size());
    ASSERT_GE(raised.size(), 4u);
    for (const std::string& guid : raised) EXPECT_TRUE(received.count(guid)) << "alarm " << guid << " was lost";
    sim.Stop();
    RemoveTree(dir);
}

}  // namespace
