// End-to-end throughput of the host: 10,000 simulated vehicles each reporting
// once a second, through the server client's running-state subscription, the
// registry and the model, to one printed line of status, alarm and extra texts
// per record (written to /dev/null).
//
// Figures (counters):
//   records_per_s        records that reached a printed line, per real second
//   delivered            received / sent by the simulator (1 = the host kept up)
//   host_cpu_us_per_rec  CPU time of the process, less the simulator's feed
//                        thread, per record
//   baseline_cpu_us_per_rec  a plain subscriber of the same simulator that reads
//                        each record off its socket and prints its raw fields
//   cpu_ratio            host_cpu_us_per_rec / baseline_cpu_us_per_rec
//   excess_us_per_rec    host_cpu_us_per_rec - baseline_cpu_us_per_rec
// BM_HostMargin: the CPU of one more record (see there).
// BM_LineFilter: the output filter's check of one printed line (see there).
// Run with the period 1000 ms (the figure asked for) and 100 ms (ten times the
// load). The run lasts FLEET_HOST_BENCH_SECONDS (default 10) of real time per side.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "host/HostApp.h"
#include "host/ShownText.h"
#include "sim/fleet/SimFleet.h"
#include "sim/platform/PlatformServer.h"
#include "sim/platform/SimWire.h"

