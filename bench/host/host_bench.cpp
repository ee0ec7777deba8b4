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

// state.range(0): the report period of each vehicle in ms (1000: every second;
// 100: ten times the load, to see where the host stops keeping up).
void BM_HostEndToEnd(benchmark::State& state) {
    const double seconds = Seconds();
    const uint32_t periodMs = uint32_t(state.range(0));
    for (auto _ : state) {
        uint64_t baselineRecords = 0;
        const double baseline = BaselineCpuPerRecord(seconds, periodMs, &baselineRecords);

        char dir[] = "/tmp/bench_host.XXXXXX";
        if (!mkdtemp(dir)) {
            state.SkipWithError("no temp folder");
            return;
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
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = ProcessCpuSeconds() - cpu0 - s.simCpuSeconds;
        std::fclose(out);
        std::string cmd = std::string("rm -rf '") + dir + "'";
        (void)!std::system(cmd.c_str());
        if (rc != 0 || s.records == 0) {
            state.SkipWithError(("host run failed: " + s.error).c_str());
            return;
        }
        // Records per second over the feed's own time (start-up and shut-down
        // are outside it).
        state.counters["records_per_s"] = double(s.records) / seconds;
        state.counters["delivered"] = s.simRecords ? double(s.records) / double(s.simRecords) : 0;
        state.counters["host_cpu_us_per_rec"] = cpu / double(s.records) * 1e6;
        state.counters["baseline_cpu_us_per_rec"] = baseline * 1e6;
        state.counters["cpu_ratio"] = baseline > 0 ? (cpu / double(s.records)) / baseline : 0;
        state.counters["wall_s"] = wall;
        state.counters["baseline_records"] = double(baselineRecords);
    }
}
BENCHMARK(BM_HostEndToEnd)->Arg(1000)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
