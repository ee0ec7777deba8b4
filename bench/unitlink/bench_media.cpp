// Live media through the kit's session send loop against a plain TCP sender
// of the same bytes, both into the simulator's media server on 127.0.0.1:
//   - one live session: frames per second and Mbit/s at saturation;
//   - 16 channels at 25 fps over one all-channel session: frames delivered
//     of those offered, and Mbit/s;
//   - encoder-callback latency (p99) while the session's peer reads or stalls.
// Counters carry the figures; "ratio" is kit / plain sender.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "devicelink_sim.h"
#include "media_sim.h"
#include "unitlink.h"

namespace {

using Clock = std::chrono::steady_clock;

// Stands in for the encoder. The kit registers its callback through StartAVEnc and the benchmarks
// feed it frames with Push, so no real encoding enters the figures. One map entry exists per
// running encoder.
class Device : public CKVONetWork {
public:
    bool StartAVEnc(int t, int c, int s, KVO_AV_CALLBACK cb, void *user, void **h) override {
        std::lock_guard<std::mutex> g(m);
        // The key packs the three numbers into one: 0, channel 15, stream 1 gives 151. It stays
        // unique while s is below 10 and c below 100. A second start with the same numbers
        // replaces the callback.
        enc[t * 1000 + c * 10 + s] = {cb, user};
        *h = nullptr;
        return true;
    }
    // The handle is ignored because StartAVEnc hands out null; the entry is found again by the
    // same key arithmetic, and stopping an encoder that is not in the map still succeeds.
    bool StopAVEnc(int t, int c, int s, void *) override {
        std::lock_guard<std::mutex> g(m);
        enc.erase(t * 1000 + c * 10 + s);
        return true;
    }
    bool GetVideoResolution(int, int, int &res, int &len) override {
        res = 4;
        // 4 MiB leaves ample room above the largest frame pushed here, 300 KiB.
        len = 4 * 1024 * 1024;
        return true;
    }
    // Returns the callback's own result, or -100 when the channel has no encoder. BM_LiveSession
    // acts on the result; the other benchmarks ignore it.
    int Push(int chn, int type, const std::string &bytes, uint64_t ts) {
        std::pair<KVO_AV_CALLBACK, void *> e{nullptr, nullptr};
        {
            // Only the lookup is locked. The pair is copied and the callback runs after the lock
            // is released, so a callback that leads back into StartAVEnc or StopAVEnc cannot
            // deadlock on this non-recursive mutex.
            std::lock_guard<std::mutex> g(m);
            // Matches the key of StartAVEnc with t and s both 0, so only those encoders can be
            // fed: channel 15 is looked up as 150.
            auto it = enc.find(chn * 10);
            if (it != enc.end()) e = it->second;
        }
        if (!e.first) return -100;
        return e.first(type, int(bytes.size()), ts, bytes.data(), e.second);
    }
    bool Ready(int chn) {
        std::lock_guard<std::mutex> g(m);
        return enc.count(chn * 10) != 0;
    }
    // Guards enc, which the benchmark thread reads in Push and Ready while the kit may be starting
    // or stopping encoders.
    std::mutex m;
    std::map<int, std::pair<KVO_AV_CALLBACK, void *>> enc;
};

struct Kit {
    devsim::DeviceLinkSim link;
    devsim::MediaServerSim media;
    Device dev;
    bool ok = false;
    // Both simulators start first because the kit needs the link port to log in. Any failure
    // returns with ok still false, which callers must check before using the kit.
    explicit Kit(int channels) {
        devsim::MediaServerSim::Options o;
        // The server only counts frames, so a long run does not pile up their contents in memory.
        o.keepFrames = false;
        media.SetOptions(o);
        if (!link.Start() || !media.Start()) return;
        KVONET_Initialize();
        KVONET_SetLogParam(false, false, 3, "", 1);
        KVONET_SetDeviceInfo(channels, 0, "Bench", 1, 0, 0, "");
        KVONET_SetNetAdapter(&dev);
        if (KVONET_StartWork("ID1", "127.0.0.1", link.Port(), false, 0, true, false, 0) != 0) return;
        ok = link.WaitFor([] { return KVONET_IsLoginSuc() == 0; }, 5000);
    }
    ~Kit() {
        // The kit is stopped while dev and both simulators still exist, since it holds a pointer
        // to dev and connections to the servers.
        KVONET_StopWork();
        KVONET_InInitialize();
        media.Stop();
        link.Stop();
    }
    bool StartLive(int channel, int mask) {
        link.SendCommand(508, {"B", "1", std::to_string(channel), "0", std::to_string(mask), "127.0.0.1",
                               std::to_string(media.Port())});
        // The counter runs over the server's whole life, so this wait proves a new session only
        // for the first call on a Kit. Callers take their starting counts afterwards, which keeps
        // the description out of the results.
        return media.WaitFor([&] { return media.FramesCounted() >= 1; }, 5000);   // the description
    }
};

// A plain sender: logs in like a session and writes the frames with blocking sends.
struct PlainSender {
    int fd = -1;
    explicit PlainSender(int port) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a;
        memset(&a, 0, sizeof(a));
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) {
            // fd goes back to -1, so the destructor closes nothing and a later Send fails at its
            // first call.
            close(fd);
            fd = -1;
            return;
        }
        std::string login = "@@" + devsim::BuildPacket({"1", "V102", "ID1", "", devsim::NowText(), "V0.0.0.1"});
        Send(login);
        char reply[16];
        size_t got = 0;
        // TCP may deliver the 16-byte reply in pieces. Reading it whole means that the login
        // exchange is over before the first frame is sent.
        while (got < 16) {
            ssize_t n = recv(fd, reply + got, 16 - got, 0);
            if (n <= 0) break;
            got += size_t(n);
        }
    }
    ~PlainSender() {
        if (fd >= 0) close(fd);
    }
    bool Send(const std::string &b) {
        size_t s = 0;
        while (s < b.size()) {
            // send may take only part of the buffer, so the loop continues from s. MSG_NOSIGNAL
            // turns a closed peer into an error return instead of a SIGPIPE that would end the
            // process.
            ssize_t n = send(fd, b.data() + s, b.size() - s, MSG_NOSIGNAL);
            if (n <= 0) return false;
            s += size_t(n);
        }
        return true;
    }
};

