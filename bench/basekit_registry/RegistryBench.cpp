// The registry against plain std::unordered_map baselines measured in the same
// benchmark: lookups by device number and by vehicle id over 100,000 vehicles, the
// full-list merge into an empty store and its reload (time and heap memory),
// one search keystroke and one statistics pass. Each reports reg_ns, base_ns and
// ratio = reg_ns / base_ns (the first load also mem_ratio = reg_MB / base_MB).
// The lookups also report base_touch_ns: the baseline that reads the found
// object's reference count, as a counted handle must, and touch_ratio =
// reg_ns / base_touch_ns.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "basekit/model/Factory.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/VehicleBaseMgr.h"

namespace {

constexpr int kVehicles = 100000;

struct Lists {
    std::vector<CVehicleBase*> vehicles;
    std::vector<CDevGroup*> groups;
    std::vector<std::string> devKeys;  // one device number per vehicle (its first)
    std::vector<std::string> vehiKeys;
    Lists() {
        CFactory* f = CFactory::GetInstance();
        for (int g = 1; g <= 500; ++g) {
            CDevGroup* group = f->CreateGroupObject();
            _tagGPSDEVGroup rec{};
            rec.GroupID = g;
            rec.ParentID = g > 10 ? 1 + g % 10 : 0;
            std::snprintf(rec.GroupName, sizeof(rec.GroupName), "Group %d", g);
            group->SetGroupInfo(&rec);
            groups.push_back(group);
        }
        int devId = 1;
        for (int i = 1; i <= kVehicles; ++i) {
            CVehicleBase* v = f->CreateVehicleObject();
            _tagGPSDevInfo info{};
            info.VehiID = i;
            std::snprintf(info.VehiIDNO, sizeof(info.VehiIDNO), "V%06d", i);
            info.LayoutKind = 1;
            info.ChnCount = 4;
            info.GroupID = 11 + i % 490;
            v->SetDevInfo(&info);
            for (int k = 0; k < (i % 2 ? 1 : 2); ++k, ++devId) {
                _tagGPSVehiDevRelation rec{};
                rec.DevID = devId;
                std::snprintf(rec.DevIDNO, sizeof(rec.DevIDNO), "D%07d", devId);
                std::memcpy(rec.ChnList, "1,2,3,4", 7);
                rec.DevKind = 1;
                rec.Online = i % 3 == 0;
                rec.Capability = 0xFFFF;
                CDevBase* d = f->CreateDeviceObject(1);
                d->SetDevRelationInfo(&rec);
                d->SetDevVehicleHandle(v);
                v->AddDevice(d);
                if (k == 0) devKeys.emplace_back(rec.DevIDNO);
            }
            vehiKeys.emplace_back(info.VehiIDNO);
            vehicles.push_back(v);
        }
    }
};

long ResidentBytes();
double g_objectsBytes = 0;  // what the caller's objects take (the registry keeps them)

Lists& TheLists() {
    static Lists* lists = [] {
        const long before = ResidentBytes();
        auto* made = new Lists;
        g_objectsBytes = static_cast<double>(ResidentBytes() - before);
        return made;
    }();
    return *lists;
}

// A second download of the same fleet: equal records in new objects, as the host
// makes them for every list it receives.
Lists& SecondLists() {
    static Lists* lists = new Lists;
    return *lists;
}

CVehicleBaseMgr* R() { return CVehicleBaseMgr::GetInstance(); }

void MergeAll() {
    Lists& l = TheLists();
    R()->UpdateVehiAndGroupInfo(l.vehicles.data(), static_cast<int>(l.vehicles.size()), l.groups.data(),
                                static_cast<int>(l.groups.size()));
}

// The plain maps a merge fills, keyed the same way, holding the caller's objects.
struct Baseline {
    std::unordered_map<std::string, CVehicleBase*> byIdno, ownerByDev;
    std::unordered_map<int, CVehicleBase*> byId, ownerByDevId;
    std::unordered_map<std::string, CDevBase*> devByIdno;
    std::unordered_map<int, CDevBase*> devById;
    std::unordered_map<int, CDevGroup*> groups;
    void Fill(const Lists& l) {
        for (CDevGroup* g : l.groups) groups.emplace(g->GetGroupID(), g);
        for (CVehicleBase* v : l.vehicles) {
            byId.emplace(v->GetID(), v);
            byIdno.emplace(v->GetVehicleIDNOForChar(), v);
            for (CDevBase* d : v->GetDevList()) {
                ownerByDev.emplace(d->GetDevIDNOForChar(), v);
                ownerByDevId.emplace(d->GetID(), v);
                devByIdno.emplace(d->GetDevIDNOForChar(), d);
                devById.emplace(d->GetID(), d);
            }
        }
    }
};

// Bytes the allocator has handed out and not taken back (heap and mapped blocks).
long ResidentBytes() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long>(m.uordblks + m.hblkhd);
}

