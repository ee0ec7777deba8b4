// Files and the local service:
//   - download of a 64 MB recording through a direct session of the local
//     service (request, reply, 0x6102 blocks read by a plain client) against
//     reading the same file from disk in the same run ("ratio" = kit / disk,
//     as MB/s);
//   - how many direct sessions the service holds at once (alarm and
//     download kinds that stay open, each until refused);
//   - the process CPU over 30 s while 32 live sessions are open and idle,
//     against the kit idle without sessions (the servers in a child process).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "devicelink_sim.h"
#include "local_client.h"
#include "media_sim.h"
#include "sim_net.h"
#include "unitlink.h"

namespace {

using Clock = std::chrono::steady_clock;

class Device : public CKVONetWork {
public:
    bool DownRecFile(const char *) override { return true; }
    bool StartAVEnc(int, int, int, KVO_AV_CALLBACK, void *, void **h) override {
        *h = nullptr;
        return true;
    }
    bool StopAVEnc(int, int, int, void *) override { return true; }
};

struct Kit {
    std::string dir;
    int port = 0;
    Device dev;
    explicit Kit(bool listen, int linkPort = 0) {
        char tmpl[] = "/tmp/bench_files_XXXXXX";
        dir = mkdtemp(tmpl);
        KVONET_Initialize();
        KVONET_SetDeviceInfo(16, 0, "bench", 1, 0, 0, "");
        KVONET_SetNetAdapter(&dev);
        KVONET_SetFileRoot(dir.c_str());
        port = devsim::FreeLoopbackPort();
        KVONET_SetListenAddress(listen ? "127.0.0.1" : "", "");
        KVONET_StartWork("ID1", "127.0.0.1", linkPort, listen, port, linkPort != 0, false, 0);
    }
    ~Kit() {
        KVONET_StopWork();
        KVONET_SetFileRoot("");
        KVONET_SetListenAddress("", "");
        KVONET_InInitialize();
        std::string cmd = "rm -rf '" + dir + "'";
        (void)!system(cmd.c_str());
    }
};

// Reads a direct download to its closing block; returns the data bytes.
uint64_t ReadDownload(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) return 0;
    std::string req = devsim::LocalRequest(702, {"1", "0", "0", "", "", "", "rec.bin"});
    send(fd, req.data(), req.size(), 0);
    std::vector<char> buf(1 << 20);
    size_t have = 0, pos = 0;
    bool reply = false;
    uint64_t data = 0;
    for (;;) {
        if (pos > 0 && pos == have) pos = have = 0;
        if (pos > buf.size() / 2) {
            memmove(buf.data(), buf.data() + pos, have - pos);
            have -= pos;
            pos = 0;
        }
        ssize_t n = recv(fd, buf.data() + have, buf.size() - have, 0);
        if (n <= 0) break;
        have += size_t(n);
        if (!reply) {
            if (have < 8) continue;
            int len = atoi(std::string(buf.data() + 4, 4).c_str());
            if (have < size_t(len) + 9) continue;
            pos = size_t(len) + 9;
            reply = true;
        }
        bool end = false;
        while (have - pos >= 8) {
            uint32_t len;
            memcpy(&len, buf.data() + pos + 4, 4);
            if (have - pos < 8 + size_t(len)) break;
            uint32_t blen = 0;
            if (len >= 8) memcpy(&blen, buf.data() + pos + 12, 4);
            if (len == 8 && blen == 0) end = true;
            data += blen;
            pos += 8 + len;
        }
        if (end) break;
    }
    close(fd);
    return data;
}

void BM_DownloadVsDisk(benchmark::State &state) {
    Kit kit(true);
    const size_t size = 64u << 20;
    {
        std::ofstream f(kit.dir + "/rec.bin", std::ios::binary);
        std::mt19937 r(1);
        std::string block(1 << 20, '\0');
        for (char &c : block) c = char(r());
        for (size_t i = 0; i < size / block.size(); ++i) f << block;
    }
    double kitS = 0, diskS = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        uint64_t got = ReadDownload(kit.port);
        auto t1 = Clock::now();
        FILE *f = fopen((kit.dir + "/rec.bin").c_str(), "rb");
        std::vector<char> b(204800);
        uint64_t disk = 0;
        size_t n;
        while ((n = fread(b.data(), 1, b.size(), f)) > 0) disk += n;
        fclose(f);
        auto t2 = Clock::now();
        if (got != size || disk != size) state.SkipWithError("short read");
        kitS += std::chrono::duration<double>(t1 - t0).count();
        diskS += std::chrono::duration<double>(t2 - t1).count();
    }
    double mb = double(size) / (1 << 20) * double(state.iterations());
    state.counters["kit_MBps"] = mb / kitS;
    state.counters["disk_MBps"] = mb / diskS;
    state.counters["ratio"] = diskS / kitS;
}
BENCHMARK(BM_DownloadVsDisk)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectSessionsHeld(benchmark::State &state) {
    for (auto _ : state) {
        Kit kit(true);
        std::vector<std::unique_ptr<devsim::LocalTcpClient>> held;
        int accepted = 0;
        // Kinds that stay open: alarm sessions, and downloads of a 4 MB file
        // whose client does not read (the session waits on its socket).
        struct Kind {
            int command;
            std::vector<std::string> args;
        } kinds[] = {{530, {}}, {702, {"1", "0", "0", "", "", "", "big.bin"}}};
        { std::ofstream(kit.dir + "/big.bin") << std::string(4 << 20, 'x'); }
        for (const Kind &k : kinds) {
            for (int i = 0; i < 40; ++i) {
                auto c = std::make_unique<devsim::LocalTcpClient>();
                if (!c->Connect(kit.port)) break;
                c->Send(devsim::LocalRequest(k.command, k.args, i + 1));
                devsim::Packet r;
                if (!c->ReadReply(r, 2000)) break;
                if (r.raw.find(",1,1,,0#") == std::string::npos) break;
                ++accepted;
                held.push_back(std::move(c));
            }
        }
        state.counters["held"] = accepted;
    }
}
BENCHMARK(BM_DirectSessionsHeld)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

double CpuSeconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The process CPU over a window, in per cent of one core.
double CpuPercentOver(double seconds) {
    const double c0 = CpuSeconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return (CpuSeconds() - c0) / std::chrono::duration<double>(Clock::now() - t0).count() * 100;
}

// The servers of the idle measurement, in a child process so that the process
// CPU measured is the kit's alone (the simulators' readers poll). The child
// reports its two ports, then on 'S' asks for 32 live sessions (16 channels, both
// streams) and answers how many are open; on 'Q' it stops.
struct SimChild {
    pid_t pid = -1;
    int toChild = -1, fromChild = -1;
    int linkPort = 0, mediaPort = 0;
    SimChild() {
        int down[2], up[2];
        if (pipe(down) != 0) return;
        if (pipe(up) != 0) {
            close(down[0]);
            close(down[1]);
            return;
        }
        pid = fork();
        if (pid == 0) {
            close(down[1]);
            close(up[0]);
            RunChild(down[0], up[1]);
            _exit(0);
        }
        close(down[0]);
        close(up[1]);
        toChild = down[1];
        fromChild = up[0];
        int ports[2] = {0, 0};
        if (pid > 0 && read(fromChild, ports, sizeof(ports)) == ssize_t(sizeof(ports)))
            linkPort = ports[0], mediaPort = ports[1];
    }
    ~SimChild() {
        if (pid > 0) {
            Ask('Q');
            waitpid(pid, nullptr, 0);
        }
        if (toChild >= 0) close(toChild);
        if (fromChild >= 0) close(fromChild);
    }
    int Ask(char c) {
        int answer = -1;
        if (write(toChild, &c, 1) != 1 || read(fromChild, &answer, sizeof(answer)) != ssize_t(sizeof(answer))) return -1;
        return answer;
    }
    static void RunChild(int in, int out) {
        devsim::DeviceLinkSim link;
        devsim::MediaServerSim media;
        int ports[2] = {link.Start() ? link.Port() : 0, media.Start() ? media.Port() : 0};
        if (write(out, ports, sizeof(ports)) != ssize_t(sizeof(ports))) return;
        char c;
        while (read(in, &c, 1) == 1) {
            int answer = 0;
            if (c == 'S') {
                for (int ch = 0; ch < 16; ++ch)
                    for (int st = 0; st < 2; ++st)
                        link.SendCommand(508, {"K", "1", std::to_string(ch), std::to_string(st), "1", "127.0.0.1",
                                               std::to_string(media.Port())});
                media.WaitFor([&] { return media.OpenConnections() >= 32; }, 10000);
                answer = media.OpenConnections();
            }
            if (write(out, &answer, sizeof(answer)) != ssize_t(sizeof(answer)) || c == 'Q') break;
        }
        media.Stop();
        link.Stop();
    }
};

// The kit's process CPU over the window (argument, seconds) while logged in and
// idle, then with 32 live sessions open whose encoders send nothing.
void BM_IdleCpu32Live(benchmark::State &state) {
    const double window = double(state.range(0));
    double base = 0, live = 0;
    int open = 0;
    for (auto _ : state) {
        SimChild sims;
        if (sims.linkPort == 0 || sims.mediaPort == 0) {
            state.SkipWithError("simulators did not start");
            return;
        }
        Kit kit(false, sims.linkPort);
        for (int i = 0; i < 500 && KVONET_IsLoginSuc() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (KVONET_IsLoginSuc() != 0) {
            state.SkipWithError("kit did not log in");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        base = CpuPercentOver(window);
        open = sims.Ask('S');
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        live = CpuPercentOver(window);
    }
    state.counters["live_open"] = open;
    state.counters["cpu_idle_pct"] = base;
    state.counters["cpu_32live_pct"] = live;
    state.counters["ratio"] = base > 0 ? live / base : 0;
}
BENCHMARK(BM_IdleCpu32Live)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
