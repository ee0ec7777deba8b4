// Log writer against plain fwrite of the same bytes, and language lookups for hits
// and misses (a miss is remembered, so it never reads the file again).
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "basekit/foundation/text/Language.h"
#include "basekit/foundation/core/LogWriter.h"
#include "platform/core/Codec.h"
#include "platform/core/Ini.h"
#include "platform/core/Path.h"
#include "platform/core/Text.h"

namespace {

// mkdtemp replaces the six X characters in place, hence the writable buffer. The result ends in a
// slash so callers can append file names; on failure it is empty.
std::string MakeTempDir() {
    std::string pattern = platform::TempFolder() + "fleet-bench-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern + "/" : std::string();
}

// Shared by the log writer and the fwrite baseline so that both handle a line of the same shape.
const wchar_t* kMessage = L"CIDataRecv::RecvFromSvr nCount:%d device %s";

void BM_LogWriter(benchmark::State& state) {
    std::string dir = MakeTempDir();
    // The settings file has to be in the folder before the writer is constructed on it.
    platform::WriteWholeFile(dir + "LOG.INI", "[LOG]\r\nLEVEL=0\r\nSIZE=50\r\n");
    {
        // The inner scope destroys the writer before its folder is removed.
        CLogWriter log(platform::Utf8ToWide(dir), L"bench");
        int i = 0;
        for (auto _ : state) log.Log(2, kMessage, ++i, L"10001");
        state.SetItemsProcessed(state.iterations());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LogWriter);

void BM_PlainFwrite(benchmark::State& state) {
    std::string dir = MakeTempDir();
    FILE* f = std::fopen((dir + "plain.log").c_str(), "ab");
    // Formatted once outside the loop, so the baseline measures writing alone, while the log
    // benchmark includes formatting.
    std::string line = "2024-01-02   03:04:05   " + platform::WideToAnsi(platform::Format(kMessage, 12345, L"10001")) + "\r\n";
    for (auto _ : state) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fflush(f);  // the writer's bytes reach the file at each line as well
    }
    std::fclose(f);
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PlainFwrite);

// Holds a language file with 2000 texts, ids 10000 to 11999, and loads it into the CLanguage
// singleton for the life of the object.
struct LangFile {
    LangFile() {
        dir = MakeTempDir();
        std::string text = "[STRING]\r\n";
        for (int id = 10000; id < 12000; ++id) text += std::to_string(id) + "=Text number " + std::to_string(id) + "\r\n";
        path = dir + "english";
        platform::WriteWholeFile(path, text);
        // Drops the instance of an earlier benchmark, so the texts come from this file alone.
        CLanguage::ReleaseInstance();
        CLanguage::GetInstance()->LoadLangFile(platform::Utf8ToWide(path));
    }
    ~LangFile() {
        // The singleton is released before the file it was loaded from is deleted.
        CLanguage::ReleaseInstance();
        std::filesystem::remove_all(dir);
    }
    std::string dir, path;
};

void BM_LanguageHit(benchmark::State& state) {
    LangFile file;
    CLanguage* lang = CLanguage::GetInstance();
    int i = 0;
    for (auto _ : state) {
        // Cycles through the 2000 stored ids, so iteration 2000 asks for 10000 again.
        benchmark::DoNotOptimize(lang->GetString(10000 + (i++ % 2000)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LanguageHit);

void BM_LanguageMiss(benchmark::State& state) {
    LangFile file;
    CLanguage* lang = CLanguage::GetInstance();
    int i = 0;
    for (auto _ : state) {
        // Ids 50000 to 51999 aren't in the file. After the first 2000 iterations the same misses
        // come round again, so a long run measures remembered ones.
        benchmark::DoNotOptimize(lang->GetString(50000 + (i++ % 2000)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LanguageMiss);

// What a miss would cost if it asked the file every time (profile read per lookup).
void BM_ProfileReadPerLookup(benchmark::State& state) {
    LangFile file;
    std::wstring wpath = platform::Utf8ToWide(file.path);
    wchar_t buf[260];
    int i = 0;
    for (auto _ : state) {
        // The same missing ids as in BM_LanguageMiss, which makes the two results comparable.
        std::wstring key = std::to_wstring(50000 + (i++ % 2000));
        benchmark::DoNotOptimize(platform::GetProfileString(L"STRING", key.c_str(), L"", buf, 260, wpath.c_str()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProfileReadPerLookup);

}  // namespace

BENCHMARK_MAIN();
