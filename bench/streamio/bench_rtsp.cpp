// RTSP live-session benchmarks.
//  - Depacketisation: a 4 Mbit/s H.264 stream (25 pictures a second, a key
//    frame each second, FU-A packets of 1400 bytes) as interleaved RTP, fed in
//    1460-byte pieces to the RTSP session's reader and frame assembler, against
//    memcpy of the same pieces in the same run.
//  - Latency: one live IO object on an RTSP session to the scripted server on
//    loopback; each predicted frame carries its send time in its stamp, the
//    frame callback takes the difference (median and p99 in microseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/media/FakeDirServer.h"
#include "sim/media/FakeMediaServer.h"
#include "sim/media/RtspScript.h"
#include "streamio/Global.h"
#include "streamio/IOBase.h"
#include "streamio/SessRTSP.h"
#include "streamio/StreamLog.h"
#include "streamio/StreamioApi.h"

namespace {

using namespace streamio;

// Synthetic H.264 pictures are packed into RTP, interleaved on channel 2 and handed to the
// library's RTSP session, whose finished frames come back through the owner's OnMediaFrame. The
// throughput benchmark calls OnRecvData directly on a session without a connection, while the
// latency benchmark sends through the scripted server to a real IO object. The stamp given to the
// packer returns with the frame as two 32-bit halves, which is how the send time reaches the
// receiver. Library and servers must be up before the IO object starts, and it is stopped before
// they are.
const std::string kSc("\x00\x00\x00\x01", 4);

// Every 25th picture, starting with 0, is a parameter set pair plus a key slice three times
// perPicture; the rest are single slices of 23/24 of it. With perPicture 20,000 that is 60,000 and
// 19,166 payload bytes. kSc is built with an explicit length because its first byte is NUL.
std::string Picture(int i, int perPicture) {
    if (i % 25 == 0)
        return kSc + "\x67" + std::string(12, 'S') + kSc + "\x68" + std::string(4, 'P') + kSc + "\x65" +
               std::string(static_cast<size_t>(perPicture) * 3, 'I');
    return kSc + "\x41" + std::string(static_cast<size_t>(perPicture) * 23 / 24, 'p');
}

// `seconds` of interleaved RTP at `bitsPerSecond`.
std::string MakeRtpStream(int bitsPerSecond, int seconds) {
    // Bits to bytes, then 25 pictures a second: 4,000,000 / 8 / 25 = 20,000. The stamps below step
    // by 40,000 microseconds to match.
    const int perPicture = bitsPerSecond / 8 / 25;
    sim::RtpPacker packer;
    std::string s;
    for (int i = 0; i < 25 * seconds; ++i)
        for (const auto& p : packer.Pack(Picture(i, perPicture), 40000ull * i)) s += sim::Interleave(2, p);
    return s;
}

class CountOwner : public CIOBase {
public:
    void OnMediaFrame(const char* f, int n, int, uint32_t, uint32_t) override {
        ++frames;
        // Adding the last byte makes the total depend on the frame's content as well as its
        // length; n must be at least 1 for this read.
        bytes += static_cast<uint64_t>(n) + static_cast<uint8_t>(f[n - 1]);
    }
    uint64_t frames = 0, bytes = 0;
};

// Sets the streaming state by hand, as no connection or handshake takes place here and media bytes
// are fed in from the first call.
class StreamingSession : public CSessRTSP {
public:
    StreamingSession() { m_bStreaming = 1; }
};

void BM_RtspDepacketise4Mbit(benchmark::State& state) {
    SetStreamLogLevel(3);
    const std::string s = MakeRtpStream(4000000, 10);
    uint64_t frames = 0;
    for (auto _ : state) {
        CountOwner owner;
        // A new session for each pass keeps reader and assembler state of one pass out of the
        // next.
        auto* sess = new StreamingSession;
        sess->SetOwner(&owner);
        // The pieces do not line up with the RTP packets, so the reader has to join packets across
        // calls; the last piece may be shorter.
        for (size_t off = 0; off < s.size(); off += 1460)
            sess->OnRecvData(s.data() + off, static_cast<int>(std::min<size_t>(1460, s.size() - off)), 0, nullptr);
        sess->SetOwner(nullptr);
        delete sess;
        frames += owner.frames;
        benchmark::DoNotOptimize(owner.bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    // Each pass holds 10 seconds of stream, so this tells how many seconds of video are handled
    // per second; 100 passes in 2 seconds would give 500.
    state.counters["stream_s_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * 10), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RtspDepacketise4Mbit)->Unit(benchmark::kMillisecond);

void BM_MemcpyBaselineRtp4Mbit(benchmark::State& state) {
    const std::string s = MakeRtpStream(4000000, 10);
    std::vector<char> dst(1 << 16);
    for (auto _ : state) {
        for (size_t off = 0; off < s.size(); off += 1460) {
            const size_t n = std::min<size_t>(1460, s.size() - off);
            // The target wraps at 32,768, so the furthest write ends at 32,767 + 1,460 = 34,227,
            // well inside the 65,536-byte buffer.
            memcpy(dst.data() + (off % 32768), s.data() + off, n);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_MemcpyBaselineRtp4Mbit)->Unit(benchmark::kMillisecond);

// Steady clock, so clock adjustments cannot distort a difference. Stamps compare only because
// sender and receiver share one machine and process.
uint64_t NowUs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

class LatencyIO : public CIOBase {
public:
    LatencyIO() {
        m_dwServerClass = 2;
        m_dwReqKind = 1;
    }
    // Stops while this class's mutex and vector still exist, since a frame callback arriving
    // during base destruction would find them gone.
    ~LatencyIO() override { Stop(); }
    CSessConn* CreateSession() override { return new (std::nothrow) CSessRTSP; }
    void OnMediaFrame(const char*, int, int code, uint32_t lo, uint32_t hi) override {
        // Key frames are left out because they are about three times as large; of 250 pictures 10
        // are key frames, so at most 240 samples remain.
        if (static_cast<uint32_t>(code) != kRtspPFrame) return;
        const uint64_t sent = uint64_t(hi) << 32 | lo;
        std::lock_guard<std::mutex> lk(m);
        latencies.push_back(NowUs() - sent);
    }
    // Null while there is no session yet, which the polling loop relies on.
    CSessRTSP* Rtsp() { return dynamic_cast<CSessRTSP*>(m_pSession); }
    std::mutex m;
    std::vector<uint64_t> latencies;
};

void BM_RtspLatencyLoopback(benchmark::State& state) {
    SetStreamLogLevel(3);
    const int perPicture = 4000000 / 8 / 25;
    for (auto _ : state) {
        sim::FakeDirServer dir;
        sim::FakeMediaServer media;
        sim::RtspScript script;
        dir.Start();
        media.Start();
        dir.SetHandler(media.DirHandler());
        media.SetSessionHandler(script.Handler());
        STREAMIO_Initialize(0, 128, 2000, 2);
        STREAMIO_SetDirSvr("127.0.0.1", dir.Port());
        auto io = std::make_unique<LatencyIO>();
        io->SetDevice("B", 0, 0, 0);
        io->Start(307200);
        const auto t0 = std::chrono::steady_clock::now();
        // Gives up after 5 seconds and goes on; without any samples the counters then show 0
        // frames and -1 for the times.
        while (!(io->Rtsp() && io->Rtsp()->IsStreaming()) && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // 10 s of pictures, 40 ms apart, each stamped with its send time.
        sim::RtpPacker packer;
        // Sleeping until absolute deadlines keeps the time spent packing and sending from adding
        // up over the 250 pictures.
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < 250; ++i) {
            std::string chunk;
            for (const auto& p : packer.Pack(Picture(i, perPicture), NowUs())) chunk += sim::Interleave(2, p);
            script.SendNow(chunk);
            next += std::chrono::milliseconds(40);
            std::this_thread::sleep_until(next);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<uint64_t> l;
        {
            // Callbacks may still be adding samples, as the object is stopped only afterwards.
            std::lock_guard<std::mutex> lk(io->m);
            l = io->latencies;
        }
        io->Stop();
        STREAMIO_UnInitialize();
        media.Stop();
        dir.Stop();
        io.reset();
        GetCGlobal()->PurgeNow();
        std::sort(l.begin(), l.end());
        state.counters["frames"] = static_cast<double>(l.size());
        // With 240 sorted samples the median is index 120 and p99 is index 237, the third largest.
        // For a non-empty list both indices stay below the size.
        state.counters["median_us"] = l.empty() ? -1 : static_cast<double>(l[l.size() / 2]);
        state.counters["p99_us"] = l.empty() ? -1 : static_cast<double>(l[l.size() * 99 / 100]);
    }
}
// One pass already takes over 10 seconds, and each pass would overwrite the counters of the one
// before.
BENCHMARK(BM_RtspLatencyLoopback)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
