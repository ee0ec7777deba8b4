// Talkback and snapshot benchmarks.
//  - Round trip: one talkback on loopback against the talk peer, which sends
//    every audio frame back as it came; framekit's null capture gives 20 ms
//    of PCM every 20 ms, its G.726 encoder codes it, the player decodes what
//    returns. Each frame carries its capture stamp; the latency is taken
//    when the player has decoded the returning frame (median and p99 in ms,
//    the tick's resolution). The four-frame batching adds about 60-80 ms by
//    itself.
//  - Assembly: a 5 MB picture in 8 KB pieces, in order and out of order,
//    put together by the timer service's snapshot object (allocation of the
//    zeroed picture buffer included), against memcpy of the same pieces into
//    a buffer of the same size in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/Tick.h"
#include "sim/media/TalkSnapPeer.h"
#include "streamio/DownSnapshot.h"
#include "streamio/Global.h"
#include "streamio/IOTalkback.h"
#include "streamio/StreamLog.h"
#include "streamio/StreamioApi.h"

namespace {

using namespace streamio;

class TimedTalk : public CIOTalkback {
public:
    void OnRecvPack(const char* head, const char* content, int contentLength) override {
        CIOTalkback::OnRecvPack(head, content, contentLength);
        if (!head || (static_cast<uint8_t>(head[5]) & 0x3F) != 4 || contentLength < 16) return;
        uint32_t lo, hi;
        memcpy(&lo, content + 8, 4);
        memcpy(&hi, content + 12, 4);
        const uint64_t sent = uint64_t(hi) << 32 | lo;
        const uint64_t now = uint64_t(platform::GetTickCount()) * 1000;
        std::lock_guard<std::mutex> lk(m);
        latencies.push_back(now >= sent ? now - sent : 0);
    }
    std::mutex m;
    std::vector<uint64_t> latencies;
};

void BM_TalkbackRoundTripLoopback(benchmark::State& state) {
    SetStreamLogLevel(3);
    for (auto _ : state) {
        sim::TalkSnapPeer peer;
        peer.Start();
        STREAMIO_Initialize(0, 128, 2000, 2);
        STREAMIO_SetDirSvr("127.0.0.1", peer.DirPort());
        auto t = std::make_unique<TimedTalk>();
        t->SetDevice("B", 0, 0, 0);
        t->Start();
        std::this_thread::sleep_for(std::chrono::seconds(6));
        t->Stop();
        std::vector<uint64_t> l;
        {
            std::lock_guard<std::mutex> lk(t->m);
            l = t->latencies;
        }
        t.reset();
        STREAMIO_UnInitialize();
        peer.Stop();
        GetCGlobal()->PurgeNow();
        // The first second is the set-up (address request, connect, head).
        if (l.size() > 50) l.erase(l.begin(), l.begin() + 50);
        std::sort(l.begin(), l.end());
        state.counters["frames"] = static_cast<double>(l.size());
        state.counters["median_ms"] = l.empty() ? -1 : static_cast<double>(l[l.size() / 2]) / 1000;
        state.counters["p99_ms"] = l.empty() ? -1 : static_cast<double>(l[l.size() * 99 / 100]) / 1000;
    }
}
BENCHMARK(BM_TalkbackRoundTripLoopback)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

constexpr uint32_t kPicture = 5u << 20;
constexpr uint32_t kPiece = 8192;

std::vector<uint32_t> Offsets(bool shuffled) {
    std::vector<uint32_t> off;
    for (uint32_t o = 0; o < kPicture; o += kPiece) off.push_back(o);
    if (shuffled)
        for (size_t i = 0; i + 1 < off.size(); i += 2) std::swap(off[i], off[off.size() - 1 - i]);
    return off;
}

void BM_SnapshotAssembly5MB(benchmark::State& state) {
    SetStreamLogLevel(3);
    const std::vector<uint32_t> offsets = Offsets(state.range(0) != 0);
    const std::vector<char> piece(kPiece, 'j');
    CDownSnapshot d;
    for (auto _ : state) {
        d.BeginPicture();
        for (uint32_t o : offsets) d.OnData(piece.data(), static_cast<int>(kPiece), o);
        benchmark::DoNotOptimize(d.PictureLength());
        d.EndPicture(false);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPicture);
}
BENCHMARK(BM_SnapshotAssembly5MB)->Arg(0)->Arg(1)->ArgName("shuffled")->Unit(benchmark::kMillisecond);

void BM_MemcpyBaseline5MB(benchmark::State& state) {
    const std::vector<uint32_t> offsets = Offsets(state.range(0) != 0);
    const std::vector<char> piece(kPiece, 'j');
    std::vector<char> dst(kPicture);
    for (auto _ : state) {
        for (uint32_t o : offsets) memcpy(dst.data() + o, piece.data(), kPiece);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPicture);
}
BENCHMARK(BM_MemcpyBaseline5MB)->Arg(0)->Arg(1)->ArgName("shuffled")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
