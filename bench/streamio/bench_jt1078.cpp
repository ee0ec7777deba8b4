// JT/T 1078 benchmarks.
//  - Reassembly: a 4 Mbit/s stream (25 pictures a second, a key frame each
//    second, 950-byte sub-packets, 8 kHz audio) fed in 1460-byte pieces to the
//    packet parser, against memcpy of the same pieces in the same run.
//  - Concurrent sessions: N live-video IO objects, each on its own JT/T 1078
//    session to the fake media server on loopback at 1 Mbit/s for 2 s; the
//    counters give the share of sessions that kept up with their stream.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "sim/media/FakeMediaServer.h"
#include "streamio/Global.h"
#include "streamio/IOBase.h"
#include "streamio/MediaParseJT1078.h"
#include "streamio/StreamLog.h"
#include "streamio/StreamioApi.h"

namespace {

using namespace streamio;

// `seconds` of a stream at `bitsPerSecond`.
std::string MakeStream(int bitsPerSecond, int seconds, int* frames) {
    // Bytes of one picture: the rate split over 25 pictures, less 400 towards the 320 audio bytes
    // and the headers sent with each. At 4000000 bit/s this is 500000 / 25 - 400 = 19600. The rate
    // must stay above 80000, where the result is 0; a negative one would turn into a huge length
    // in std::string and throw.
    const int perPicture = bitsPerSecond / 8 / 25 - 400;
    std::string s;
    sim::JTPacket p;
    int n = 0;
    // The length is given because the literal holds NUL bytes; built from the pointer alone the
    // string would be empty.
    const std::string sc("\x00\x00\x00\x01", 4);
    for (int i = 0; i < 25 * seconds; ++i) {
        p.stampMs = 40u * i;
        // Each 25th picture goes out as three H.264 units under one stamp: parameter sets 0x67 and
        // 0x68, then the key picture 0x65. The key picture has 3 times perPicture and the 24
        // others 23/24 of it, so at 19600 that is 58800 bytes against 18783.
        if (i % 25 == 0) {
            p.dataType = 0;
            s += sim::MakeJTFrame(p, sc + "\x67" + std::string(12, 'S'));
            s += sim::MakeJTFrame(p, sc + "\x68" + std::string(4, 'P'));
            s += sim::MakeJTFrame(p, sc + "\x65" + std::string(perPicture * 3, 'I'));
        } else {
            p.dataType = 1;
            s += sim::MakeJTFrame(p, sc + "\x41" + std::string(perPicture * 23 / 24, 'p'));
        }
        sim::JTPacket a;
        a.dataType = 3;
        a.payloadType = 6;
        a.stampMs = p.stampMs;
        // 320 bytes for each 40 ms are 8000 bytes a second, one byte for each 8 kHz sample.
        s += sim::MakeJTPacket(a, std::string(320, 'a'));
        // One picture and one audio packet. The parameter sets are not counted apart, so 10
        // seconds give 500.
        n += 2;
    }
    if (frames) *frames = n;
    return s;
}

class CountParser : public CMediaParseRtp {
public:
    void OnFrame(const char* f, int n, uint32_t, uint32_t, uint32_t, int) override {
        ++frames;
        // The first byte is added to the length so that the payload is really read. `bytes` is
        // therefore a value to keep the work alive, not a byte count.
        bytes += static_cast<uint64_t>(n) + static_cast<uint8_t>(f[0]);
    }
    bool IsRealAV() override { return true; }
    bool IsAudioListen() override { return false; }
    uint64_t frames = 0, bytes = 0;
};

void BM_JT1078Reassembly4Mbit(benchmark::State& state) {
    SetStreamLogLevel(3);
    int frames = 0;
    const std::string s = MakeStream(4000000, 10, &frames);
    uint64_t delivered = 0;
    for (auto _ : state) {
        // A new parser for each pass, so no half-built frame is carried from the end of the stream
        // to its start.
        CountParser p;
        for (size_t off = 0; off < s.size(); off += 1460)
            p.Parse(reinterpret_cast<const uint8_t*>(s.data()) + off, static_cast<int>(std::min<size_t>(1460, s.size() - off)));
        delivered += p.frames;
        benchmark::DoNotOptimize(p.bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
    // Each pass parses 10 seconds of stream, so this tells how many seconds of stream are parsed
    // in one second: 20 passes a second would show 200.
    state.counters["stream_s_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * 10), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_JT1078Reassembly4Mbit)->Unit(benchmark::kMillisecond);

void BM_MemcpyBaseline4Mbit(benchmark::State& state) {
    const std::string s = MakeStream(4000000, 10, nullptr);
    std::vector<char> dst(1 << 16);
    for (auto _ : state) {
        for (size_t off = 0; off < s.size(); off += 1460) {
            const size_t n = std::min<size_t>(1460, s.size() - off);
            // The offset wraps at 32768 and a piece has at most 1460 bytes, so a copy ends at
            // 34227 at the latest, inside the 65536 bytes of `dst`.
            memcpy(dst.data() + (off % 32768), s.data() + off, n);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_MemcpyBaseline4Mbit)->Unit(benchmark::kMillisecond);

class CountIO : public CIOBase {
public:
    CountIO() {
        m_dwServerClass = 2;
        m_dwReqKind = 1;
    }
    // Stop() is called here while `bytes` and the OnMediaFrame override still exist; once this
    // destructor is done, a virtual call would no longer reach them.
    ~CountIO() override { Stop(); }
    void OnMediaFrame(const char*, int length, int, uint32_t, uint32_t) override {
        bytes.fetch_add(static_cast<uint64_t>(length), std::memory_order_relaxed);
    }
    std::atomic<uint64_t> bytes{0};
};

void BM_ConcurrentSessions1Mbit(benchmark::State& state) {
    SetStreamLogLevel(3);
    const int n = static_cast<int>(state.range(0));
    // Long enough for the 8 s start limit and the 2 s window below, with 2 s to spare, so that the
    // stream does not run dry while it is measured.
    const int seconds = 12;
    const std::string stream = MakeStream(1000000, seconds, nullptr);
    const size_t perTick = stream.size() / (25 * seconds);  // one 40 ms slice
    for (auto _ : state) {
        sim::FakeDirServer dir;
        sim::FakeMediaServer media;
        dir.Start();
        media.Start();
        dir.SetHandler(media.DirHandler(true, "b", 2, "m"));
        std::atomic<bool> stop{false};
        // The handler uses `stream`, `perTick` and `stop` by reference. `stop` is declared after
        // `media` and destroyed before it, so the sessions have to be ended by the explicit
        // media.Stop() below.
        media.SetSessionHandler([&](sim::MediaConn& c) {
            auto next = std::chrono::steady_clock::now();
            for (size_t off = 0; off < stream.size() && !stop; off += perTick) {
                if (!c.Send(stream.substr(off, perTick))) return;
                // The deadline moves by a fixed 40 ms from the last deadline, not from now, so a
                // late send is made up for and the mean rate holds.
                next += std::chrono::milliseconds(40);
                std::this_thread::sleep_until(next);
            }
        });
        STREAMIO_Initialize(0, 4 * n + 64, 4 * n + 2000, 2);
        STREAMIO_SetDirSvr("127.0.0.1", dir.Port());
        std::vector<std::unique_ptr<CountIO>> ios;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            ios.push_back(std::make_unique<CountIO>());
            ios.back()->SetDevice("B", 0, 0, 0);
            ios.back()->Start(307200);
        }
        // Every session streaming (at most 8 s), then a 2 s window.
        auto all = [&] {
            for (auto& io : ios)
                if (io->bytes.load() == 0) return false;
            return true;
        };
        // Sessions still silent after 8 s do not end the run; they enter the window with a count
        // of 0.
        while (!all() && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(8))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double setup = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::vector<uint64_t> before;
        for (auto& io : ios) before.push_back(io->bytes.load());
        std::this_thread::sleep_for(std::chrono::seconds(2));
        // For a stream of 1500000 bytes: 125000 a second, 250000 in the window, and 225000 needed
        // to count as healthy.
        const double want = static_cast<double>(stream.size()) / seconds * 2 * 0.9;  // payload is ~97 % of the wire
        int healthy = 0;
        uint64_t total = 0;
        for (size_t i = 0; i < ios.size(); ++i) {
            const uint64_t d = ios[i]->bytes.load() - before[i];
            total += d;
            healthy += static_cast<double>(d) >= want ? 1 : 0;
        }
        // `stop` comes first so that handlers leave at their next slice instead of playing out the
        // stream. The objects are destroyed last, and their destructors call Stop() a second time,
        // after STREAMIO_UnInitialize.
        stop = true;
        for (auto& io : ios) io->Stop();
        STREAMIO_UnInitialize();
        media.Stop();
        dir.Stop();
        GetCGlobal()->PurgeNow();
        ios.clear();
        state.counters["sessions"] = n;
        state.counters["setup_s"] = setup;
        state.counters["healthy_share"] = static_cast<double>(healthy) / n;
        state.counters["payload_Mbit_per_session"] = static_cast<double>(total) * 8 / n / 2.0 / 1e6;
    }
}
// One iteration has its own start, window and shutdown. Wall time is used since this thread mostly
// sleeps.
BENCHMARK(BM_ConcurrentSessions1Mbit)->Arg(64)->Arg(256)->Arg(1024)->Arg(2048)->Arg(4096)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
