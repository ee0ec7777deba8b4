// Playback download against the playback simulator on loopback: a recording
// of about 64 MB (a 352x288 libx264 clip at 25 pictures a second, with its
// GPS blocks) saved through the PB exports into a recording file, beside a
// plain socket read of the same stream from the same server into a file in
// the same run. Both count the stream's bytes (MB/s).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/Socket.h"
#include "sim/media/PlaybackMediaSim.h"
#include "sim/platform/Recordings.h"
#include "streamio/StreamioApi.h"

namespace {

constexpr uint64_t kTarget = 64ull << 20;

// The recording, its server and the output folder that both benchmarks share. The constructor
// fills the members in order: the simulator must run before its clip can be measured, and the
// clip's size decides how long the recording is.
struct Bench {
    std::shared_ptr<fleetsim::RecordStore> store = std::make_shared<fleetsim::RecordStore>();
    std::unique_ptr<sim::PlaybackMediaSim> sim;
    fleetsim::Recording rec;
    uint64_t streamBytes = 0;  // what the server sends after its reply
    std::string folder;
    // Stays false when the simulator does not start; the benchmarks then skip with an error and
    // touch neither `rec` nor `folder`.
    bool ok = false;
    Bench() {
        STREAMIO_Initialize(0, 128, 2000, 2);
        sim::PlaybackClipOptions o;
        o.width = 352;
        o.height = 288;
        o.fps = 25;
        o.gop = 50;
        o.clipPictures = 100;
        sim = std::make_unique<sim::PlaybackMediaSim>(store, o);
        if (!sim->Start()) return;
        uint64_t clipBytes = 0;
        for (const auto& p : sim->Clip()->pictures) clipBytes += p.size();
        // Mean picture size times 25. A clip of 800000 bytes in 100 pictures gives 200000 bytes a
        // second.
        const uint64_t perSecond = clipBytes * 25 / sim->Clip()->pictures.size();
        rec.device = "PB-BENCH";
        rec.name = "/mnt/sd/bench.264";
        rec.year = 2026;
        rec.month = 6;
        rec.day = 1;
        rec.begin = 0;
        // The length in seconds that reaches kTarget; the 1 makes up for the integer division.
        // With 200000 bytes a second: 67108864 / 200000 = 335, so 336.
        rec.end = int32_t(kTarget / perSecond + 1);
        rec.seed = 3;
        store->Add(rec);
        auto r = sim->Recording(rec.device, rec.name);
        streamBytes = 8 + 8 + 16 + 120 + 8;  // the head frame and the end frame
        // Each frame counts 32 bytes on top of its own data: ten frames of 1000 bytes add 10320 to
        // the 160 above. The plain read waits for exactly this sum, so it must follow any change
        // in what the server sends.
        for (const auto& f : r->Frames()) streamBytes += 32 + r->Bytes(f).size();
        char tmp[] = "/tmp/bench_playback.XXXXXX";
        folder = mkdtemp(tmp);
        ok = true;
    }
    ~Bench() {
        // The simulator goes before the library is shut down, the reverse of the constructor. Left
        // to the member's own destruction, it would go after.
        sim.reset();
        STREAMIO_UnInitialize();
        if (!folder.empty()) {
            std::string cmd = "rm -rf '" + folder + "'";
            (void)!system(cmd.c_str());
        }
    }
    // Builds the request from `rec`, so that it names the very recording put in the store. The
    // struct starts zeroed; device and file name must fit their arrays with the closing NUL, as
    // strcpy does not check.
    _tagGPSFile File() const {
        _tagGPSFile f{};
        std::strcpy(f.szFile, rec.name.c_str());
        std::strcpy(f.szDevIDNO, rec.device.c_str());
        f.nYear = rec.year;
        f.nMonth = rec.month;
        f.nDay = rec.day;
        f.nBegTime = rec.begin;
        f.nEndTime = rec.end;
        f.nRecordKind = 1;
        return f;
    }
};

Bench& TheBench() {
    // Built at the first call, which both benchmarks make before their timed loop, and kept until
    // the program exits.
    static Bench b;
    return b;
}

struct Waiter {
    std::mutex m;
    std::condition_variable cv;
    int code = 0;
    static int OnMsg(int code, void* user) {
        auto* w = static_cast<Waiter*>(user);
        // Just these two codes end the wait; other messages are passed over. The caller takes -12
        // as success and -18 as failure.
        if (code != -12 && code != -18) return 0;
        std::lock_guard<std::mutex> l(w->m);
        w->code = code;
        w->cv.notify_all();
        return 0;
    }
    int Wait() {
        std::unique_lock<std::mutex> l(m);
        // The code is tested under the lock, so a message that came before Wait() is not lost.
        // After 120 s without one the code is still 0, which the caller reports as an incomplete
        // download.
        cv.wait_for(l, std::chrono::seconds(120), [&] { return code != 0; });
        return code;
    }
};

void BM_PlaybackDownload64MB(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.ok) {
        state.SkipWithError("no libx264 or no port");
        return;
    }
    const _tagGPSFile f = b.File();
    const std::string path = b.folder + "/down.rec";
    for (auto _ : state) {
        unlink(path.c_str());
        Waiter w;
        STREAMIO_HANDLE h = nullptr;
        STREAMIO_PBOpenPlayBack(&h);
        STREAMIO_PBSetRealServer(h, "127.0.0.1", b.sim->DirPort(), "");
        // Set before the download starts so that its end cannot be missed. `w` lives on this stack
        // frame, so the handle is closed before the iteration ends.
        STREAMIO_PBSetPlayMsgCallBack(h, &w, &Waiter::OnMsg);
        // The times are in seconds and are turned into milliseconds: 336 s become 336000.
        STREAMIO_PBStartDown(h, &f, 0, 0, (f.nEndTime - f.nBegTime) * 1000, 0, path.c_str(), 0);
        // SkipWithError does not leave the loop body, so the stop and close calls below still run.
        if (w.Wait() != -12) state.SkipWithError("download incomplete");
        STREAMIO_PBStopDown(h);
        STREAMIO_PBClosePlayback(h);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(b.streamBytes));
}
BENCHMARK(BM_PlaybackDownload64MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same request on a plain blocking socket; every byte after the reply
// head goes to a file until the whole stream came.
void BM_PlaybackDownload64MBPlainRead(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.ok) {
        state.SkipWithError("no libx264 or no port");
        return;
    }
    // A 48-byte head and a 624-byte body, zeroed, so fields not set below are 0 and both names end
    // in NUL. The length at offset 8 counts head and body: 672.
    std::string q(48 + 624, '\0');
    q[0] = 0x23;
    q[1] = 0x08;
    q[5] = 3;
    const uint16_t sub = 5;
    std::memcpy(&q[6], &sub, 2);
    const uint32_t total = uint32_t(q.size()), kind = 9;
    std::memcpy(&q[8], &total, 4);
    std::memcpy(&q[48], &kind, 4);
    std::memcpy(&q[48 + 4], b.rec.device.data(), b.rec.device.size());
    std::memcpy(&q[48 + 64], b.rec.name.data(), b.rec.name.size());
    const std::string path = b.folder + "/plain.rec";
    std::vector<char> buf(1 << 18);
    for (auto _ : state) {
        int s = platform::net::ConnectTcp(platform::net::Loopback(b.sim->Media().Port()), 5000);
        if (s < 0) {
            state.SkipWithError("no connection");
            break;
        }
        // With O_NONBLOCK set, recv would return -1 whenever no data is waiting, and the loop
        // below would take that for the end.
        fcntl(s, F_SETFL, fcntl(s, F_GETFL) & ~O_NONBLOCK);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        send(s, q.data(), q.size(), MSG_NOSIGNAL);
        uint64_t want = 48 + b.streamBytes, got = 0;
        while (got < want) {
            const ssize_t n = recv(s, buf.data(), buf.size(), 0);
            if (n <= 0) break;
            // Leaves the 48-byte reply head out of the file even when it comes in parts: with 40
            // bytes got and 100 arriving, 8 are skipped and 92 written.
            const size_t skip = got < 48 ? size_t(std::min<uint64_t>(48 - got, uint64_t(n))) : 0;
            got += uint64_t(n);
            if (write(fd, buf.data() + skip, size_t(n) - skip) != ssize_t(size_t(n) - skip)) break;
        }
        close(fd);
        close(s);
        if (got != want) state.SkipWithError("plain read incomplete");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(b.streamBytes));
}
BENCHMARK(BM_PlaybackDownload64MBPlainRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
