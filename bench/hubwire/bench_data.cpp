// Data-server transfers against the simulator, each with a baseline in the
// same run; compare the times of each pair:
//   DeviceListPlain_100000   / RawLoopback_DeviceListPlain
//   DeviceListZipped_100000  / RawLoopback_DeviceListZipped + InflateOnly_DeviceList
//   Upload_64MB              / RawLoopback_64MB (and RawLoopback_64MB_4KPieces)
//   Md5_64MB                 / Md5sum_64MB
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "hubwire/client/HubwireApi.h"
#include "hubwire/netcommon/Md5Digest.h"
#include "sim/platform/DataServer.h"
#include "sim/platform/PlatformServer.h"

namespace {

// RunDeviceList expects one record callback per company and two per vehicle, so these two numbers
// fix both the size of the lists and the count that it checks.
constexpr uint32_t kVehicles = 100000;
constexpr uint32_t kCompanies = 1000;
constexpr size_t kUploadBytes = 64u << 20;

fleetsim::PlatformServer* g_sim = nullptr;
fleetsim::DataServer* g_data = nullptr;
// Holds -1 until the login callback has run, which is how Setup tells "no message yet" from a
// result.
std::atomic<int> g_loginMsg{-1};
void OnLogin(int m, void*) { g_loginMsg = m; }

// Built on the first call and kept for the whole run. The benchmarks call it before their timing
// loop, so building the list is not measured, and the reference stays valid for the handler that
// sends it.
const fleetsim::Bytes& PlainList() {
    static fleetsim::Bytes b = fleetsim::DevListPlain(kCompanies, kVehicles, kVehicles);
    return b;
}
const fleetsim::Bytes& ZippedList() {
    static fleetsim::Bytes b = fleetsim::DevListZipped(kCompanies, kVehicles, kVehicles);
    return b;
}
// The file is written once per process, and the process id in its name keeps parallel runs apart.
std::string UploadFile() {
    static std::string path = [] {
        std::string p = "/tmp/bench_hubwire_upload_" + std::to_string(getpid());
        std::vector<uint8_t> data(kUploadBytes);
        // The pattern shifts by one every 4096 bytes, so neighbouring blocks differ: byte 0 is 0,
        // byte 1 is 31, and byte 4096 is 1, because 4096 * 31 is a multiple of 256 and i >> 12
        // adds 1.
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31 + (i >> 12));
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return p;
    }();
    return path;
}

// The list that the stream handler sends. RunDeviceList must set it before a download starts,
// because the handler dereferences it without a test.
const fleetsim::Bytes* volatile g_reply = nullptr;

