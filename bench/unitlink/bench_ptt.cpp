// Push-to-talk audio under datagram loss: the share of audio frames that
// reach the talk server and the delay the resends add, at 10, 20 and 30 %
// loss (audio packets to the server and their acknowledgements back), against
// the share the resend rules allow (a packet is lost only when all of its
// eight sends are lost: 1 - p^8).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <mutex>
#include <random>

#include "ptt/kvoptt.h"
#include "ptt_sim.h"

namespace {

constexpr int kScale = 10;

class Quiet : public CKVOPttWork {};

uint16_t FirstFrame(const std::string &raw) {
    size_t c = 8;
    int commas = 0;
    for (; c < raw.size() && commas < 8; ++c)
        if (raw[c] == ',') commas++;
    if (c + 4 > raw.size()) return 0;
    const unsigned char *q = reinterpret_cast<const unsigned char *>(raw.data() + c);
    return uint16_t(q[2] | (q[3] << 8));
}

void BM_AudioUnderLoss(benchmark::State &state) {
    const double loss = double(state.range(0)) / 100.0;
    const int seconds = 60;
    double share = 0, delay = 0, maxDelay = 0;
    int maxSends = 0, lostPackets = 0;
    for (auto _ : state) {
        KVONET_SetTimeScale(kScale);
        KVONET_Initialize();
        KVONET_SetLogParam(false, false, 3, "", 1);
        pttsim::TalkServer talk;
        talk.SetClock([] { return int64_t(KVONET_GetTick()); });
        talk.Start();
        std::mt19937 rng(1234 + unsigned(state.range(0)));
        std::mutex m;
        std::map<uint16_t, int64_t> firstSend, arrived;
        talk.SetInboundDrop([&](const pttsim::TalkPacket &p) {
            if (p.command != 803) return false;
            std::lock_guard<std::mutex> g(m);
            uint16_t f = FirstFrame(p.raw);
            firstSend.emplace(f, p.at);
            bool drop = std::uniform_real_distribution<double>(0, 1)(rng) < loss;
            if (!drop) arrived.emplace(f, p.at);
            return drop;
        });
        talk.SetOutboundScript([&](const std::string &d) {
            std::lock_guard<std::mutex> g(m);
            bool ack = d.find(",V803,") != std::string::npos;
            return ack && std::uniform_real_distribution<double>(0, 1)(rng) < loss ? pttsim::TalkServer::kDrop
                                                                                  : pttsim::TalkServer::kSend;
        });
        CKVONetWork net;
        Quiet ptt;
        KVONET_SetNetAdapter(&net);
        KVONET_StartWork("BENCH1", "127.0.0.1", talk.Port(), false, 0, false, false, 0);
        KVOPTT_SetPttAdapter(&ptt);
        KVOPTT_StartWork();
        while (KVOPTT_IsLoginSuc() != 0) usleep(1000);
        KVOPTT_RequestTalk(true);
        std::string frame(200, 'a');
        int frames = seconds * 1000 / 128;
        for (int i = 0; i < frames; ++i) {
            KVOPTT_SendAudio(frame.data(), int(frame.size()), unsigned(i), 0);
            usleep(128000 / kScale);
        }
        usleep(5000000 / kScale);
        KVOPTT_StopWork();
        KVONET_StopWork();
        KVONET_InInitialize();
        talk.Stop();
        std::lock_guard<std::mutex> g(m);
        // The last closed packet is only resent once a later one closes: count
        // the packets before it.
        int packets = 0, got = 0;
        double sum = 0;
        std::map<uint16_t, int> sends;
        for (auto &p : talk.PacketsOf(803, true)) sends[FirstFrame(p.raw)]++;
        for (auto &kv : sends) maxSends = std::max(maxSends, kv.second);
        for (int f = 0; f + 4 <= frames; f += 2) {
            packets++;
            auto a = arrived.find(uint16_t(f));
            if (a == arrived.end()) {
                lostPackets++;
                continue;
            }
            got++;
            double d = double(a->second - firstSend[uint16_t(f)]);
            sum += d;
            maxDelay = std::max(maxDelay, d);
        }
        share = double(got) / packets;
        delay = got ? sum / got : 0;
    }
    // Eight sends by the rules; the sends that fit the 4 s window in practice
    // (the resend check runs every 100 ms) give the second figure.
    double allowed = 1.0 - std::pow(loss, 8);
    double allowedSeen = 1.0 - std::pow(loss, maxSends ? maxSends : 8);
    state.counters["max_sends"] = maxSends;
    state.counters["lost_packets"] = lostPackets;
    state.counters["share_allowed_by_sends_seen"] = allowedSeen;
    state.counters["loss"] = loss;
    state.counters["share_delivered"] = share;
    state.counters["share_allowed"] = allowed;
    state.counters["delivered_vs_allowed"] = share / allowed;
    state.counters["mean_added_delay_ms"] = delay;
    state.counters["max_added_delay_ms"] = maxDelay;
}
BENCHMARK(BM_AudioUnderLoss)->Arg(0)->Arg(10)->Arg(20)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
