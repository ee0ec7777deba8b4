// FormatStatus2String, IsAlarmStatus, the time, position and speed texts and the
// running-status text over a replay of 100,000 live records on
// a 100,000-vehicle registry. Each benchmark iteration replays every record and
// times each call; the counters give the per-record median and 99th percentile
// in microseconds, and the ratios of the mean and of the median to formatting one
// fixed string (platform::Format of a short pattern) timed the same way in the
// same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "basekit/model/DevBase.h"
#include "basekit/model/Factory.h"
#include "basekit/model/GPSStatusParse.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/Language.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/StatusEnv.h"
#include "basekit/model/VehicleBase.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "basekit/model/VehicleFunc.h"
#include "platform/core/Text.h"

namespace {

// Builds one synthetic fleet with a live record per vehicle, then times the status texts and the
// alarm check on it call by call. TheReplay() creates the fleet on first use and the benchmarks
// share it, so they measure the same records. RunReplay supplies the timing loops and counters,
// while each benchmark passes in a lambda that makes its calls for record i and returns a size to
// add up.
constexpr int kVehicles = 100000;
using Clock = std::chrono::steady_clock;

std::wstring AlarmName(int, int type, int) { return platform::Format(L"Alarm %d", type); }

// Keeps the trailing slash, so a relative name can be appended directly. If readlink fails, path
// is empty, rfind gives npos, npos + 1 wraps to 0 and the result is empty, which makes the
// language folder relative to the working directory. Bytes are widened one by one, which suits
// ASCII paths.
std::wstring ExeDir() {
    char buf[4096];
    // readlink writes no terminator, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    std::string path(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    path = path.substr(0, path.rfind('/') + 1);
    return std::wstring(path.begin(), path.end());
}

// Realistic mixes of the record words: moving, parked, overspeed, disk faults,
// video and active-safety alarms, the alarm word, flow and channel states.
_tagGPSVehicleGps Sample(std::mt19937& rng, int i) {
    _tagGPSVehicleGps g{};
    g.Time = gpsrec::MakeTime(2026, 6, 15, 12, 0, i % 60);
    // The two parts cannot overlap: the low one stays at or below 1199, under bit 14, and 49999 <<
    // 14 still fits in 32 bits.
    g.SpeedFuel = static_cast<uint32_t>(rng() % 1200) | (static_cast<uint32_t>(rng() % 50000) << 14);
    g.Mileage = rng() % 900000000u;
    g.NetWord = static_cast<uint32_t>(rng() % 360) | ((rng() % 4) << 12);
    static const uint32_t s1[] = {0x0103, 0x2103, 0x4103, 0x0003, 0x0203, 0x30000103, 0x1503, 0x0101};
    // Bit 17 is clear in the whole table, so the OR sets it on about half the records whatever
    // entry was drawn.
    g.Status1 = s1[rng() % 8] | ((rng() % 2) << 17);
    static const uint32_t s2[] = {0, 0, 0, 1, 4, 0x100, 0x4000, 0x20000000};
    g.Status2 = s2[rng() % 8];
    g.ChnWord = (rng() % 4 == 0) ? 0x0F00u | (1u << (rng() % 4)) : 0x0F00u;
    // About one record in five gets a single bit between 3 and 31; the shift never reaches 32,
    // where it would be undefined.
    g.AlarmWord = (rng() % 5 == 0) ? (1u << (3 + rng() % 29)) : 0;
    g.Longitude = 113000000 + static_cast<int>(rng() % 1000000);
    g.Latitude = 22000000 + static_cast<int>(rng() % 1000000);
    g.Height = static_cast<int16_t>(rng() % 200);
    static const uint16_t ext[] = {0x0008, 0x1008, 0x3008, 0x2008, 0x0088, 0x0808};
    g.ExtWord = ext[rng() % 6];
    g.AuxValue = rng() % 7200;
    // The second rng() runs only for the bytes chosen by the first, so about three quarters are
    // zero and the number of draws varies per record. Adding a draw anywhere in this function
    // changes all later records.
    for (auto& b : g.ExtBlock) b = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : 0);
    return g;
}

// devices[i] and records[i] belong together; both vectors grow in the same step and must keep
// equal length.
struct Replay {
    std::vector<CDevBase*> devices;        // the registry's device of each record
    std::vector<_tagGPSVehicleGps> records;
    Replay() {
        CLanguage::GetInstance()->LoadLangFile(ExeDir() + L"lang/english");
        SetFormatAlarmString(&AlarmName);
        CFactory* f = CFactory::GetInstance();
        std::vector<CVehicleBase*> list;
        for (int i = 1; i <= kVehicles; ++i) {
            CVehicleBase* v = f->CreateVehicleObject();
            _tagGPSDevInfo info{};
            info.VehiID = i;
            std::snprintf(info.VehiIDNO, sizeof(info.VehiIDNO), "V%06d", i);
            info.LayoutKind = 1;
            info.ChnCount = 4;
            info.Layout[0] = 4;  // IO inputs
            v->SetDevInfo(&info);
            _tagGPSVehiDevRelation rec{};
            rec.DevID = i;
            std::snprintf(rec.DevIDNO, sizeof(rec.DevIDNO), "D%06d", i);
            // Copies seven characters without a terminator; the zeroed record supplies it.
            std::memcpy(rec.ChnList, "1,2,3,4", 7);
            rec.DevKind = 1;
            rec.Online = 1;
            rec.Capability = 0xFFFF;
            rec.DiskType = 1;
            CDevBase* d = f->CreateDeviceObject(1);
            d->SetDevRelationInfo(&rec);
            // The link is made in both directions: the device gets its vehicle here and the
            // vehicle its device on the next line.
            d->SetDevVehicleHandle(v);
            v->AddDevice(d);
            list.push_back(v);
        }
        // Must precede the loop below, which finds vehicles only through the manager.
        CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(list.data(), static_cast<int>(list.size()), nullptr, 0);
        // The fixed seed repeats the same records on each run of the program, so results can be
        // compared.
        std::mt19937 rng(2026);
        for (int i = 1; i <= kVehicles; ++i) {
            char idno[32];
            // Has to match the DevIDNO format used above, since this text is the lookup key.
            std::snprintf(idno, sizeof(idno), "D%06d", i);
            CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVehicleFromDev(idno);
            // A vehicle that is not found is left out of both vectors, so indexes stay paired and
            // the replay is merely shorter.
            if (!v.IsValid()) continue;
            _GPSVehicleState s{};
            std::memcpy(s.DevIDNO, idno, std::strlen(idno));
            s.Gps = Sample(rng, i);
            v.GetData()->UpdateVehiRunning(&s, 0);
            // front() needs a non-empty list, which holds because each vehicle was given one
            // device. The raw pointer is kept for the whole run, so the registry must not be
            // refilled meanwhile.
            devices.push_back(v.GetData()->GetDevList().front());
            records.push_back(s.Gps);
        }
    }
};