using Clock = std::chrono::steady_clock;
double Ns(Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); }

void Report(benchmark::State& state, double regNs, double baseNs, double perOps) {
    state.counters["reg_ns"] = regNs / perOps;
    state.counters["base_ns"] = baseNs / perOps;
    state.counters["ratio"] = baseNs > 0 ? regNs / baseNs : 0;
}

void BM_LookupByDeviceNumber(benchmark::State& state) {
    Lists& l = TheLists();
    MergeAll();
    Baseline base;
    base.Fill(l);
    double regNs = 0, baseNs = 0, touchNs = 0, ops = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (const std::string& k : l.devKeys) benchmark::DoNotOptimize(R()->FindVehicleFromDev(k.c_str()).GetData());
        auto t1 = Clock::now();
        for (const std::string& k : l.devKeys) {
            auto it = base.ownerByDev.find(k);
            benchmark::DoNotOptimize(it == base.ownerByDev.end() ? nullptr : it->second);
        }
        auto t2 = Clock::now();
        for (const std::string& k : l.devKeys) {  // the baseline that also reads the object
            auto it = base.ownerByDev.find(k);
            benchmark::DoNotOptimize(it == base.ownerByDev.end() ? 0 : it->second->GetRefCount());
        }
        auto t3 = Clock::now();
        regNs += Ns(t1 - t0);
        baseNs += Ns(t2 - t1);
        touchNs += Ns(t3 - t2);
        ops += static_cast<double>(l.devKeys.size());
    }
    state.counters["base_touch_ns"] = touchNs / ops;
    state.counters["touch_ratio"] = touchNs > 0 ? regNs / touchNs : 0;
    state.SetItemsProcessed(static_cast<int64_t>(ops));
    state.counters["reg_lookups_per_s"] = benchmark::Counter(ops / (regNs / 1e9));
    Report(state, regNs, baseNs, ops);
}
BENCHMARK(BM_LookupByDeviceNumber)->Unit(benchmark::kMillisecond);

void BM_LookupById(benchmark::State& state) {
    Lists& l = TheLists();
    MergeAll();
    Baseline base;
    base.Fill(l);
    double regNs = 0, baseNs = 0, touchNs = 0, ops = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int id = 1; id <= kVehicles; ++id) benchmark::DoNotOptimize(R()->FindVehicleByID(id).GetData());
        auto t1 = Clock::now();
        for (int id = 1; id <= kVehicles; ++id) {
            auto it = base.byId.find(id);
            benchmark::DoNotOptimize(it == base.byId.end() ? nullptr : it->second);
        }
        auto t2 = Clock::now();
        for (int id = 1; id <= kVehicles; ++id) {
            auto it = base.byId.find(id);
            benchmark::DoNotOptimize(it == base.byId.end() ? 0 : it->second->GetRefCount());
        }
        auto t3 = Clock::now();
        regNs += Ns(t1 - t0);
        baseNs += Ns(t2 - t1);
        touchNs += Ns(t3 - t2);
        ops += kVehicles;
    }
    state.counters["base_touch_ns"] = touchNs / ops;
    state.counters["touch_ratio"] = touchNs > 0 ? regNs / touchNs : 0;
    state.counters["reg_lookups_per_s"] = benchmark::Counter(ops / (regNs / 1e9));
    Report(state, regNs, baseNs, ops);
}
BENCHMARK(BM_LookupById)->Unit(benchmark::kMillisecond);