// The baseline of a run: a media server that only counts, and a plain sender
// logged in to it (the sender closes before the server stops).
struct PlainRun {
    // Must stay declared before sender: members are built in this order, and sender's initialiser
    // starts this server and needs its port.
    devsim::MediaServerSim media;
    PlainSender sender;
    PlainRun() : media(), sender(StartCounting(media)) {
        media.WaitFor([&] { return media.Logins().size() == 1; }, 2000);
    }
    static int StartCounting(devsim::MediaServerSim &m) {
        devsim::MediaServerSim::Options o;
        o.keepFrames = false;
        m.SetOptions(o);
        m.Start();
        return m.Port();
    }
};

// Puts the timestamp before the data as 8 bytes, lowest first: 1000 (0x3E8) becomes E8 03 and six
// zero bytes.
std::string Frame(uint16_t type, const std::string &data, uint64_t ts) {
    std::string p(8, '\0');
    for (int i = 0; i < 8; ++i) p[size_t(i)] = char((ts >> (8 * i)) & 0xFF);
    return devsim::MediaFrameBytes(type, p + data);
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// One live session at saturation: the pusher keeps at most kInFlight frames
// between itself and the media server (the plain sender the same), so the
// figure is what the send loop carries, not what the ring drops.
constexpr uint64_t kInFlight = 16;
void BM_LiveSession(benchmark::State &state) {
    const size_t frameBytes = size_t(state.range(0));
    const std::string data(frameBytes, 'v');
    const double window = 1.5;
    double kitFps = 0, kitMbit = 0, plainFps = 0, plainMbit = 0;
    for (auto _ : state) {
        {
            // The inner scope ends the kit and its servers before the plain run starts, so the two
            // do not compete for the processor.
            Kit kit(1);
            if (!kit.ok || !kit.StartLive(0, 0)) {
                state.SkipWithError("kit did not start");
                return;
            }
            uint64_t f0 = kit.media.FramesCounted(), b0 = kit.media.BytesReceived();
            auto t0 = Clock::now();
            uint64_t ts = 0;
            int n = 0;
            bool key = true;
            // With 100 frames counted since f0, the loop pushes at n = 116 and waits at n = 117.
            // The inner time check ends the wait even if dropped frames keep the count from
            // catching up.
            while (Seconds(t0, Clock::now()) < window) {
                // At most kInFlight frames between the pusher and the media server.
                while (uint64_t(n) > kit.media.FramesCounted() - f0 + kInFlight && Seconds(t0, Clock::now()) < window)
                    std::this_thread::yield();
                // Type 0 marks a key frame, 1 any other. After a result of -5 the next push is
                // forced to type 0: a refusal at n = 30 makes frame 31 a key frame. Timestamps
                // advance 40 ms however fast frames are pushed.
                int r = kit.dev.Push(0, key || n % 25 == 0 ? 0 : 1, data, ts += 40);
                key = false;
                ++n;
                if (r == -5) key = true;
            }
            auto t1 = Clock::now();
            kitFps = double(kit.media.FramesCounted() - f0) / Seconds(t0, t1);
            kitMbit = double(kit.media.BytesReceived() - b0) * 8 / 1e6 / Seconds(t0, t1);
        }
        {
            PlainRun plain;
            devsim::MediaServerSim &media = plain.media;
            PlainSender &ps = plain.sender;
            uint64_t f0 = media.FramesCounted(), b0 = media.BytesReceived();
            auto t0 = Clock::now();
            uint64_t ts = 0;
            int n = 0;
            while (Seconds(t0, Clock::now()) < window) {
                while (uint64_t(n) > media.FramesCounted() - f0 + kInFlight && Seconds(t0, Clock::now()) < window)
                    std::this_thread::yield();
                // Follows the same 25-frame rhythm as the kit run, with the timestamp added by
                // Frame.
                ps.Send(Frame(n % 25 == 0 ? 0x6011 : 0x6012, data, ts += 40));
                ++n;
            }
            auto t1 = Clock::now();
            plainFps = double(media.FramesCounted() - f0) / Seconds(t0, t1);
            plainMbit = double(media.BytesReceived() - b0) * 8 / 1e6 / Seconds(t0, t1);
        }
    }
    state.counters["kit_fps"] = kitFps;
    state.counters["kit_Mbit_s"] = kitMbit;
    state.counters["plain_fps"] = plainFps;
    state.counters["plain_Mbit_s"] = plainMbit;
    state.counters["ratio"] = plainMbit > 0 ? kitMbit / plainMbit : 0;
}
// One iteration suffices because each side runs for a fixed window; with more, the counters would
// show only the last.
BENCHMARK(BM_LiveSession)->Arg(4 * 1024)->Arg(30 * 1024)->Arg(300 * 1024)->Iterations(1)->Unit(benchmark::kMillisecond);

// 16 channels x 25 fps over one all-channel session, paced in real time;
// every 25th frame of a channel is a key frame.
void BM_SixteenChannels25fps(benchmark::State &state) {
    const size_t frameBytes = size_t(state.range(0));
    const std::string data(frameBytes, 'c');
    const int seconds = 2;
    double delivered = 0, kitMbit = 0, plainDelivered = 0, plainMbit = 0;
    for (auto _ : state) {
        {
            Kit kit(16);
            if (!kit.ok || !kit.StartLive(99, 0xFFFF)) {
                state.SkipWithError("kit did not start");
                return;
            }
            // A push to a channel without an encoder is lost with -100 but still counts as
            // offered, so pushing waits for channel 15 to be started.
            kit.media.WaitFor([&] { return kit.dev.Ready(15); }, 2000);
            uint64_t f0 = kit.media.FramesCounted(), b0 = kit.media.BytesReceived();
            auto t0 = Clock::now();
            for (int tick = 0; tick < 25 * seconds; ++tick) {
                // Deadlines are counted from t0, so a late tick does not shift the following ones.
                std::this_thread::sleep_until(t0 + std::chrono::milliseconds(40 * tick));
                for (int ch = 0; ch < 16; ++ch) kit.dev.Push(ch, tick % 25 == 0 ? 0 : 1, data, uint64_t(tick) * 40);
            }
            // Gives frames still under way time to arrive: 16 x 25 x 2 = 800 are expected. The
            // wait lies inside the measured time, so lost frames also lower the Mbit/s figure.
            kit.media.WaitFor([&] { return kit.media.FramesCounted() - f0 >= uint64_t(16 * 25 * seconds); }, 2000);
            auto t1 = Clock::now();
            // A fraction of the frames offered: 780 of 800 gives 0.975.
            delivered = double(kit.media.FramesCounted() - f0) / (16.0 * 25 * seconds);
            kitMbit = double(kit.media.BytesReceived() - b0) * 8 / 1e6 / Seconds(t0, t1);
        }
        {
            PlainRun plain;
            devsim::MediaServerSim &media = plain.media;
            PlainSender &ps = plain.sender;
            uint64_t f0 = media.FramesCounted(), b0 = media.BytesReceived();
            auto t0 = Clock::now();
            for (int tick = 0; tick < 25 * seconds; ++tick) {
                std::this_thread::sleep_until(t0 + std::chrono::milliseconds(40 * tick));
                for (int ch = 0; ch < 16; ++ch) ps.Send(Frame(0x6031, data, uint64_t(tick) * 40));
            }
            media.WaitFor([&] { return media.FramesCounted() - f0 >= uint64_t(16 * 25 * seconds); }, 2000);
            auto t1 = Clock::now();
            plainDelivered = double(media.FramesCounted() - f0) / (16.0 * 25 * seconds);
            plainMbit = double(media.BytesReceived() - b0) * 8 / 1e6 / Seconds(t0, t1);
        }
    }
    state.counters["kit_delivered"] = delivered;
    state.counters["kit_Mbit_s"] = kitMbit;
    state.counters["plain_delivered"] = plainDelivered;
    state.counters["plain_Mbit_s"] = plainMbit;
    state.counters["ratio"] = plainDelivered > 0 ? delivered / plainDelivered : 0;
}
BENCHMARK(BM_SixteenChannels25fps)->Arg(20 * 1024)->Iterations(1)->Unit(benchmark::kMillisecond);

// Encoder-callback latency of 30 KB frames, 500 of them 4 ms apart: the peer reads, or
// stops reading (the session's socket backs up and its ring overflows).
void BM_CallbackLatency(benchmark::State &state) {
    const bool slow = state.range(0) != 0;
    const std::string data(30 * 1024, 'l');
    std::vector<double> us;
    for (auto _ : state) {
        Kit kit(1);
        if (!kit.ok || !kit.StartLive(0, 0)) {
            state.SkipWithError("kit did not start");
            return;
        }
        // Paused only now, because StartLive needs the server to read the description first.
        kit.media.SetPaused(slow);
        auto t0 = Clock::now();
        for (int i = 0; i < 500; ++i) {
            std::this_thread::sleep_until(t0 + std::chrono::microseconds(4000 * i));
            // Taken after the sleep, so the sample covers Push alone, including its lock and map
            // lookup.
            auto a = Clock::now();
            kit.dev.Push(0, i % 25 == 0 ? 0 : 1, data, uint64_t(i) * 40);
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
        }
        // Reading resumes before the Kit destructor shuts the session down.
        kit.media.SetPaused(false);
    }
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    // With 500 sorted samples this is index 495, leaving four larger ones; the median is index
    // 250.
    state.counters["p99_us"] = us[us.size() * 99 / 100];
    state.counters["max_us"] = us.back();
}
BENCHMARK(BM_CallbackLatency)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);


}  // namespace

BENCHMARK_MAIN();
