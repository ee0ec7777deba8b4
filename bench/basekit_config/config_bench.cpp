// Cached configuration reads against a plain map lookup of the same shape, and a
// full SaveINIToFile against writing the same bytes as one file. BM_SaveVsOneWrite
// times both in each iteration and prints ratio = save / one write.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "platform/core/Codec.h"
#include "platform/core/Ini.h"
#include "platform/core/Path.h"

namespace {

// The items the vehicle model reads for every status text.
const int kHotItems[] = {31, 67, 72, 147, 344, 350, 651, 27, 29, 188, 201, 186};
// Derived from the array, so adding an item keeps the index arithmetic in the loops right.
constexpr int kHotCount = sizeof(kHotItems) / sizeof(kHotItems[0]);

// Creates a temporary folder with a small config file, points the configuration singleton at it
// and loads the items, so that later reads are measured against a filled cache.
struct Store {
    Store() {
        std::string pattern = platform::TempFolder() + "fleet-bench-XXXXXX";
        if (mkdtemp(pattern.data())) dir = pattern + "/";
        platform::CreateFolderTree(dir + "app/");
        platform::WriteWholeFile(dir + "data/config.ini", "[CONFIG]\r\nSPEEDUNIT=1\r\nDELAYMINSEC=500\r\n");
        CConfigLumaraINI* s = CConfigLumaraINI::GetInstance();
        // The folders are given to the singleton before Init, which needs to know where the data
        // lies.
        s->CheckQlvClientIni(platform::Utf8ToWide(dir + "data"), platform::Utf8ToWide(dir + "app/"));
        s->Init();
        for (int id = 0; id < 20000; ++id) {  // load every item once
            s->ReadIniStr(id);
            s->ReadIniInt(id);
        }
    }
    ~Store() {
        // The error_code form reports failure without throwing; an exception leaving a destructor
        // would end the program.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
};

// One store for the whole program, built by the first caller. Initialization of a local static is
// synchronized, so in the 8-thread runs the other threads wait until the loading is done.
Store& TheStore() {
    static Store store;
    return store;
}

// Baseline: an ordered map of ~300 records holding an int and a text, as the store's
// table does, read without any lock.
struct PlainTable {
    struct Rec {
        int value;
        std::wstring text;
    };
    PlainTable() {
        // The keys are 0, 3, 6 and so on up to 897. Six of the hot ids are multiples of 3 and
        // replace a record, the other six are added, which makes 306 records.
        for (int id = 0; id < 300; ++id) map[id * 3] = {id, L"value text " + std::to_wstring(id)};
        for (int id : kHotItems) map[id] = {id, L"1"};
    }
    std::map<int, Rec> map;
};

void BM_Baseline_MapLookupInt(benchmark::State& state) {
    // Shared by the threads of a run. It isn't changed after construction, so the lookups need no
    // lock.
    static PlainTable table;
    int i = 0;
    for (auto _ : state) {
        // Each thread has its own i and walks the 12 hot ids in turn.
        auto it = table.map.find(kHotItems[i++ % kHotCount]);
        benchmark::DoNotOptimize(it == table.map.end() ? 0 : it->second.value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Baseline_MapLookupInt)->Threads(1)->Threads(8);

void BM_Baseline_MapLookupText(benchmark::State& state) {
    static PlainTable table;
    int i = 0;
    for (auto _ : state) {
        auto it = table.map.find(kHotItems[i++ % kHotCount]);
        // The text is copied because ReadIniStr also hands its caller a wstring; without the copy
        // the baseline would leave out that cost.
        std::wstring copy = it == table.map.end() ? std::wstring() : it->second.text;
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Baseline_MapLookupText)->Threads(1)->Threads(8);

void BM_CachedReadIniInt(benchmark::State& state) {
    // Called for its side effect: the store is set up before the timed loop starts.
    TheStore();
    CConfigLumaraINI* s = CConfigLumaraINI::GetInstance();
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(s->ReadIniInt(kHotItems[i++ % kHotCount]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedReadIniInt)->Threads(1)->Threads(8);

void BM_CachedReadIniStr(benchmark::State& state) {
    TheStore();
    CConfigLumaraINI* s = CConfigLumaraINI::GetInstance();
    int i = 0;
    for (auto _ : state) {
        std::wstring text = s->ReadIniStr(kHotItems[i++ % kHotCount]);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedReadIniStr)->Threads(1)->Threads(8);

// Every loaded plain item into a new file.
void BM_SaveINIToFile_NewFile(benchmark::State& state) {
    Store& store = TheStore();
    CConfigLumaraINI* s = CConfigLumaraINI::GetInstance();
    std::string out = store.dir + "export-new.ini";
    std::wstring wout = platform::Utf8ToWide(out);
    for (auto _ : state) {
        state.PauseTiming();
        // Deleting the old export with the clock paused makes each timed save create the file
        // anew.
        platform::DeleteFileAt(out);
        state.ResumeTiming();
        s->SaveINIToFile(wout.c_str());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SaveINIToFile_NewFile)->Unit(benchmark::kMillisecond);

// Again into a file that already holds those values.
void BM_SaveINIToFile_Unchanged(benchmark::State& state) {
    Store& store = TheStore();
    CConfigLumaraINI* s = CConfigLumaraINI::GetInstance();
    std::wstring out = platform::Utf8ToWide(store.dir + "export.ini");
    // This untimed save puts the values into the file, so the first timed one already meets them.
    s->SaveINIToFile(out.c_str());
    for (auto _ : state) s->SaveINIToFile(out.c_str());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SaveINIToFile_Unchanged)->Unit(benchmark::kMillisecond);

// Baseline: the bytes of that export written as one file.
void BM_Baseline_WriteSameFile(benchmark::State& state) {
    Store& store = TheStore();
    std::string bytes;
    std::string out = store.dir + "export.ini";
    // The export exists if the unchanged-save benchmark ran earlier. When a filter leaves that one
    // out, the file is made here.
    if (!platform::PathIsFile(out)) CConfigLumaraINI::GetInstance()->SaveINIToFile(platform::Utf8ToWide(out).c_str());
    platform::ReadWholeFile(out, &bytes);
    std::string copy = store.dir + "copy.ini";
    for (auto _ : state) platform::WriteWholeFile(copy, bytes);
    state.SetItemsProcessed(state.iterations());
    // Shows the size of the export beside the time, so the cost can be related to the amount
    // written.
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_Baseline_WriteSameFile)->Unit(benchmark::kMillisecond);

// A save into a new file and one write of the bytes it wrote, paired in every
// iteration.
void BM_SaveVsOneWrite(benchmark::State& state) {
    Store& store = TheStore();
    CConfigLumaraINI* s = CConfigLumaraINI::GetInstance();
    const std::string out = store.dir + "export-paired.ini", copy = store.dir + "copy-paired.ini";
    const std::wstring wout = platform::Utf8ToWide(out);
    std::string bytes;
    // An untimed save supplies the bytes that the single write repeats in the loop.
    s->SaveINIToFile(wout.c_str());
    platform::ReadWholeFile(out, &bytes);
    using Clock = std::chrono::steady_clock;
    double saveNs = 0, writeNs = 0;
    for (auto _ : state) {
        // Both targets are removed before the first clock reading, so save and write each create a
        // new file and the deletions stay out of both sums.
        platform::DeleteFileAt(out);
        platform::DeleteFileAt(copy);
        const auto t0 = Clock::now();
        s->SaveINIToFile(wout.c_str());
        // One reading ends the save and starts the write, so nothing falls between the two spans.
        const auto t1 = Clock::now();
        platform::WriteWholeFile(copy, bytes);
        const auto t2 = Clock::now();
        saveNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        writeNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    // The time the framework reports covers the deletions and both writes together; the counters
    // below hold the separate figures.
    const double n = static_cast<double>(state.iterations());
    // The sum is in nanoseconds; dividing by the iterations and by 1000 gives the mean in
    // microseconds. 6,000,000 ns over 2 iterations shows as 3000.
    state.counters["save_us"] = saveNs / n / 1e3;
    state.counters["one_write_us"] = writeNs / n / 1e3;
    // Taken from the two totals, so slow iterations weigh more than in a mean of single ratios.
    // The test avoids dividing by zero when no write time was measured.
    state.counters["ratio"] = writeNs > 0 ? saveNs / writeNs : 0;
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_SaveVsOneWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
