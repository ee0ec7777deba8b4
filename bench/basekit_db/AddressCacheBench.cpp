// The address cache through CLocalDatabaseMgr (MA_BetchInsert, MA_FindAddressCity)
// against the plain form: one prepared statement per row in a loop, in one
// transaction, on an identical table of its own file in the same folder.
// Compare the rows/s of each pair (store / plain); BM_GeocoderCachedLookup is the
// geocoder's whole lookup of a cached position, against BM_PlainLookup.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/storage/LocalDatabaseMgr.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/storage/MgrConfig.h"
#include "basekit/model/GPSAddreeParseManager.h"
#include "TempDir.h"
#include "platform/core/Codec.h"

namespace {

// Times storing and finding cached addresses. The first call to E() builds the single shared Env,
// which initialises the configuration singletons, opens the plain SQLite database and stores the
// same kPrefill rows through both paths. The insert benchmarks then draw new positions from the
// shared counter next, while the lookups read only the prefilled range.
constexpr int kPrefill = 100000;

struct Env {
    TempDir dir;
    sqlite3* plain = nullptr;
    sqlite3_stmt* plainInsert = nullptr;
    sqlite3_stmt* plainFind = nullptr;
    // Index 1048576 lies above the prefilled 0 to 99999, so inserted batches leave the rows used
    // by the lookups alone. Both insert benchmarks advance it, so a batch does not repeat
    // positions of an earlier one.
    int next = 1 << 20;  // fresh positions for the inserts

