// Socket pool loopback throughput against a plain blocking send/recv pair
// (same run, same byte counts), and the task pool's call rate and the delay
// between two calls of one object with 200 objects on 2 threads.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sockbench/sockbench.h"
#include "taskbench/taskbench.h"

namespace {

// Shared out among the connections: one carries all 32 MB, each of 64 carries 524288 bytes.
constexpr size_t kBytesPerIteration = 32u * 1024 * 1024;

// Connected loopback TCP pairs (a, b).
std::vector<std::pair<int, int>> MakePairs(int n) {
    int ls = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(ls, 128);
    socklen_t l = sizeof(a);
    // The address was bound with port 0, so the system chose the port; it is read back here for
    // the connects below.
    getsockname(ls, reinterpret_cast<sockaddr*>(&a), &l);
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < n; ++i) {
        int c = socket(AF_INET, SOCK_STREAM, 0);
        // Connecting before accepting works on one thread because the kernel completes the
        // handshake in the listen queue. One connection is pending at a time, so accept returns
        // its other end.
        connect(c, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        int s = accept(ls, nullptr, nullptr);
        out.emplace_back(c, s);
    }
    close(ls);
    return out;
}

// Sends exactly `bytes` bytes in pieces of up to 64 KB. send may take less than it is offered, so
// what it returns is subtracted. MSG_NOSIGNAL turns a closed peer into an error return instead of
// a SIGPIPE that would end the program.
void Writer(int fd, size_t bytes) {
    std::vector<char> b(65536, 'x');
    while (bytes) {
        ssize_t n = send(fd, b.data(), std::min(bytes, b.size()), MSG_NOSIGNAL);
        if (n <= 0) return;
        bytes -= static_cast<size_t>(n);
    }
}

void BM_PlainBlockingPair(benchmark::State& state) {
    const int conns = static_cast<int>(state.range(0));
    auto pairs = MakePairs(conns);
    const size_t per = kBytesPerIteration / conns;
    for (auto _ : state) {
        std::vector<std::thread> t;
        // A writer and a reader thread for each pair. The reader stops at the same count the
        // writer sends, so the sockets are empty again when the next iteration reuses them.
        for (auto& p : pairs) {
            t.emplace_back(Writer, p.first, per);
            t.emplace_back([fd = p.second, per] {
                std::vector<char> b(65536);
                size_t got = 0;
                while (got < per) {
                    ssize_t n = recv(fd, b.data(), b.size(), 0);
                    if (n <= 0) return;
                    got += static_cast<size_t>(n);
                }
            });
        }
        for (auto& x : t) x.join();
    }
    for (auto& p : pairs) {
        close(p.first);
        close(p.second);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * per * conns));
}

// Shared by the callbacks of all connections and the benchmark thread, hence the atomics. It must
// outlive each connection that was given its address.
struct Counter {
    std::atomic<size_t> bytes{0};
    std::atomic<int> frees{0};
    std::mutex m;
    std::condition_variable cv;
};

// Takes just the length of the received piece; `u` is the Counter registered with the callback.
int CountRecv(SOCKBENCH_BUFFER* rec, uint32_t, void* u) {
    auto* c = static_cast<Counter*>(u);
    c->bytes.fetch_add(rec->wLength);
    c->cv.notify_all();
    return 0;
}
int CountFree(void* u) {
    auto* c = static_cast<Counter*>(u);
    c->frees.fetch_add(1);
    c->cv.notify_all();
    return 0;
}

