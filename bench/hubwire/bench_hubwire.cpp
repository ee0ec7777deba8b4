// Server-client throughput against the simulator, each with a baseline in the
// same run; compare items_per_second of each pair:
//   MngCommands_10000InFlight   / RawUdp_10000InFlight      (management commands)
//   NormalCommands_100InFlight  / RawHttp_100InFlight       (normal commands)
//   RelaywireRecords            / PlainSocketRecords        (running-state records)
//   RelaywireSequenced          / RelaywireUnsequenced      (records with sequences and a
//                                                            backlog / without)
// ResumeAfterDroppedLink gives the time from a dropped subscription link to
// the first record replayed on the new one (manual time, loopback), and in
// subscribe_to_record_ms the part from the resuming subscribe's arrival.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "hubwire/client/HubwireApi.h"
#include "outside/relaywire/relaywire.h"
#include "platform/core/Tick.h"
#include "sim/platform/PlatformServer.h"

namespace {

fleetsim::PlatformServer* g_sim = nullptr;
std::atomic<int> g_answered{0};

// Counts each message whatever it holds. The message belongs to the callback, which has to release
// it.
void OnMng(_tagMngCmdMsg* m, void*) {
    g_answered++;
    HUBWIRE_MCReleaseMsg(m);
}
// Stays at -1 until the login callback runs; Setup accepts only 0.
std::atomic<int> g_loginMsg{-1};
void OnLogin(int m, void*) { g_loginMsg = m; }

// Runs once and keeps its result, so the benchmarks that call it share one simulator and one
// login, and after a failure they all skip.
bool Setup() {
    static bool done = [] {
        g_sim = new fleetsim::PlatformServer();
        if (!g_sim->Start()) return false;
        g_sim->Log().SetEnabled(false);
        HUBWIRE_Initialize(0);
        HUBWIRE_RegLoginMsg(nullptr, &OnLogin);
        HUBWIRE_LoginDirSvr("127.0.0.1", g_sim->Port(), "co", "bench", "pw", 1);
        // Gives the login at most 5 s. The two calls after it run in either case, and the result
        // is decided by the last line.
        for (int i = 0; i < 500 && g_loginMsg < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        HUBWIRE_MCStartWork();
        HUBWIRE_MCRegMsgCB(reinterpret_cast<void*>(1), &OnMng);
        return g_loginMsg == 0;
    }();
    return done;
}

// Returns true as soon as the counter reaches want, and false once realMs have passed. It uses
// steady_clock, so the test clock's scale in ResumeAfterDroppedLink does not shorten the limit. It
// looks every 200 us, so a measured time can end that much late.
bool WaitFor(const std::atomic<int>& counter, int want, int realMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (counter.load() < want) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void MngCommands_10000InFlight(benchmark::State& state) {
    if (!Setup()) return state.SkipWithError("no login");
    const int n = 10000;
    for (auto _ : state) {
        // Cleared before the first send, because answers can arrive while the loop is still
        // sending.
        g_answered = 0;
        // Sends without waiting for answers, so as many as 10,000 commands can be open at once.
        for (int i = 0; i < n; ++i) HUBWIRE_MCSendSMS("BENCH001", i, "a", "b");
        if (!WaitFor(g_answered, n, 120000)) return state.SkipWithError("answers missing");
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// MinTime lets the library choose the iteration count, and it may call the function several times
// to find it. State that should survive those calls has to be static or global.
BENCHMARK(MngCommands_10000InFlight)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same 10,000 requests from a plain socket, answered by the same server.
void RawUdp_10000InFlight(benchmark::State& state) {
    if (!Setup()) return state.SkipWithError("no login");
    const int n = 10000;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int big = 4 * 1024 * 1024;
    // Asks for 4 MB of receive buffer for bursts of answers; the kernel may grant less.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(g_sim->Port());
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    std::vector<uint8_t> payload(216, 0);
    std::vector<uint8_t> buf(2920);
    for (auto _ : state) {
        // Counts this iteration's answers. The reader raises it, and the sender reads it to keep
        // its window.
        std::atomic<int> got{0};
        std::thread reader([&] {
            while (got < n) {
                pollfd p{fd, POLLIN, 0};
                // After 2 s without a datagram the reader gives up, so that a lost answer does not
                // keep it waiting forever.
                if (poll(&p, 1, 2000) <= 0) break;
                if (recv(fd, buf.data(), buf.size(), 0) > 0) got++;
            }
        });
        // A window of 500 outstanding requests keeps the server's socket from
        // overflowing, so no datagram is lost on the plain path.
        for (int i = 0; i < n; ++i) {
            while (i - got.load() >= 500) std::this_thread::yield();
            // Requests 0 to 499 get here at once; number 500 has to wait until got is 1. The cast
            // loses nothing, since i stays below 10,000 and fits in 16 bits.
            auto msg = fleetsim::MakeMessage(2, 3, uint16_t(i), 0, "S-1", payload);
            sendto(fd, msg.data(), msg.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        }
        // Only after the join is got final.
        reader.join();
        if (got < n) state.counters["lost"] = n - got;
    }
    close(fd);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(RawUdp_10000InFlight)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

std::atomic<int> g_normalDone{0};
void OnNormal(int, const char*, void*) { g_normalDone++; }

void NormalCommands_100InFlight(benchmark::State& state) {
    if (!Setup()) return state.SkipWithError("no login");
    const int n = 100;
    std::vector<CIHttpCmd*> cmds(n);
    for (auto _ : state) {
        g_normalDone = 0;
        // Each command is opened, given its callback and only then started, so its end cannot be
        // missed. The handles from the previous iteration are closed by now, so their slots are
        // cleared and used again.
        for (auto& c : cmds) {
            c = nullptr;
            HUBWIRE_MNOpenNormalCmd(&c, "BENCH001", "{\"Command\":1}\n", "{\"Text\":\"hello\"}\n");
            HUBWIRE_MNSetNormalCmdCB(c, nullptr, &OnNormal);
            HUBWIRE_MNStartNormalCmd(c);
        }
        if (!WaitFor(g_normalDone, n, 60000)) return state.SkipWithError("replies missing");
        // Closes only after all 100 callbacks have been counted. The closing is part of the
        // measured time, as is the close of each socket in RawHttp_100InFlight.
        for (auto* c : cmds) HUBWIRE_MNCloseNormalCmd(c);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(NormalCommands_100InFlight)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same request text over plain sockets, one thread per request as above.
void RawHttp_100InFlight(benchmark::State& state) {
    if (!Setup()) return state.SkipWithError("no login");
    const int n = 100;
    std::string body = "{\"Text\":\"hello\"}\n";
    // Built once and only read by the threads. The content length comes from the body, here 17
    // bytes including the newline.
    std::string req = "POST /2/74?{\"Command\":1}\n HTTP/1.1 \r\nDate: Sun, Dec 27 2026 10:00:00 GMT\r\nContent-Length: " +
                      std::to_string(body.size()) +
                      "\r\nContent-Type: text/html;charset=utf-8\r\nConnection:Keep-Alive\r\nVersion: x\r\n\r\n" + body;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&] {
                int fd = socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(g_sim->Port());
                inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
                if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0) {
                    send(fd, req.data(), req.size(), MSG_NOSIGNAL);
                    std::string reply;
                    char buf[1460];
                    for (;;) {
                        ssize_t k = recv(fd, buf, sizeof(buf), 0);
                        if (k <= 0) break;
                        reply.append(buf, size_t(k));
                        // The request asks for Keep-Alive, so the end of the reply is found from
                        // its length and not from the link closing. The blank line marks the end
                        // of the head.
                        size_t end = reply.find("\r\n\r\n");
                        if (end != std::string::npos) {
                            size_t cl = reply.find("Content-Length:");
                            // 15 is the length of "Content-Length:", and strtoul skips the space
                            // after it. Without that header the reply counts as complete at the
                            // end of its head.
                            size_t len = cl == std::string::npos ? 0 : std::strtoul(reply.c_str() + cl + 15, nullptr, 10);
                            // The 4 covers the blank line itself: with end at 100 and a length of
                            // 20, the reply is complete at 124 bytes.
                            if (reply.size() >= end + 4 + len) break;
                        }
                    }
                }
                close(fd);
            });
        for (auto& t : threads) t.join();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(RawHttp_100InFlight)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

std::atomic<int> g_records{0};
void OnRunning(const _GPSVehicleState*, void*) { g_records++; }

// Joins n framed messages into one buffer for PushRaw. Each record is 104 bytes with the name in
// front, and the zeros after it terminate the name.
fleetsim::Bytes Records(int n) {
    fleetsim::Bytes all;
    fleetsim::Bytes rec(104, 0);
    std::memcpy(rec.data(), "BENCH001", 8);
    for (int i = 0; i < n; ++i) {
        auto m = fleetsim::MakeMessage(9, 3, 0, 0, "", rec);
        all.insert(all.end(), m.begin(), m.end());
    }
    return all;
}

// The same records without a message head, one entry each, as PushRecords takes them.
std::vector<fleetsim::Bytes> RecordList(int n) {
    fleetsim::Bytes rec(104, 0);
    std::memcpy(rec.data(), "BENCH001", 8);
    return std::vector<fleetsim::Bytes>(size_t(n), rec);
}

void RelaywireRecords(benchmark::State& state) {
    if (!Setup()) return state.SkipWithError("no login");
    const int n = 20000;
    // Opened once and kept, because the library may call this function more than once. The
    // callback and the device are set before the channel starts.
    static CIVRVehiRun* run = [] {
        CIVRVehiRun* h = nullptr;
        HUBWIRE_VROpenVehiRun(&h);
        HUBWIRE_VRSetRunningCB(h, nullptr, &OnRunning);
        HUBWIRE_VRAddDevice(h, 1, "BENCH001");
        HUBWIRE_VRStartVRChan(h);
        return h;
    }();
    (void)run;
    // Waits up to 5 s until the server has the subscription, so that the first batch has a
    // receiver.
    for (int i = 0; i < 500 && g_sim->SubscriberCount(2) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<fleetsim::Bytes> batch = RecordList(n);
    for (auto _ : state) {
        g_records = 0;
        g_sim->PushRecords(2, batch);
        if (!WaitFor(g_records, n, 60000)) return state.SkipWithError("records missing");
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(RelaywireRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A plain socket that subscribes once and reads the same frames in a loop.
void PlainSocketRecords(benchmark::State& state) {
    if (!Setup()) return state.SkipWithError("no login");
    const int n = 20000;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(g_sim->Port());
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) return state.SkipWithError("connect");
    uint8_t sub[8] = {4, 0, 0, 0, 0, 0, 0, 0};  // kind 4: a kind of its own
    auto msg = fleetsim::MakeMessage(9, 1, 1, 0, "S-1", sub, sizeof(sub));
    send(fd, msg.data(), msg.size(), MSG_NOSIGNAL);
    for (int i = 0; i < 500 && g_sim->SubscriberCount(4) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    uint8_t ack[48 + 24];  // the head and the stream's answer
    // MSG_WAITALL collects the whole 72-byte answer, so the stream that follows begins at the head
    // of a record. A partial read here would shift every frame after it.
    recv(fd, ack, sizeof(ack), MSG_WAITALL);
    fleetsim::Bytes batch = Records(n);
    // pending carries an incomplete frame from one read to the next.
    std::vector<uint8_t> buf(65536), pending;
    for (auto _ : state) {
        g_sim->PushRaw(4, batch);
        int got = 0;
        while (got < n) {
            ssize_t k = recv(fd, buf.data(), buf.size(), 0);
            if (k <= 0) return state.SkipWithError("link closed");
            pending.insert(pending.end(), buf.begin(), buf.begin() + k);
            size_t off = 0;
            // A frame's length can be read only when its 48-byte head is there. It is copied out
            // with memcpy because off need not be aligned, and it includes the head, so adding it
            // leads to the next frame.
            while (pending.size() - off >= 48) {
                uint32_t total;
                std::memcpy(&total, &pending[off + 8], 4);
                if (pending.size() - off < total) break;
                off += total;
                ++got;
            }
            // Drops the whole frames and keeps the rest. With frames of 152 bytes, a read of
            // 65,536 bytes into an empty buffer gives 431 frames and leaves 24 bytes.
            pending.erase(pending.begin(), pending.begin() + off);
        }
    }
    close(fd);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(PlainSocketRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// relaywire alone against a server of its own: with sequences and a backlog
// (the default) or a server that keeps none.
struct Direct {
    // Each Direct has its own server, so its subscribers of kind 2 are separate from those on
    // g_sim.
    fleetsim::PlatformServer sim;
    int handle = 0;
    std::atomic<int> records{0};
    std::atomic<uint32_t> firstTick{0};  // tick of the first record after records was reset
    // The callback holds a pointer to this object, so the subscription is closed before the server
    // stops and the members go. A handle of 0 means that none was opened.
    ~Direct() {
        if (handle) RELAYWIRE_CloseSubscribe(handle);
        sim.Stop();
    }
    explicit Direct(bool sequences) {
        if (!sim.Start()) return;  // the log keeps the subscribes (records are not logged)
        // Sequences and backlog are set before the client subscribes, so they are in place for its
        // first subscription.
        sim.SetSubscriptionSequences(sequences);
        sim.SetSubscriptionBacklog(200000, 120000);
        RELAYWIRE_OpenSubscribe(&handle, 2);
        RELAYWIRE_SetSubsServer(handle, "127.0.0.1", sim.Port());
        // The lambda captures nothing and gets the object through the user pointer instead.
        RELAYWIRE_SetSubsDataCB(handle, this, [](int, const void*, int length, int notice, void* u) {
            auto* d = static_cast<Direct*>(u);
            // Only data of a record's size counts; notices are passed over. The increment yields
            // the old count, so just the first record after a reset stores its tick.
            if (notice == 0 && length == 104 && d->records++ == 0) d->firstTick = platform::GetTickCount();
            return 0;
        });
        // Started last, when the server address and the callback are set.
        RELAYWIRE_StartWork(handle);
        for (int i = 0; i < 500 && sim.SubscriberCount(2) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};

void DirectRecords(benchmark::State& state, Direct& d) {
    // Also catches a Direct whose server did not start or whose client never subscribed within its
    // 5 s wait.
    if (d.sim.SubscriberCount(2) == 0) return state.SkipWithError("no subscription");
    const int n = 20000;
    std::vector<fleetsim::Bytes> batch = RecordList(n);
    for (auto _ : state) {
        d.records = 0;
        d.sim.PushRecords(2, batch);
        if (!WaitFor(d.records, n, 60000)) return state.SkipWithError("records missing");
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// Made on first use, closed in main() before the library stops.
std::unique_ptr<Direct> g_sequenced, g_unsequenced;
// RelaywireSequenced and ResumeAfterDroppedLink share this link; the second needs the backlog to
// get its record replayed.
Direct& Sequenced() {
    if (!g_sequenced) g_sequenced = std::make_unique<Direct>(true);
    return *g_sequenced;
}
void RelaywireSequenced(benchmark::State& state) { DirectRecords(state, Sequenced()); }
void RelaywireUnsequenced(benchmark::State& state) {
    if (!g_unsequenced) g_unsequenced = std::make_unique<Direct>(false);
    DirectRecords(state, *g_unsequenced);
}
BENCHMARK(RelaywireSequenced)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(RelaywireUnsequenced)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The link is dropped by the server; a record pushed at that moment waits in
// the backlog and is the first one replayed. The clock runs 200 times faster,
// so that the one immediate reconnect per retry interval is due again after
// 50 ms between iterations.
void ResumeAfterDroppedLink(benchmark::State& state) {
    Direct& d = Sequenced();
    if (d.sim.SubscriberCount(2) == 0) return state.SkipWithError("no subscription");
    // The scale applies to the whole process, so each way out after this line has to reset it, or
    // later benchmarks would run with the fast clock.
    platform::testclock::SetScale(200);
    fleetsim::Bytes rec(104, 0);
    double fromSubscribe = 0;  // real ms from the resuming subscribe's arrival to the first record
    for (auto _ : state) {
        // 60 ms of real time are 12 s on the scaled clock, against the 10 s that 50 ms stand for.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        d.records = 0;
        const auto t0 = std::chrono::steady_clock::now();
        // The drop comes before the push, so that the record goes through the backlog and not over
        // the old link.
        d.sim.DropSubscriptionLinks();
        d.sim.PushRecord(2, rec);
        if (!WaitFor(d.records, 1, 10000)) {
            platform::testclock::Reset();
            return state.SkipWithError("no replayed record");
        }
        // Manual time is given in seconds. It leaves out the sleep above but includes the polling
        // step of WaitFor, which the tick taken in the callback avoids.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        // The log may hold more than one subscribe, such as the first one from the constructor, so
        // the last entry is used. Ticks run at the scaled rate: a difference of 400 is 2 ms of
        // real time.
        auto subscribes = d.sim.Log().Select(fleetsim::Is(fleetsim::Transport::Subscribe, 9, 1));
        if (!subscribes.empty())
            fromSubscribe += platform::TickDiff(d.firstTick.load(), subscribes.back().tick) / 200.0;
        // Emptied so that the next iteration cannot pick up this one's subscribe.
        d.sim.Log().Clear();
    }
    platform::testclock::Reset();
    state.counters["subscribe_to_record_ms"] = fromSubscribe / double(state.iterations());
}
// The time comes from SetIterationTime, and the count is fixed because each pass also sleeps 60 ms
// that the library would not see.
BENCHMARK(ResumeAfterDroppedLink)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The simulator and the library stay up until exit; the log-out is sent
    // when the library unloads.
    g_sequenced.reset();
    // Resetting is harmless if a filter left the benchmark out and the pointer is still null.
    g_unsequenced.reset();
    HUBWIRE_MCStopWork();
    HUBWIRE_UnInitialize();
    // g_sim is null when no benchmark that calls Setup was run, for example with a filter for
    // RelaywireSequenced alone.
    if (g_sim) g_sim->Stop();
    return 0;
}