    Env() {
        std::string app = dir.file("app/"), data = dir.file("data");
        std::filesystem::create_directories(app);
        CMgrConfig::GetInstance()->InitBeforeLogin(platform::Utf8ToWide(app), platform::Utf8ToWide(data));
        CConfigLumaraINI::GetInstance()->Init();
        CMgrAppInfo::GetInstance()->SetLoginInfo(L"10.0.0.5", 6605, L"", L"bench", L"", L"10.0.0.5");
        CMgrConfig::GetInstance()->Init(1);
        // SQLite creates the database file but not its folder, so the data folder must exist by
        // this point.
        sqlite3_open_v2((data + "/plain.db").c_str(), &plain,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
        sqlite3_exec(plain,
                     "PRAGMA encoding = 'UTF-16le';"
                     "CREATE TABLE T ([JingDu] INT, [WeiDu] INT, [Address] TEXT, [City] TEXT, [Flag] INT, "
                     "UNIQUE([JingDu], [WeiDu]) ON CONFLICT IGNORE);"
                     "CREATE UNIQUE INDEX [JWD_T] ON [T] ([JingDu], [WeiDu]);",
                     nullptr, nullptr, nullptr);
        // OR REPLACE in the statement overrides the table's ON CONFLICT IGNORE, so a repeated
        // position takes the new address instead of keeping the old one.
        sqlite3_prepare_v2(plain, "INSERT OR REPLACE INTO T VALUES (?, ?, ?, ?, 20180808);", -1, &plainInsert,
                           nullptr);
        sqlite3_prepare_v2(plain, "SELECT Address, City, Flag FROM T WHERE JingDu = ? AND WeiDu = ?;", -1,
                           &plainFind, nullptr);
        // Both tables hold the same rows before the lookups.
        std::vector<_tagGPSAddressInfoEx_S> rows;
        Batch(0, kPrefill, rows);
        std::vector<_tagGPSAddressInfoEx_S*> ptrs;
        for (auto& r : rows) ptrs.push_back(&r);
        CLocalDatabaseMgr::GetInstance()->MA_BetchInsert(ptrs.data(), static_cast<int>(ptrs.size()));
        PlainInsert(rows);
    }
    // Statements are finalized before the connection closes, and this body runs before the member
    // dir is destroyed.
    ~Env() {
        sqlite3_finalize(plainInsert);
        sqlite3_finalize(plainFind);
        sqlite3_close_v2(plain);
    }
    // Spaces rows 4 units apart on the first coordinate at one fixed second coordinate, so each
    // has its own rounded key: indexes 0, 1, 2 give 0, 4, 8. The product must fit an int, so
    // indexes have to stay below 536870912.
    static void Batch(int first, int count, std::vector<_tagGPSAddressInfoEx_S>& out) {
        out.clear();
        out.reserve(count);
        for (int i = 0; i < count; ++i)
            out.push_back({(first + i) * 4, 22500000, L"Shennan Road " + std::to_wstring(first + i), L"Shenzhen"});
    }
    void PlainInsert(const std::vector<_tagGPSAddressInfoEx_S>& rows) {
        // One transaction spans the batch, so the commit is paid once and not per row. IMMEDIATE
        // takes the write lock at the start.
        sqlite3_exec(plain, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
        for (const auto& r : rows) {
            std::string a = platform::WideToUtf8(r.strAddress), c = platform::WideToUtf8(r.strCity);
            sqlite3_reset(plainInsert);
            // Rounds down to a multiple of 4, the key form BM_PlainLookup searches for. Rows from
            // Batch are multiples already and pass unchanged.
            sqlite3_bind_int(plainInsert, 1, (r.nJingDu / 4) * 4);
            sqlite3_bind_int(plainInsert, 2, (r.nWeiDu / 4) * 4);
            sqlite3_bind_text(plainInsert, 3, a.data(), static_cast<int>(a.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(plainInsert, 4, c.data(), static_cast<int>(c.size()), SQLITE_TRANSIENT);
            sqlite3_step(plainInsert);
        }
        sqlite3_exec(plain, "COMMIT;", nullptr, nullptr, nullptr);
    }
};

// The local static is built on the first call, so whichever benchmark runs first pays for the
// prefill, ahead of its timed loop.
Env& E() {
    static std::unique_ptr<Env> env = std::make_unique<Env>();
    return *env;
}

void BM_StoreBatchInsert(benchmark::State& state) {
    Env& e = E();
    const int n = static_cast<int>(state.range(0));
    std::vector<_tagGPSAddressInfoEx_S> rows;
    std::vector<_tagGPSAddressInfoEx_S*> ptrs;
    for (auto _ : state) {
        // Building the input is kept off the clock. The pointers are rebuilt on each pass because
        // refilling rows destroys the elements they referred to.
        state.PauseTiming();
        Env::Batch(e.next, n, rows);
        e.next += n;
        ptrs.clear();
        for (auto& r : rows) ptrs.push_back(&r);
        state.ResumeTiming();
        if (CLocalDatabaseMgr::GetInstance()->MA_BetchInsert(ptrs.data(), n) != 0) state.SkipWithError("batch failed");
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_PlainBatchInsert(benchmark::State& state) {
    Env& e = E();
    const int n = static_cast<int>(state.range(0));
    std::vector<_tagGPSAddressInfoEx_S> rows;
    for (auto _ : state) {
        state.PauseTiming();
        Env::Batch(e.next, n, rows);
        e.next += n;
        state.ResumeTiming();
        e.PlainInsert(rows);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_StoreLookup(benchmark::State& state) {
    E();
    // The fixed seed makes the three lookup benchmarks draw the same sequence of positions.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, kPrefill - 1);
    std::wstring address, city;
    for (auto _ : state) {
        int i = pick(rng);
        // The query is 1 unit off the stored position on both axes, so a hit needs the cache to
        // match nearby positions: index 5 asks for 21 and has to find the row at 20.
        if (CLocalDatabaseMgr::GetInstance()->MA_FindAddressCity(i * 4 + 1, 22500001, address, city) != 0)
            state.SkipWithError("miss");
        benchmark::DoNotOptimize(address);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PlainLookup(benchmark::State& state) {
    Env& e = E();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, kPrefill - 1);
    std::wstring address, city;
    for (auto _ : state) {
        int i = pick(rng);
        // Ends the previous lookup, whose row stayed open while its text was read; new values
        // cannot be bound before this.
        sqlite3_reset(e.plainFind);
        sqlite3_bind_int(e.plainFind, 1, ((i * 4 + 1) / 4) * 4);
        sqlite3_bind_int(e.plainFind, 2, (22500001 / 4) * 4);
        if (sqlite3_step(e.plainFind) != SQLITE_ROW) state.SkipWithError("miss");
        const void* a = sqlite3_column_text16(e.plainFind, 0);
        const void* c = sqlite3_column_text16(e.plainFind, 1);
        // The size is in bytes and is halved to get UTF-16 units: "Shennan Road 7" is 28 bytes, 14
        // units.
        address = platform::Utf16ToWide(std::u16string_view(static_cast<const char16_t*>(a),
                                                            sqlite3_column_bytes16(e.plainFind, 0) / 2));
        city = platform::Utf16ToWide(std::u16string_view(static_cast<const char16_t*>(c),
                                                         sqlite3_column_bytes16(e.plainFind, 1) / 2));
        benchmark::DoNotOptimize(address);
    }
    state.SetItemsProcessed(state.iterations());
}

// The geocoder's cached lookup of a position (geokit's immediate answer, the
// conversion into the map's system, then the cache), against BM_PlainLookup.
void BM_GeocoderCachedLookup(benchmark::State& state) {
    E();
    CGPSAddreeParseManager* m = CGPSAddreeParseManager::GetInstance();
    // Init and Free stay outside the loop, so neither is timed.
    m->Init();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, kPrefill - 1);
    std::wstring address;
    for (auto _ : state) {
        int i = pick(rng);
        if (!m->GetGPSAddressEx(i * 4 + 1, 22500001, address, 0, 0, 0)) state.SkipWithError("miss");
        benchmark::DoNotOptimize(address);
    }
    m->Free();
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_GeocoderCachedLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreBatchInsert)->Arg(101)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBatchInsert)->Arg(101)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
