// The INI layer: what reading a file costs in memory and in time.
//
// Memory (BM_IniPeakMemory/<shape>): the most bytes allocated at once while one
// file of a few megabytes is read and looked up in, and what the parsed file
// keeps afterwards, both per byte of the file (counters peak_x and kept_x). A
// plain read of the same file into a string (BM_PlainReadPeakMemory) is the
// baseline of the same run: it is about 1. Allocations are counted by this
// program's own operator new.
//
// Time (BM_IniColdRead/<shape>): a file of the size of a real configuration or
// language file read afresh and asked for one key, against BM_PlainRead of the
// same bytes; ratio = cold read / plain read.
#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <new>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/core/Codec.h"
#include "platform/core/Ini.h"
#include "platform/core/Path.h"

// ---- counting allocator ---------------------------------------------------------

namespace {
std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};

void* Counted(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    const int64_t live = g_live.fetch_add(static_cast<int64_t>(malloc_usable_size(p))) +
                         static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return p;
}
void Uncounted(void* p) {
    if (!p) return;
    g_live.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
    std::free(p);
}
}  // namespace

void* operator new(size_t n) { return Counted(n); }
void* operator new[](size_t n) { return Counted(n); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { Uncounted(p); }

namespace {

// ---- files ----------------------------------------------------------------------

std::string TempDir() {
    static std::string dir = [] {
        std::string pattern = platform::TempFolder() + "fleet-bench-XXXXXX";
        return mkdtemp(pattern.data()) ? pattern + "/" : std::string();
    }();
    return dir;
}

struct Cleanup {
    ~Cleanup() {
        std::error_code ec;
        if (!TempDir().empty()) std::filesystem::remove_all(TempDir(), ec);
    }
} g_cleanup;

// "中文" in GBK.
const std::string kGbkWord = "\xD6\xD0\xCE\xC4";

// A file of about `bytes` bytes in one of the shapes a configuration file may
// take; its path. The key asked for is "K" of section "S".
std::string MakeFile(const std::string& shape, size_t bytes) {
    const std::string path = TempDir() + shape + "-" + std::to_string(bytes) + ".ini";
    if (platform::PathIsFile(path)) return path;
    std::string text = "[S]\r\n";
    if (shape == "one_line") {
        text += "K=" + std::string(bytes, 'x') + "\r\n";
    } else if (shape == "ten_lines") {
        for (int i = 0; i < 10; ++i) text += "K" + std::to_string(i) + "=" + std::string(bytes / 10, 'x') + "\r\n";
        text += "K=1\r\n";
    } else if (shape == "short_keys") {
        for (int i = 0; text.size() < bytes; ++i) text += "k" + std::to_string(i) + "=v\r\n";
        text += "K=1\r\n";
    } else if (shape == "language") {  // ids and texts, as a language file
        for (int i = 10000; text.size() < bytes; ++i)
            text += std::to_string(i) + "=Text number " + std::to_string(i) + " of the window\r\n";
        text += "K=1\r\n";
    } else if (shape == "gbk") {
        for (int i = 0; text.size() < bytes; ++i) text += "Name" + std::to_string(i) + "=" + kGbkWord + kGbkWord + "\r\n";
        text += "K=1\r\n";
    } else if (shape == "utf16") {
        std::string ascii = text;
        for (int i = 0; ascii.size() * 2 < bytes; ++i) ascii += "Key" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
        ascii += "K=1\r\n";
        text = "\xFF\xFE";
        for (char c : ascii) {
            text.push_back(c);
            text.push_back('\0');
        }
    } else if (shape == "sections") {
        for (int i = 0; text.size() < bytes; ++i) text += "[Section" + std::to_string(i) + "]\r\nA=1\r\n";
        text += "[S]\r\nK=1\r\n";
    } else {  // random bytes
        std::mt19937 rng(7);
        text.clear();
        while (text.size() < bytes) text.push_back(static_cast<char>(rng()));
    }
    platform::WriteWholeFile(path, text);
    return path;
}

constexpr size_t kLargeBytes = 8u << 20;
const char* const kShapes[] = {"one_line", "ten_lines", "short_keys", "language", "gbk", "utf16", "sections", "random"};

// ---- memory ---------------------------------------------------------------------

void BM_IniPeakMemory(benchmark::State& state) {
    const std::string path = MakeFile(kShapes[state.range(0)], kLargeBytes);
    const std::wstring wpath = platform::Utf8ToWide(path);
    const double size = static_cast<double>(platform::FileSize(path));
    double peak = 0, kept = 0;
    for (auto _ : state) {
        platform::FlushProfileCache();
        const int64_t before = g_live.load();
        g_peak.store(before);
        wchar_t buffer[64];
        benchmark::DoNotOptimize(platform::GetProfileString(L"S", L"K", L"", buffer, 64, wpath.c_str()));
        peak = static_cast<double>(g_peak.load() - before) / size;
        kept = static_cast<double>(g_live.load() - before) / size;
    }
    platform::FlushProfileCache();
    state.counters["peak_x"] = peak;
    state.counters["kept_x"] = kept;
    state.SetLabel(kShapes[state.range(0)]);
}
BENCHMARK(BM_IniPeakMemory)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainReadPeakMemory(benchmark::State& state) {
    const std::string path = MakeFile("language", kLargeBytes);
    const double size = static_cast<double>(platform::FileSize(path));
    double peak = 0;
    for (auto _ : state) {
        const int64_t before = g_live.load();
        g_peak.store(before);
        std::string bytes;
        platform::ReadWholeFile(path, &bytes);
        benchmark::DoNotOptimize(bytes.data());
        peak = static_cast<double>(g_peak.load() - before) / size;
    }
    state.counters["peak_x"] = peak;
}
BENCHMARK(BM_PlainReadPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- time -----------------------------------------------------------------------

constexpr size_t kConfigBytes = 200u << 10;  // a large language file

void BM_IniColdRead(benchmark::State& state) {
    const std::string path = MakeFile(kShapes[state.range(0)], kConfigBytes);
    const std::wstring wpath = platform::Utf8ToWide(path);
    for (auto _ : state) {
        platform::FlushProfileCache();
        wchar_t buffer[64];
        benchmark::DoNotOptimize(platform::GetProfileString(L"S", L"K", L"", buffer, 64, wpath.c_str()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * platform::FileSize(path));
    state.SetLabel(kShapes[state.range(0)]);
}
BENCHMARK(BM_IniColdRead)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

void BM_PlainRead(benchmark::State& state) {
    const std::string path = MakeFile("language", kConfigBytes);
    for (auto _ : state) {
        std::string bytes;
        platform::ReadWholeFile(path, &bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * platform::FileSize(path));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMicrosecond);

// Lookups in a parsed file (the cache is kept): hits and misses of a language file.
void BM_IniCachedLookup(benchmark::State& state) {
    const std::string path = MakeFile("language", kConfigBytes);
    const std::wstring wpath = platform::Utf8ToWide(path);
    wchar_t buffer[260];
    int i = 0;
    for (auto _ : state) {
        const std::wstring key = std::to_wstring(10000 + (i++ % 8000) * (state.range(0) ? 1 : -1));
        benchmark::DoNotOptimize(platform::GetProfileString(L"S", key.c_str(), L"", buffer, 260, wpath.c_str()));
    }
    state.SetLabel(state.range(0) ? "hit" : "miss");
}
BENCHMARK(BM_IniCachedLookup)->Arg(1)->Arg(0);

}  // namespace

BENCHMARK_MAIN();