// First load into an empty store against filling the plain maps; memory is the
// heap growth while the store (or the maps) hold the fleet. The registry keeps
// the caller's objects as the baseline does: objects_MB is what they take (in
// neither figure).
void BM_FullMergeFirstLoad(benchmark::State& state) {
    Lists& l = TheLists();
    double regNs = 0, baseNs = 0, regBytes = 0, baseBytes = 0;
    int n = 0;
    for (auto _ : state) {
        R()->FreeDevInfo();
        const long before = ResidentBytes();
        auto t0 = Clock::now();
        MergeAll();
        auto t1 = Clock::now();
        const long mid = ResidentBytes();
        {
            Baseline base;
            auto t2 = Clock::now();
            base.Fill(l);
            auto t3 = Clock::now();
            baseBytes += static_cast<double>(ResidentBytes() - mid);
            baseNs += Ns(t3 - t2);
        }
        regBytes += static_cast<double>(mid - before);
        regNs += Ns(t1 - t0);
        ++n;
    }
    Report(state, regNs, baseNs, n);
    state.counters["reg_MB"] = regBytes / n / 1e6;
    state.counters["base_MB"] = baseBytes / n / 1e6;
    state.counters["objects_MB"] = g_objectsBytes / 1e6;  // of reg_MB: the copied objects
    state.counters["mem_ratio"] = baseBytes > 0 ? regBytes / baseBytes : 0;
}
BENCHMARK(BM_FullMergeFirstLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// Times `reload` against filling the plain maps, after a first load of the lists.
template <class Reload>
void TimeReload(benchmark::State& state, Reload reload) {
    Lists& l = TheLists();
    R()->FreeDevInfo();
    MergeAll();
    double regNs = 0, baseNs = 0;
    int n = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        reload();
        auto t1 = Clock::now();
        Baseline base;
        base.Fill(l);
        auto t2 = Clock::now();
        regNs += Ns(t1 - t0);
        baseNs += Ns(t2 - t1);
        ++n;
    }
    Report(state, regNs, baseNs, n);
}

// The reload of the same lists handed back (update path with change tracking;
// every stored vehicle is the list's own object).
void BM_FullMergeReload(benchmark::State& state) { TimeReload(state, [] { MergeAll(); }); }
BENCHMARK(BM_FullMergeReload)->Unit(benchmark::kMillisecond)->Iterations(5);

// The reload of a second download of the same fleet in new objects (what the
// host does): every stored vehicle is compared with and updated from another
// object, with change tracking.
void BM_FullMergeReloadNewObjects(benchmark::State& state) {
    Lists& second = SecondLists();
    TimeReload(state, [&second] {
        R()->UpdateVehiAndGroupInfo(second.vehicles.data(), static_cast<int>(second.vehicles.size()),
                                    second.groups.data(), static_cast<int>(second.groups.size()));
    });
}
BENCHMARK(BM_FullMergeReloadNewObjects)->Unit(benchmark::kMillisecond)->Iterations(5);

// One search keystroke over the fleet against a substring scan of pre-lowered
// vehicle numbers.
void BM_SearchKeystroke(benchmark::State& state) {
    Lists& l = TheLists();
    MergeAll();
    std::vector<std::wstring> lowered;
    for (const auto& k : l.vehiKeys) lowered.emplace_back(k.begin(), k.end());
    for (auto& s : lowered)
        for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
    double regNs = 0, baseNs = 0;
    int n = 0;
    for (auto _ : state) {
        CVehicleBase** out = nullptr;
        int count = 0;
        auto t0 = Clock::now();
        R()->SearchDevice(L"v0123", &out, count);
        auto t1 = Clock::now();
        BASEKIT_Release(out);
        int hits = 0;
        for (const auto& s : lowered) hits += s.find(L"v0123") != std::wstring::npos;
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(hits);
        regNs += Ns(t1 - t0);
        baseNs += Ns(t2 - t1);
        ++n;
    }
    Report(state, regNs, baseNs, n);
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// One statistics pass against a walk of the baseline map reading each vehicle's
// online flag.
void BM_StatisticsPass(benchmark::State& state) {
    Lists& l = TheLists();
    MergeAll();
    Baseline base;
    base.Fill(l);
    double regNs = 0, baseNs = 0;
    int n = 0;
    for (auto _ : state) {
        _tagStatusStatistics_S st;
        auto t0 = Clock::now();
        R()->GetStaticsInfo(&st);
        auto t1 = Clock::now();
        int online = 0;
        for (auto& [id, v] : base.byId) online += v->IsOnline();
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(online);
        regNs += Ns(t1 - t0);
        baseNs += Ns(t2 - t1);
        ++n;
    }
    Report(state, regNs, baseNs, n);
}
BENCHMARK(BM_StatisticsPass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
