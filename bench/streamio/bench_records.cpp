// Record search and download against the simulator's data server on
// loopback, each beside a plain socket read of the same bytes from the same
// server in the same run:
//  - Search: 10,000 file entries of one day (entries/s); the baseline reads
//    the answer's bytes from a socket and drops them.
//  - Download: a 32 MiB recording into a fresh file (MB/s); the baseline
//    reads the same frame stream from a socket into a file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "basekit/foundation/records/GPSFile.h"
#include "platform/net/Socket.h"
#include "sim/platform/DataServer.h"
#include "sim/platform/PlatformServer.h"
#include "sim/platform/Recordings.h"
#include "streamio/StreamioApi.h"

namespace {

using fleetsim::Bytes;

// One Sim, built on first use and shared by the whole program, holds the directory and data
// servers, the generated entries, the big recording and a scratch folder. The library benchmarks
// open a handle, hang callbacks with a stack Waiter on it, start it, block in Wait and close the
// handle. The plain benchmarks build the 624-byte request block by hand and pass it to PlainLink
// with a byte count worked out beforehand, which has to match what the server sends.
constexpr int kEntries = 10000;
constexpr uint32_t kFileSize = 32u << 20;
// The server is told to serve in pieces of this size, and the plain download derives its frame
// count from it, so both must use this one constant.
constexpr size_t kChunk = 16384;

struct Sim {
    fleetsim::PlatformServer dir;
    fleetsim::DataServer data;
    std::shared_ptr<fleetsim::RecordStore> store = std::make_shared<fleetsim::RecordStore>();
    fleetsim::Recording big;
    std::string folder;
    Sim() {
        dir.Start();
        data.Start();
        dir.Log().SetEnabled(false);
        data.Log().SetEnabled(false);
        data.Attach(dir, 7);
        store->Generate("B1", 2026, 6, 1, kEntries, 1000, 5);
        // The recording sits on another device than the generated entries: its date is the same,
        // and under B1 it would make the search count 10,001.
        big.device = "B2";
        big.name = "/mnt/sd/big.264";
        big.year = 2026;
        big.month = 6;
        big.day = 1;
        big.size = kFileSize;
        big.seed = 99;
        store->Add(big);
        data.ServeRecordings(store, {}, kChunk);
        STREAMIO_SetDirSvr("127.0.0.1", dir.Port());
        STREAMIO_SetSession("BENCH");
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array, not a
        // pointer to a literal.
        char tmp[] = "/tmp/bench_records.XXXXXX";
        folder = mkdtemp(tmp);
    }
    ~Sim() {
        std::string cmd = "rm -rf '" + folder + "'";
        (void)!system(cmd.c_str());
    }
};

Sim& TheSim() {
    static Sim sim;
    return sim;
}

// The callbacks reach this object through a raw pointer, so a handle must be closed before its
// Waiter leaves scope. files has no lock: it is read only after Wait has returned, which counts on
// the file callbacks coming before the final message.
struct Waiter {
    std::mutex m;
    std::condition_variable cv;
    int done = 0;
    int64_t files = 0;
    static void OnMsg(int code, int, void* user) {
        auto* w = static_cast<Waiter*>(user);
        // Codes 1 and 3 both end the wait, but the benchmarks accept only 3; other codes pass
        // without waking anyone.
        if (code != 1 && code != 3) return;
        std::lock_guard<std::mutex> l(w->m);
        w->done = code;
        w->cv.notify_all();
    }
    static void OnFile(_tagGPSFile*, void* user) { ++static_cast<Waiter*>(user)->files; }
    int Wait() {
        std::unique_lock<std::mutex> l(m);
        // The predicate covers a run that finishes before Wait is entered. After 60 seconds
        // without a final code the result is 0, which callers treat as failure.
        cv.wait_for(l, std::chrono::seconds(60), [&] { return done != 0; });
        return done;
    }
};

// A 3/5 link read with a plain socket: every byte after the reply head goes
// to `fd` (or is dropped when fd < 0) until `expected` bytes came.
bool PlainLink(const Bytes& block, uint64_t expected, int fd) {
    int s = platform::net::ConnectTcp(platform::net::Loopback(TheSim().data.Port()), 5000);
    if (s < 0) return false;
    // On a non-blocking socket, recv would return -1 as soon as no data was ready, and the loop
    // below would take that for the end.
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) & ~O_NONBLOCK);  // plain blocking reads
    Bytes msg = fleetsim::MakeMessage(3, 5, 0, 0, "", block);
    fleetsim::WriteAll(s, msg.data(), msg.size());
    std::vector<uint8_t> buf(1 << 16);
    // The 48-byte head is read on its own, so got counts only what follows it.
    uint8_t head[48];
    if (!fleetsim::ReadExact(s, head, 48, nullptr)) return false;
    uint64_t got = 0;
    while (got < expected) {
        ssize_t n = recv(s, buf.data(), buf.size(), 0);
        if (n <= 0) break;
        got += uint64_t(n);
        if (fd >= 0 && write(fd, buf.data(), size_t(n)) != n) break;
    }
    Bytes end = fleetsim::Frame(8);
    fleetsim::WriteAll(s, end.data(), end.size());
    close(s);
    // Both a short stream and surplus bytes picked up by the last recv give false.
    return got == expected;
}

