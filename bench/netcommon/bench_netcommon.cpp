// Frame reassembly against a plain copy of the same bytes, and MD5 of a file
// against md5sum on the same file. Compare the bytes_per_second figures of each
// pair from one run:
//   AVParse_1460 / Memcpy_1460   and   Md5_UpdateStream / Md5sum_Program
// and the 8-bit log writer against fwrite and fflush of the same line bytes:
//   LogWriter8 / PlainFwrite8 (items_per_second)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "hubwire/netcommon/AVPack.h"
#include "hubwire/netcommon/LogWriter8.h"
#include "hubwire/netcommon/Md5Digest.h"

using namespace netcommon;

namespace {

// About 8 MB of frames of 1-60 KB (video-like sizes), with keep-alives.
const std::vector<uint8_t>& Stream() {
    static const std::vector<uint8_t> stream = [] {
        std::mt19937 rng(42);
        std::vector<uint8_t> s;
        while (s.size() < 8u * 1024 * 1024) {
            uint32_t len = rng() % 8 == 0 ? 8 : 1000 + rng() % 60000;
            size_t at = s.size();
            s.resize(at + len, static_cast<uint8_t>(rng()));
            FillAVPackHead(s.data() + at, rng() % 8 == 0 ? 6 : 16, len);
        }
        return s;
    }();
    return stream;
}

void AVParse_1460(benchmark::State& state) {
    const auto& s = Stream();
    size_t frames = 0;
    for (auto _ : state) {
        CAVParse p;
        for (size_t at = 0; at < s.size(); at += 1460) {
            int n = static_cast<int>(std::min<size_t>(1460, s.size() - at));
            p.InputData(s.data() + at, n);
            while (_tagAVFrameInfo* f = p.GetFrame()) {
                benchmark::DoNotOptimize(f->head);
                ++frames;
                p.ReleaseFrame(f);
            }
            p.MoveData();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(AVParse_1460)->Unit(benchmark::kMillisecond);

// The baseline: the same bytes copied in the same pieces into a buffer of the
// size the parser works in (one frame), so both copies stay in the same caches.
void Memcpy_1460(benchmark::State& state) {
    const auto& s = Stream();
    constexpr size_t kWindow = 64 * 1024;
    std::vector<uint8_t> target(kWindow);
    for (auto _ : state) {
        size_t to = 0;
        for (size_t at = 0; at < s.size(); at += 1460) {
            size_t n = std::min<size_t>(1460, s.size() - at);
            if (to + n > kWindow) to = 0;
            std::memcpy(target.data() + to, s.data() + at, n);
            to += n;
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(Memcpy_1460)->Unit(benchmark::kMillisecond);

struct Md5File {
    std::string path;
    size_t size = 64u * 1024 * 1024;
    Md5File() {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-md5-" + std::to_string(::getpid()) + ".bin";
        std::mt19937 rng(1);
        std::vector<char> block(1 << 20);
        std::ofstream out(path, std::ios::binary);
        for (size_t done = 0; done < size; done += block.size()) {
            for (auto& c : block) c = static_cast<char>(rng());
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    ~Md5File() { std::remove(path.c_str()); }
};

Md5File& File() {
    static Md5File file;
    return file;
}

void Md5_UpdateStream(benchmark::State& state) {
    auto& f = File();
    for (auto _ : state) {
        std::ifstream in(f.path, std::ios::binary);
        CMd5Digest d;
        d.UpdateStream(in);
        benchmark::DoNotOptimize(d.ToString());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size));
}
BENCHMARK(Md5_UpdateStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the md5sum program on the same (cached) file, start-up included.
void Md5sum_Program(benchmark::State& state) {
    auto& f = File();
    std::string cmd = "md5sum '" + f.path + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("md5sum failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size));
}
BENCHMARK(Md5sum_Program)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

const char* kLogMessage = "CIDataRecv::RecvFromSvr nCount:%d device %s";

std::string MakeLogDir() {
    char pattern[] = "/tmp/fleet-bench-log-XXXXXX";
    return mkdtemp(pattern) ? std::string(pattern) + "/" : std::string();
}

void LogWriter8(benchmark::State& state) {
    std::string dir = MakeLogDir();
    std::ofstream(dir + "LOG.INI", std::ios::binary) << "[LOG]\r\nLEVEL=0\r\nSIZE=50\r\n";
    {
        CLogWriter log(dir, "bench", "bench");
        int i = 0;
        for (auto _ : state) log.Log(2, kLogMessage, ++i, "10001");
        state.SetItemsProcessed(state.iterations());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(LogWriter8);

void PlainFwrite8(benchmark::State& state) {
    std::string dir = MakeLogDir();
    FILE* f = std::fopen((dir + "plain.log").c_str(), "ab");
    char line[128];
    int n = std::snprintf(line, sizeof line, "2024-01-02   03:04:05   CIDataRecv::RecvFromSvr nCount:%d device %s\r\n",
                          12345, "10001");
    for (auto _ : state) {
        std::fwrite(line, 1, static_cast<size_t>(n), f);
        std::fflush(f);  // the writer's bytes reach the file at each line as well
    }
    std::fclose(f);
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove_all(dir);
}
BENCHMARK(PlainFwrite8);

}  // namespace

BENCHMARK_MAIN();