namespace {

constexpr int kVehicles = 10000;

double Seconds() {
    const char* env = std::getenv("FLEET_HOST_BENCH_SECONDS");
    double s = env ? std::atof(env) : 10.0;
    return s > 0 ? s : 10.0;
}

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The plain side: one TCP subscriber of running states, reading whole messages
// and printing the record's device number and position. Returns its CPU seconds
// per record.
double BaselineCpuPerRecord(double seconds, uint32_t periodMs, uint64_t* records) {
    fleetsim::PlatformServer server;
    if (!server.Start()) return 0;
    server.Log().SetEnabled(false);
    fleetsim::FleetOptions fo;
    fo.vehicles = kVehicles;
    fo.periodMs = periodMs;
    fleetsim::SimFleet fleet(server, fo);
    fleet.Install();
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> count{0};
    double cpu = 0;
    std::thread reader([&] {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(server.Port());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return;
        timeval tv{0, 200000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        fleetsim::Bytes sub(8 + size_t(kVehicles) * 36, 0);
        fleetsim::PutU32(&sub[0], 2);
        fleetsim::PutU32(&sub[4], kVehicles);
        for (int i = 0; i < kVehicles; ++i)
            fleetsim::PutText(&sub[8 + size_t(i) * 36], 32, fleet.Vehicles()[size_t(i)].devIdno);
        fleetsim::Bytes msg = fleetsim::MakeMessage(9, 1, 1, 0, "BENCH", sub);
        fleetsim::WriteAll(fd, msg.data(), msg.size());
        std::FILE* out = std::fopen("/dev/null", "w");
        const double start = ThreadCpuSeconds();
        std::vector<uint8_t> buf(1 << 16);
        size_t have = 0;
        while (!stop) {
            ssize_t n = recv(fd, buf.data() + have, buf.size() - have, 0);
            if (n <= 0) continue;
            have += size_t(n);
            size_t at = 0;
            while (have - at >= 48) {
                uint32_t total = fleetsim::GetU32(&buf[at + 8]);
                if (total < 48 || have - at < total) break;
                if (total == 48 + 8 + 104) {
                    const uint8_t* r = &buf[at + 48 + 8];  // after the record's sequence
                    std::fprintf(out, "live %s %d %d %u\n", fleetsim::GetText(r, 32).c_str(),
                                 int(fleetsim::GetU32(r + 32 + 40)), int(fleetsim::GetU32(r + 32 + 44)),
                                 fleetsim::GetU32(r + 32 + 16));
                    count++;
                }
                at += total;
            }
            std::memmove(buf.data(), buf.data() + at, have - at);
            have -= at;
        }
        cpu = ThreadCpuSeconds() - start;
        std::fclose(out);
        close(fd);
    });
    while (server.SubscriberCount(2) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    fleet.Start();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    fleet.Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop = true;
    reader.join();
    *records = count;
    return count ? cpu / double(count) : 0;
}

struct HostRun {
    bool ok = false;
    std::string error;
    uint64_t records = 0, simRecords = 0;
    double cpuSeconds = 0, wallSeconds = 0;
};

// One run of the host against its simulator; CPU time less the feed thread's.
HostRun RunHost(double seconds, uint32_t periodMs) {
    HostRun run;
    char dir[] = "/tmp/bench_host.XXXXXX";
    if (!mkdtemp(dir)) {
        run.error = "no temp folder";
        return run;
    }
    setenv("XDG_DATA_HOME", dir, 1);
    fleethost::Options o;
    o.vehicles = kVehicles;
    o.periodMs = periodMs;
    o.durationSeconds = seconds;
    o.dataDir = dir;
    o.password = "bench";
    std::FILE* out = std::fopen("/dev/null", "w");
    fleethost::Summary s;
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = fleethost::Run(o, out, &s);
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.cpuSeconds = ProcessCpuSeconds() - cpu0 - s.simCpuSeconds;
    std::fclose(out);
    std::string cmd = std::string("rm -rf '") + dir + "'";
    (void)!std::system(cmd.c_str());
    run.records = uint64_t(s.records);
    run.simRecords = uint64_t(s.simRecords);
    run.ok = rc == 0 && s.records > 0;
    if (!run.ok) run.error = "host run failed: " + s.error;
    return run;
}

// state.range(0): the report period of each vehicle in ms (1000: every second;
// 100: ten times the load, to see where the host stops keeping up).
// excess_us_per_rec: host_cpu_us_per_rec less baseline_cpu_us_per_rec.
void BM_HostEndToEnd(benchmark::State& state) {
    const double seconds = Seconds();
    const uint32_t periodMs = uint32_t(state.range(0));
    for (auto _ : state) {
        uint64_t baselineRecords = 0;
        const double baseline = BaselineCpuPerRecord(seconds, periodMs, &baselineRecords);
        const HostRun run = RunHost(seconds, periodMs);
        if (!run.ok) {
            state.SkipWithError(run.error.c_str());
            return;
        }
        const double perRecord = run.cpuSeconds / double(run.records);
        // Records per second over the feed's own time (start-up and shut-down
        // are outside it).
        state.counters["records_per_s"] = double(run.records) / seconds;
        state.counters["delivered"] = run.simRecords ? double(run.records) / double(run.simRecords) : 0;
        state.counters["host_cpu_us_per_rec"] = perRecord * 1e6;
        state.counters["baseline_cpu_us_per_rec"] = baseline * 1e6;
        state.counters["cpu_ratio"] = baseline > 0 ? perRecord / baseline : 0;
        state.counters["excess_us_per_rec"] = (perRecord - baseline) * 1e6;
        state.counters["wall_s"] = run.wallSeconds;
        state.counters["baseline_records"] = double(baselineRecords);
    }
}
BENCHMARK(BM_HostEndToEnd)->Arg(1000)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The cost of one more record: the host and the plain subscriber each run at one
// report a second and at ten a second; margin = extra CPU / extra records.
//   host_margin_us      the host's CPU per extra record
//   baseline_margin_us  the plain subscriber's
//   margin_excess_us    host_margin_us less baseline_margin_us
//   margin_ratio        host_margin_us / baseline_margin_us
void BM_HostMargin(benchmark::State& state) {
    const double seconds = Seconds();
    for (auto _ : state) {
        uint64_t slowBase = 0, fastBase = 0;
        const double slowBasePer = BaselineCpuPerRecord(seconds, 1000, &slowBase);
        const double fastBasePer = BaselineCpuPerRecord(seconds, 100, &fastBase);
        const HostRun slow = RunHost(seconds, 1000);
        const HostRun fast = RunHost(seconds, 100);
        if (!slow.ok || !fast.ok) {
            state.SkipWithError((slow.ok ? fast : slow).error.c_str());
            return;
        }
        const double extra = double(fast.records) - double(slow.records);
        const double extraBase = double(fastBase) - double(slowBase);
        if (extra <= 0 || extraBase <= 0) {
            state.SkipWithError("no extra records at the higher load");
            return;
        }
        const double host = (fast.cpuSeconds - slow.cpuSeconds) / extra * 1e6;
        const double base =
            (fastBasePer * double(fastBase) - slowBasePer * double(slowBase)) / extraBase * 1e6;
        state.counters["host_margin_us"] = host;
        state.counters["baseline_margin_us"] = base;
        state.counters["margin_excess_us"] = host - base;
        state.counters["margin_ratio"] = base > 0 ? host / base : 0;
        state.counters["delivered_fast"] = fast.simRecords ? double(fast.records) / double(fast.simRecords) : 0;
    }
}
BENCHMARK(BM_HostMargin)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The output filter's check of a printed live line (its texts from outside,
// a Chinese plate among them) against copying the line, which building it
// costs at least:
//   filter_ns_per_line  ShownAsIs over the line
//   copy_ns_per_line    the line copied into a buffer of its size
//   filter_ratio        filter_ns_per_line / copy_ns_per_line
void BM_LineFilter(benchmark::State& state) {
    const std::string line =
        "live \xe7\xb2\xa4" "B12345   SIM00001  2026-01-01 08:00:02 22.507400, 113.918581 35.90 km/h(East) | "
        "status: ACC on, SD card(Normal), Signal good | alarm: - | extra: Satellites:9";
    constexpr int kLines = 100000;
    std::string copy;
    copy.reserve(line.size());
    for (auto _ : state) {
        int clean = 0;
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kLines; ++i) {
            benchmark::DoNotOptimize(line.data());
            clean += fleethost::ShownAsIs(line);
        }
        auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < kLines; ++i) {
            benchmark::DoNotOptimize(line.data());
            copy.assign(line);
            benchmark::DoNotOptimize(copy.data());
        }
        auto t2 = std::chrono::steady_clock::now();
        if (clean != kLines) state.SkipWithError("the line was not taken as clean");
        const double filter = std::chrono::duration<double, std::nano>(t1 - t0).count() / kLines;
        const double copied = std::chrono::duration<double, std::nano>(t2 - t1).count() / kLines;
        state.counters["filter_ns_per_line"] = filter;
        state.counters["copy_ns_per_line"] = copied;
        state.counters["filter_ratio"] = copied > 0 ? filter / copied : 0;
    }
}
BENCHMARK(BM_LineFilter)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