void BM_Search10k(benchmark::State& state) {
    Sim& sim = TheSim();
    for (auto _ : state) {
        Waiter w;
        void* h = nullptr;
        STREAMIO_SFOpenSrchFile(&h, "B1", 1, 2);
        STREAMIO_SFSetSearchMsgCB(h, &w, &Waiter::OnMsg);
        STREAMIO_SFSetSearchFileCB(h, &w, &Waiter::OnFile);
        // The date is the one the store was filled for, and 86399 is the last second of a day (24
        // * 3600 - 1).
        STREAMIO_SFStartSearchFile(h, 2026, 6, 1, 1, 2, 0, 86399, 0);
        if (w.Wait() != 3 || w.files != kEntries) state.SkipWithError("search incomplete");
        STREAMIO_SFCloseSearchFile(h);
    }
    (void)sim;
    state.SetItemsProcessed(state.iterations() * kEntries);
}
// Wall time is used because the benchmark thread mostly sleeps in Wait, so its CPU time would miss
// the work.
BENCHMARK(BM_Search10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Search10kPlainRead(benchmark::State& state) {
    // Fields not set below stay zero, which also terminates the two-character device name. Date
    // and end second repeat the values given to the library search.
    Bytes block(624, 0);
    fleetsim::PutU32(&block[0], 2);
    std::memcpy(&block[4], "B1", 2);
    fleetsim::PutU32(&block[40], 2026);
    fleetsim::PutU32(&block[44], 6);
    fleetsim::PutU32(&block[48], 1);
    fleetsim::PutU16(&block[54], 2);
    fleetsim::PutU32(&block[60], 86399);
    // Each entry takes 16 + 316 bytes and 8 more close the sum: 10,000 * 332 + 8 = 3,320,008.
    const uint64_t expected = uint64_t(kEntries) * (16 + 316) + 8;
    for (auto _ : state)
        if (!PlainLink(block, expected, -1)) state.SkipWithError("plain read incomplete");
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_Search10kPlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Download32MiB(benchmark::State& state) {
    Sim& sim = TheSim();
    _tagGPSFile f{};
    std::strcpy(f.szFile, sim.big.name.c_str());
    std::strcpy(f.szDevIDNO, "B2");
    f.nFileLen = kFileSize;
    const std::string path = sim.folder + "/down.264";
    for (auto _ : state) {
        unlink(path.c_str());
        Waiter w;
        void* h = nullptr;
        STREAMIO_DFOpenDownFile(&h, 0);
        STREAMIO_DFSetDFileMsgCB(h, &w, &Waiter::OnMsg);
        STREAMIO_DFStartDownFile(h, &f, path.c_str());
        if (w.Wait() != 3) state.SkipWithError("download incomplete");
        STREAMIO_DFCloseDownFile(h);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kFileSize));
}
BENCHMARK(BM_Download32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Download32MiBPlainRead(benchmark::State& state) {
    Sim& sim = TheSim();
    Bytes block(624, 0);
    fleetsim::PutU32(&block[0], 3);
    std::memcpy(&block[4], "B2", 2);
    std::memcpy(&block[36], sim.big.name.data(), sim.big.name.size());
    // Rounds up so that a partial last piece would count: 33,554,432 / 16,384 gives exactly 2,048
    // here.
    const uint64_t chunks = (kFileSize + kChunk - 1) / kChunk;
    // 33,554,432 + 2,048 * 16 + 8 = 33,587,208 bytes. PlainLink writes them all, so plain.264 ends
    // up larger than the recording.
    const uint64_t expected = uint64_t(kFileSize) + chunks * 16 + 8;
    const std::string path = sim.folder + "/plain.264";
    for (auto _ : state) {
        unlink(path.c_str());
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (!PlainLink(block, expected, fd)) state.SkipWithError("plain read incomplete");
        close(fd);
    }
    // Only the recording's own bytes are counted, not the framing, which keeps the rate comparable
    // with the library download.
    state.SetBytesProcessed(state.iterations() * int64_t(kFileSize));
}
BENCHMARK(BM_Download32MiBPlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