Replay& TheReplay() {
    static Replay replay;
    return replay;
}

// Reorders v, so afterwards index i no longer refers to record i. The rank is truncated: with
// 100,000 values, 0.5 gives index 49999 and 0.99 gives 98999. v must not be empty, because size()
// - 1 would wrap.
double Percentile(std::vector<double>& v, double q) {
    const std::size_t k = static_cast<std::size_t>(q * (v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// Times call(i) for every record; reports median, p99 and mean-over-baseline.
template <class Call>
void RunReplay(benchmark::State& state, Call call) {
    // Fetched before the timed loop, so building the fleet is not measured.
    Replay& r = TheReplay();
    const std::size_t n = r.records.size();
    // Each iteration overwrites both arrays, so the counters describe the last iteration, with the
    // earlier ones serving as warm-up.
    std::vector<double> us(n), base(n);
    // Collects the returned sizes, so the compiler cannot drop the calls as unused.
    std::size_t sink = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i) {
            const auto t0 = Clock::now();
            sink += call(r, i);
            us[i] = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        }
        // The baseline has its own pass with the same pair of clock reads per call, so clock
        // overhead is in both sides of the ratios.
        for (std::size_t i = 0; i < n; ++i) {
            const auto t0 = Clock::now();
            sink += platform::Format(L"%s, %s(%d)", L"ACC on", L"Parked", static_cast<int>(i)).size();
            base[i] = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        }
    }
    benchmark::DoNotOptimize(sink);
    double mean = 0, baseMean = 0;
    for (std::size_t i = 0; i < n; ++i) mean += us[i], baseMean += base[i];
    mean /= static_cast<double>(n);
    baseMean /= static_cast<double>(n);
    state.counters["median_us"] = Percentile(us, 0.5);
    state.counters["p99_us"] = Percentile(us, 0.99);
    state.counters["baseline_median_us"] = Percentile(base, 0.5);
    state.counters["mean_over_baseline"] = baseMean > 0 ? mean / baseMean : 0;
    const double baseMedian = state.counters["baseline_median_us"];
    state.counters["median_over_baseline"] = baseMedian > 0 ? state.counters["median_us"] / baseMedian : 0;
    // Means are in microseconds: 2.5 us per call gives 400,000 per second.
    state.counters["texts_per_second"] = mean > 0 ? 1e6 / mean : 0;
    state.counters["baseline_per_second"] = baseMean > 0 ? 1e6 / baseMean : 0;
}

void BM_FormatStatus2String(benchmark::State& state) {
    RunReplay(state, [](Replay& r, std::size_t i) {
        // The strings are created inside the timed call, so their allocation and release count
        // towards the result.
        std::wstring s, a, e;
        CGPSStatusParse(r.records[i]).FormatStatus2String(r.devices[i], s, a, e, 0, 0);
        return s.size() + a.size() + e.size();
    });
}
// One iteration already makes one call per record, so a small fixed count replaces the library's
// own choice.
BENCHMARK(BM_FormatStatus2String)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IsAlarmStatus(benchmark::State& state) {
    RunReplay(state, [](Replay& r, std::size_t i) {
        return static_cast<std::size_t>(CGPSStatusParse(r.records[i]).IsAlarmStatus(r.devices[i]));
    });
}
BENCHMARK(BM_IsAlarmStatus)->Unit(benchmark::kMillisecond)->Iterations(3);

// The time, position and speed texts the host prints for each record.
void BM_PositionTexts(benchmark::State& state) {
    RunReplay(state, [](Replay& r, std::size_t i) {
        // One parser serves two of the three texts, and all three are timed as a single call.
        CGPSStatusParse parse(r.records[i]);
        return status::FormatSystemTime(r.records[i].Time).size() + parse.FormatGPSToStr().size() +
               parse.FormatGpsSpeedAndDirection().size();
    });
}
BENCHMARK(BM_PositionTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RunningStatus(benchmark::State& state) {
    RunReplay(state, [](Replay& r, std::size_t i) {
        return CGPSStatusParse(r.records[i]).GetVehicleRunningStaus(r.devices[i], 0, 0.0f, 0, L"").size();
    });
}
// With a single iteration there is no warm-up pass, and the counters come from that one replay.
BENCHMARK(BM_RunningStatus)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