// Blocking writers on one side, the pool receiving (callbacks) on the other.
void BM_SocketPoolReceive(benchmark::State& state) {
    const int conns = static_cast<int>(state.range(0));
    SOCKBENCH_Initialize();
    SOCKBENCH_StartSockbench(256, 2000);
    auto pairs = MakePairs(conns);
    Counter counter;
    std::vector<uint32_t> handles;
    for (auto& p : pairs) {
        uint32_t h = 0;
        SOCKBENCH_OpenConnect(&h);
        // Both callbacks are set before the socket is bound, so that the first bytes are already
        // counted.
        SOCKBENCH_SetConnRecvDataCB(h, &counter, CountRecv);
        SOCKBENCH_SetConnFreeConnectCB(h, &counter, CountFree);
        SOCKBENCH_BindTcpConn(h, p.second);
        handles.push_back(h);
    }
    const size_t per = kBytesPerIteration / conns;
    for (auto _ : state) {
        // The counter is never reset, so each iteration aims at the total so far plus its own
        // share: with 32 MB already received, the second waits for 64 MB. This holds because the
        // iteration before waited for all of its bytes.
        const size_t target = counter.bytes.load() + per * conns;
        std::vector<std::thread> t;
        for (auto& p : pairs) t.emplace_back(Writer, p.first, per);
        {
            std::unique_lock<std::mutex> lk(counter.m);
            counter.cv.wait(lk, [&] { return counter.bytes.load() >= target; });
        }
        for (auto& x : t) x.join();
    }
    for (uint32_t h : handles) SOCKBENCH_CloseTcpConn(h);
    {
        std::unique_lock<std::mutex> lk(counter.m);
        // The callbacks write to `counter` on this stack, so the function waits until each
        // connection has reported its release.
        counter.cv.wait(lk, [&] { return counter.frees.load() == conns; });
    }
    // Just the writers' ends are closed here; the other ends were handed to the pool by
    // SOCKBENCH_BindTcpConn.
    for (auto& p : pairs) close(p.first);
    SOCKBENCH_StopSockbench();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * per * conns));
}

// Measures the time from the start of one call to the start of the next. The fields are plain, not
// atomic, so they are read only after the pool has been stopped.
struct Timed : CTaskbenchThreadBase {
    std::chrono::steady_clock::time_point last{};
    double maxGapMs = 0;
    double sumGapMs = 0;
    uint64_t calls = 0;
    int RunOnce() override {
        auto now = std::chrono::steady_clock::now();
        // The first call has nothing before it to measure from, so n calls give n - 1 gaps.
        if (calls) {
            double g = std::chrono::duration<double, std::milli>(now - last).count();
            sumGapMs += g;
            maxGapMs = std::max(maxGapMs, g);
        }
        last = now;
        ++calls;
        return 1;
    }
};

// 200 objects on 2 threads for one second per iteration.
void BM_TaskPool200On2(benchmark::State& state) {
    TASKBENCH_Initialize();
    uint64_t calls = 0;
    double sumGap = 0, maxGap = 0;
    uint64_t gaps = 0;
    for (auto _ : state) {
        void* pool = TASKBENCH_StartTaskbench(2);
        std::vector<std::unique_ptr<Timed>> objs;
        for (int i = 0; i < 200; ++i) {
            objs.push_back(std::make_unique<Timed>());
            TASKBENCH_AddTPThread(pool, objs.back().get());
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // The pool was given raw pointers, so the objects are taken out and the pool stopped
        // before `objs` frees them.
        for (auto& o : objs) TASKBENCH_DelTPThread(o.get());
        TASKBENCH_StopTaskbench(pool);
        for (auto& o : objs) {
            calls += o->calls;
            sumGap += o->sumGapMs;
            // An object that was never called adds 0; without the test, 0 - 1 would wrap to a huge
            // unsigned number.
            gaps += o->calls ? o->calls - 1 : 0;
            maxGap = std::max(maxGap, o->maxGapMs);
        }
    }
    // An iteration lasts about one second, so calls per iteration stand for calls per second:
    // 800000 calls in 2 iterations show 400000.
    state.counters["calls_per_s"] = benchmark::Counter(static_cast<double>(calls) / state.iterations());
    state.counters["mean_gap_ms"] = gaps ? sumGap / gaps : 0;
    state.counters["max_gap_ms"] = maxGap;
}

}  // namespace

BENCHMARK(BM_PlainBlockingPair)->Arg(1)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SocketPoolReceive)->Arg(1)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TaskPool200On2)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
