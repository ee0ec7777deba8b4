// Live status records applied to a 100,000-vehicle model from 4 threads, against
// the floor of a plain 104-byte copy into an array of the same records; property
// reads through the device and vehicle handles.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "basekit/model/DevFunc.h"
#include "basekit/model/Factory.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/VehicleBase.h"
#include "basekit/model/VehicleFunc.h"

namespace {

// Times applying status records to vehicles and reading single properties. TheFleet builds one
// shared Fleet on first use, giving each vehicle one device and a sample record that carries that
// device's number. The threaded benchmarks go through RunSlices, whose separate index ranges keep
// two threads from working on the same entry; the property benchmarks run on one thread.
constexpr int kVehicles = 100000;

struct Fleet {
    std::vector<CVehicleBase*> vehicles;
    std::vector<_GPSVehicleState> states;  // one sample per vehicle
    std::vector<_GPSVehicleState> floor;   // the array the floor copies into
    Fleet() {
        vehicles.reserve(kVehicles);
        states.resize(kVehicles);
        floor.resize(kVehicles);
        for (int i = 0; i < kVehicles; ++i) {
            CVehicleBase* v = CFactory::GetInstance()->CreateVehicleObject();
            _tagGPSDevInfo info{};
            info.VehiID = i;
            std::snprintf(info.VehiIDNO, sizeof(info.VehiIDNO), "V%06d", i);
            info.LayoutKind = 1;
            info.ChnCount = 4;
            v->SetDevInfo(&info);
            _tagGPSVehiDevRelation rec{};
            rec.DevID = i;
            std::snprintf(rec.DevIDNO, sizeof(rec.DevIDNO), "D%06d", i);
            // Copies 7 characters without a terminator; the zero-initialised rec supplies it.
            std::memcpy(rec.ChnList, "1,2,3,4", 7);
            rec.DevKind = 1;
            rec.Online = 1;
            CDevBase* d = CFactory::GetInstance()->CreateDeviceObject(1);
            d->SetDevRelationInfo(&rec);
            v->AddDevice(d);
            vehicles.push_back(v);
            _GPSVehicleState& s = states[i];
            std::memset(&s, 0, sizeof(s));
            // Ties the sample to the device just attached. The size comes from rec, so the DevIDNO
            // of the state must be at least as large.
            std::memcpy(s.DevIDNO, rec.DevIDNO, sizeof(rec.DevIDNO));
            s.Gps.Time = gpsrec::MakeTime(2026, 6, 15, 12, 0, 0);
            s.Gps.Status1 = 1;
            s.Gps.Longitude = 114000000 + i;
            s.Gps.Latitude = 22000000 + i;
        }
    }
};

// Initialisation of a local static is thread-safe: one of the 4 threads builds the fleet while the
// others wait, before their timed loops.
Fleet& TheFleet() {
    static Fleet fleet;
    return fleet;
}

// Each thread walks its own quarter of the fleet.
template <class Apply>
void RunSlices(benchmark::State& state, Apply apply) {
    Fleet& f = TheFleet();
    // With 4 threads this is 25000, and thread 2 covers 50000 to 74999. A thread count that does
    // not divide kVehicles leaves the last few vehicles unused.
    const int per = kVehicles / state.threads();
    const int first = per * state.thread_index();
    int i = 0;
    for (auto _ : state) {
        apply(f, first + i);
        if (++i == per) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_StatusIntoModel(benchmark::State& state) {
    RunSlices(state, [](Fleet& f, int i) { f.vehicles[i]->UpdateVehiRunning(&f.states[i], 0); });
}
// Wall-clock time makes the reported rate that of the 4 threads together.
BENCHMARK(BM_StatusIntoModel)->Threads(4)->UseRealTime();

void BM_StatusMemcpyFloor(benchmark::State& state) {
    RunSlices(state, [](Fleet& f, int i) {
        std::memcpy(&f.floor[i], &f.states[i], sizeof(_GPSVehicleState));
        // Keeps the compiler from dropping a copy whose result is not read.
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_StatusMemcpyFloor)->Threads(4)->UseRealTime();

void BM_VehiclePropertyReads(benchmark::State& state) {
    Fleet& f = TheFleet();
    const int ids[] = {VI_ID, VI_CHN_COUNT, VI_ONLINE, VI_DEV_COUNT, VI_MAIN_PROTOCOL, VI_HAS_CAP0};
    int i = 0;
    for (auto _ : state) {
        // The handle is made inside the loop, so its construction is part of the measured cost.
        const CVehicleFunc h(f.vehicles[i % kVehicles]);
        benchmark::DoNotOptimize(h.GetDevInt(ids[i % 6]));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VehiclePropertyReads);

void BM_DevicePropertyReads(benchmark::State& state) {
    Fleet& f = TheFleet();
    std::vector<CDevFunc> devices;
    // These handles are made before the loop, so only the reads are timed.
    for (int i = 0; i < 1000; ++i) devices.push_back(f.vehicles[i]->GetDevByIndex(1));
    const int ids[] = {DI_ID, DI_CHN_COUNT, DI_ONLINE, DI_PROTOCOL, DI_CAP_0, DI_FACTORY_TYPE};
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(devices[i % 1000].GetDevInt(ids[i % 6]));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DevicePropertyReads);

}  // namespace

BENCHMARK_MAIN();
