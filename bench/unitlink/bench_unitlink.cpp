// Benchmarks of the device kit.
//  - Frame ring write + read against two plain memcpy calls (the ring copies
//    every frame in and out once), frames of 200 B to 300 KB.
//  - Status reports per second the login link carries to the simulator,
//    against a plain TCP sender pushing the same packets.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "base/kvo_framebuf.h"
#include "devicelink_sim.h"
#include "unitlink.h"

namespace {

const std::vector<int64_t> kSizes = {200, 2048, 16384, 65536, 307200};

void BM_FrameRingWriteRead(benchmark::State &state) {
    const int size = int(state.range(0));
    CKvoFrameBuf ring;
    ring.Initialize(64, 8 * 1024 * 1024);
    std::vector<char> in(size_t(size), 'a'), out(static_cast<size_t>(size));
    tagKvoFrameHead h;
    memset(&h, 0, sizeof(h));
    h.nLength = size;
    for (auto _ : state) {
        ring.WriteFrame(h, in.data());
        ring.ReadFrame(h, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_FrameRingWriteRead)->ArgsProduct({kSizes});

// Baseline: the two copies a frame needs (into a ring of the same size, out
// of it), without the ring's bookkeeping and lock.
void BM_MemcpyTwice(benchmark::State &state) {
    const int size = int(state.range(0));
    std::vector<char> ring(8 * 1024 * 1024), in(size_t(size), 'a'), out(static_cast<size_t>(size));
    size_t pos = 0;
    for (auto _ : state) {
        if (pos + size_t(size) > ring.size()) pos = 0;
        memcpy(ring.data() + pos, in.data(), size_t(size));
        memcpy(out.data(), ring.data() + pos, size_t(size));
        pos += size_t(size);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_MemcpyTwice)->ArgsProduct({kSizes});

// Producer and consumer on two threads, as the link uses the queues.
void BM_FrameRingTwoThreads(benchmark::State &state) {
    const int size = int(state.range(0));
    CKvoFrameBuf ring;
    ring.Initialize(64, 8 * 1024 * 1024);
    std::vector<char> in(size_t(size), 'b');
    const int frames = 2000;
    for (auto _ : state) {
        std::thread consumer([&] {
            std::vector<char> out(static_cast<size_t>(size));
            tagKvoFrameHead h;
            for (int got = 0; got < frames;)
                if (ring.ReadFrame(h, out.data())) ++got;
        });
        tagKvoFrameHead h;
        memset(&h, 0, sizeof(h));
        h.nLength = size;
        for (int put = 0; put < frames;)
            if (ring.WriteFrame(h, in.data())) ++put;
        consumer.join();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * frames * size);
}
BENCHMARK(BM_FrameRingTwoThreads)->ArgsProduct({kSizes})->UseRealTime();

class BenchDevice : public CKVONetWork {};

// Reports per second through the kit: the device program asks for reports
// in rounds of 100 and each round waits until the simulator has them all.
void BM_LinkStatusReports(benchmark::State &state) {
    devsim::DeviceLinkSim sim;
    devsim::DeviceLinkSim::Options o;
    o.clearStatusEvery = 50;
    sim.SetOptions(o);
    sim.Start();
    BenchDevice dev;
    dev.SetGpsInterval(0);
    dev.SetHeartInterval(3600);
    KVONET_Initialize();
    KVONET_SetLogParam(false, false, 3, "", 1);
    KVONET_SetNetAdapter(&dev);
    KVONET_StartWork("BENCH1", "127.0.0.1", sim.Port(), false, 0, true, false, 0);
    sim.WaitFor([] { return KVONET_IsLoginSuc() == 0; }, 5000);
    const int total = 1000;
    for (auto _ : state) {
        size_t base = sim.Count(114);
        for (int sent = 0; sent < total; sent += 100) {
            for (int i = 0; i < 100; ++i) KVONET_InitiativeUploadStatus();
            sim.WaitFor([&] { return sim.Count(114) >= base + size_t(sent) + 100; }, 20000);
        }
    }
    state.counters["reports_per_s"] =
        benchmark::Counter(double(total) * double(state.iterations()), benchmark::Counter::kIsRate);
    KVONET_StopWork();
    KVONET_InInitialize();
    sim.Stop();
}
BENCHMARK(BM_LinkStatusReports)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Baseline: a plain blocking TCP sender writing packets of the same size to
// the same simulator, one write per packet.
void BM_PlainTcpReports(benchmark::State &state) {
    devsim::DeviceLinkSim sim;
    sim.Start();
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(sim.Port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a));
    std::string body(160, '0');
    std::string pkt = devsim::BuildPacket({"1", "V114", "BENCH1", "", devsim::NowText(), body, "1"});
    const int total = 1000;
    for (auto _ : state) {
        size_t base = sim.Count(114);
        for (int sent = 0; sent < total; sent += 100) {
            for (int i = 0; i < 100; ++i) (void)!send(fd, pkt.data(), pkt.size(), MSG_NOSIGNAL);
            sim.WaitFor([&] { return sim.Count(114) >= base + size_t(sent) + 100; }, 20000);
        }
    }
    state.counters["reports_per_s"] =
        benchmark::Counter(double(total) * double(state.iterations()), benchmark::Counter::kIsRate);
    close(fd);
    sim.Stop();
}
BENCHMARK(BM_PlainTcpReports)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