// The static initializer runs once, so all benchmarks share one simulator and one login. A failure
// is remembered too: each later caller gets false and skips.
bool Setup() {
    static bool done = [] {
        g_sim = new fleetsim::PlatformServer();
        if (!g_sim->Start()) return false;
        g_sim->Log().SetEnabled(false);
        g_data = new fleetsim::DataServer();
        if (!g_data->Start()) return false;
        g_data->Attach(*g_sim, 1);
        // The device list is written straight from the prepared buffer.
        g_sim->SetTcpStreamHandler(2, 76, [](const fleetsim::Received&, int fd, const std::atomic<bool>*) {
            const fleetsim::Bytes& p = *g_reply;
            fleetsim::Bytes head = fleetsim::MakeMessage(2, 77, 0, 0, "", nullptr, 0);
            // The head was made for an empty payload, so its length field at offset 8 is
            // overwritten with the 48 bytes of the head plus the list that follows it.
            fleetsim::PutU32(&head[8], uint32_t(48 + p.size()));
            fleetsim::WriteAll(fd, head.data(), head.size());
            fleetsim::WriteAll(fd, p.data(), p.size());
            char b;
            // Keeps the handler in place until the client closes its end or the read fails; bytes
            // that arrive meanwhile are dropped.
            while (recv(fd, &b, 1, 0) > 0) {}
        });
        HUBWIRE_Initialize(0);
        HUBWIRE_RegLoginMsg(nullptr, &OnLogin);
        HUBWIRE_LoginDirSvr("127.0.0.1", g_sim->Port(), "co", "bench", "pw", 1);
        // Waits at most 500 * 10 ms = 5 s for the login callback. If none comes, the value is
        // still -1 and the setup fails.
        for (int i = 0; i < 500 && g_loginMsg < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return g_loginMsg == 0;
    }();
    return done;
}

std::atomic<int> g_records{0};
std::atomic<int> g_end{0};
// Messages 2 and 3 end a download and 3 is the one accepted as success; any other message counts
// as one record.
void OnDown(int m, void*, void*) {
    if (m == 2 || m == 3) g_end = m;
    else g_records++;
}

void RunDeviceList(benchmark::State& state, const fleetsim::Bytes& reply) {
    if (!Setup()) return state.SkipWithError("no login");
    g_reply = &reply;
    for (auto _ : state) {
        // Both values are cleared before the download is opened, so the checks below see this
        // iteration alone.
        g_records = 0;
        g_end = 0;
        void* h = nullptr;
        HUBWIRE_DEVOpenDevDownEx(&h);
        // Registered before the start, so that no record can arrive without being counted.
        HUBWIRE_DEVRegDevDownCBEx(h, nullptr, &OnDown);
        HUBWIRE_DEVStartDevDownEx(h, 0, 0);
        while (g_end.load() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        HUBWIRE_DEVCloseDevDownEx(h);
        // The expected count is 1,000 + 2 * 100,000 = 201,000 records.
        if (g_end != 3 || g_records != int(kCompanies + 2 * kVehicles)) state.SkipWithError("download failed");
    }
    // Counts the bytes sent, which for the zipped list is the compressed size.
    // InflateOnly_DeviceList counts the unpacked size, so compare times there and not bytes per
    // second.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply.size()));
}

void DeviceListPlain_100000(benchmark::State& state) { RunDeviceList(state, PlainList()); }
void DeviceListZipped_100000(benchmark::State& state) { RunDeviceList(state, ZippedList()); }

// A plain send loop and recv loop over loopback TCP.
void RawTransfer(benchmark::State& state, const uint8_t* data, size_t size, size_t piece) {
    int ls = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is 0, so the kernel picks a free one; getsockname then writes it
    // back into a, which the connect below uses.
    bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len);
    listen(ls, 4);
    std::vector<uint8_t> in(size);
    for (auto _ : state) {
        // The sender gets a new connection in each iteration, so connecting and starting the
        // thread are part of the measured time. The connect can complete through the listen
        // backlog before accept runs.
        std::thread sender([&] {
            int s = accept(ls, nullptr, nullptr);
            size_t off = 0;
            while (off < size) {
                // A send may take less than asked, so off advances by what was really sent. With
                // 64 MB in pieces of 4112 and no short sends, that makes 16,320 full pieces and a
                // last one of 1,024 bytes. MSG_NOSIGNAL turns a closed peer into an error instead
                // of a SIGPIPE.
                ssize_t n = send(s, data + off, std::min(piece, size - off), MSG_NOSIGNAL);
                if (n <= 0) break;
                off += size_t(n);
            }
            close(s);
        });
        int c = socket(AF_INET, SOCK_STREAM, 0);
        connect(c, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        size_t got = 0;
        while (got < size) {
            ssize_t n = recv(c, in.data() + got, std::min<size_t>(size - got, 1 << 20), 0);
            if (n <= 0) break;
            got += size_t(n);
        }
        close(c);
        // The thread uses variables of this function by reference, so it must end before the
        // iteration does.
        sender.join();
        benchmark::DoNotOptimize(in.data());
    }
    close(ls);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void RawLoopback_DeviceListPlain(benchmark::State& state) {
    RawTransfer(state, PlainList().data(), PlainList().size(), 1 << 20);
}
void RawLoopback_DeviceListZipped(benchmark::State& state) {
    RawTransfer(state, ZippedList().data(), ZippedList().size(), 1 << 20);
}

void InflateOnly_DeviceList(benchmark::State& state) {
    const fleetsim::Bytes& z = ZippedList();
    // A 2-byte length at offset 12 gives the distance from there to the zip data.
    size_t h = fleetsim::GetU16(&z[12]);
    const uint8_t* zip = &z[12 + h];
    // Reads the zip local file header: packed size at 18, unpacked size at 22. The data follows
    // the 30 fixed bytes, the name and the extra field, so a name of 8 bytes and no extra field
    // would put it at offset 38.
    uint32_t csize = fleetsim::GetU32(zip + 18), usize = fleetsim::GetU32(zip + 22);
    const uint8_t* deflated = zip + 30 + fleetsim::GetU16(zip + 26) + fleetsim::GetU16(zip + 28);
    std::vector<uint8_t> out(usize);
    for (auto _ : state) {
        z_stream s{};
        // Negative window bits select raw deflate without a zlib header, which is how zip entries
        // store it.
        inflateInit2(&s, -15);
        s.next_in = const_cast<Bytef*>(deflated);
        s.avail_in = csize;
        s.next_out = out.data();
        s.avail_out = uInt(out.size());
        inflate(&s, Z_FINISH);
        inflateEnd(&s);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(usize));
}

std::atomic<int> g_upEnd{0};
void OnUpload(int m, int, void*) {
    if (m == 1 || m == 2) g_upEnd = m;
}

void RunUpload(benchmark::State& state, const std::string& path, size_t bytes) {
    if (!Setup()) return state.SkipWithError("no login");
    fleetsim::Bytes res(268, 0);
    fleetsim::SendLink link;
    link.answer = {fleetsim::Frame(18, res)};
    for (auto _ : state) {
        // Opening, registering and closing are kept out of the time; what counts is the span from
        // the start to the end message.
        state.PauseTiming();
        g_data->SetSendLinks({link});
        void* h = nullptr;
        HUBWIRE_ULOpenFile2SvrMD5(&h, path.c_str(), 0);  // the MD5 is measured on its own below
        HUBWIRE_ULSetUploadMsgCB(h, nullptr, &OnUpload);
        // Must be cleared before the start, or the wait would end at once on the previous upload's
        // result.
        g_upEnd = 0;
        state.ResumeTiming();
        // The wait below polls every 200 us, which adds up to about that much to each time and
        // matters most for Upload_1Byte.
        HUBWIRE_ULStartUpload(h);
        while (g_upEnd.load() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.PauseTiming();
        if (g_upEnd != 2) state.SkipWithError("upload failed");
        HUBWIRE_ULCloseUpload(h);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void Upload_64MB(benchmark::State& state) { RunUpload(state, UploadFile(), kUploadBytes); }

// The fixed cost of an upload: lookup, link, one chunk, the answer.
void Upload_1Byte(benchmark::State& state) {
    static std::string path = [] {
        std::string p = "/tmp/bench_hubwire_small_" + std::to_string(getpid());
        std::ofstream(p, std::ios::binary).put('x');
        return p;
    }();
    // With one byte per upload, the bytes per second equal the uploads per second.
    RunUpload(state, path, 1);
}

void RawLoopback_64MB(benchmark::State& state) {
    static std::vector<uint8_t> data(kUploadBytes, 7);
    RawTransfer(state, data.data(), data.size(), 1 << 20);
}

// The same bytes in the upload's frame size (4096 data bytes per send).
void RawLoopback_64MB_4KPieces(benchmark::State& state) {
    static std::vector<uint8_t> data(kUploadBytes, 7);
    RawTransfer(state, data.data(), data.size(), 4112);
}

void Md5_64MB(benchmark::State& state) {
    std::string path = UploadFile();
    for (auto _ : state) {
        // A new digest for each pass. Reading the file is part of the time, as it is for md5sum,
        // whose time also includes starting a shell and the program.
        netcommon::CMd5Digest d;
        std::ifstream in(path, std::ios::binary);
        d.UpdateStream(in);
        benchmark::DoNotOptimize(d.ToString());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
}

void Md5sum_64MB(benchmark::State& state) {
    std::string cmd = "md5sum '" + UploadFile() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("md5sum failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
}

}  // namespace

// Real time is used because much of the work runs on threads other than the benchmark's own, whose
// CPU time alone would leave that out.
BENCHMARK(DeviceListPlain_100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(RawLoopback_DeviceListPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(DeviceListZipped_100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(RawLoopback_DeviceListZipped)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(InflateOnly_DeviceList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(Upload_64MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(Upload_1Byte)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(RawLoopback_64MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(RawLoopback_64MB_4KPieces)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(Md5_64MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(Md5sum_64MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // UploadFile() returns the path already in use; if no benchmark asked for the file, it is
    // created here and then removed.
    std::remove(UploadFile().c_str());
    std::_Exit(0);  // the simulator and the library stay up until the process ends
}
