// Coordinate conversions per second (geokit's formulas and CGpsConvert's integer
// form, against a plain copy of the pair as the floor), and the de-duplication of
// geocoder requests: 10,000 vehicles at distinct positions within one 1e-4 degree
// cell, each asking for its address, against the simulator's endpoint. The counter
// "http_requests" is what reached the service; "requests_per_vehicle" its share.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/model/GPSAddreeParseManager.h"
#include "basekit/model/GpsConvert.h"
#include "outside/geokit/geokit.h"
#include "sim/geocode/GeocodeServer.h"

namespace {

void BM_CopyFloor(benchmark::State& state) {
    double lng = 116.404, lat = 39.915, x = 0, y = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x = lng);
        benchmark::DoNotOptimize(y = lat);
        lng += 1e-7;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ConvertGps(benchmark::State& state) {
    const int to = static_cast<int>(state.range(0));
    double lng = 116.404, lat = 39.915, x = 0, y = 0;
    for (auto _ : state) {
        MAP_ConvertGps(0, lng, lat, to, &x, &y);
        benchmark::DoNotOptimize(x);
        lng += 1e-7;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ConvertGcjToWgs(benchmark::State& state) {
    double lng = 116.41, lat = 39.916, x = 0, y = 0;
    for (auto _ : state) {
        MAP_ConvertGps(1, lng, lat, 0, &x, &y);
        benchmark::DoNotOptimize(x);
        lng += 1e-7;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GpsConvertInt(benchmark::State& state) {
    CGpsConvert* c = CGpsConvert::GetInstance();
    int base = 116404000;
    for (auto _ : state) {
        int lng = base++, lat = 39915000;
        c->Convert(0, 1, lng, lat);
        benchmark::DoNotOptimize(lng);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TenThousandVehiclesInOneCell(benchmark::State& state) {
    fleetsim::GeocodeServer sim;
    if (!sim.Start()) {
        state.SkipWithError("no simulator");
        return;
    }
    sim.SetDelayMs(50);
    CConfigLumaraINI::GetInstance()->Init();  // the items' defaults: address parsing on
    CGPSAddreeParseManager* m = CGPSAddreeParseManager::GetInstance();
    GeocoderServiceConfig service;
    service.url = sim.Url();
    service.requestsPerSecond = 0;
    m->SetGeocoderService(service);
    m->Init();
    uint64_t asked = 0;
    for (auto _ : state) {
        // Positions 113.91231x, 22.51232y: one cell, 10,000 distinct positions.
        std::wstring address;
        for (int v = 0; v < 10000; ++v) m->GetGPSAddressEx(113912310 + v % 100 / 4, 22512320 + v / 100 / 4, address, 1, 0, 0);
        for (int i = 0; i < 400 && m->PendingCount() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        asked += 10000;
    }
    state.counters["http_requests"] = static_cast<double>(sim.Requests());
    state.counters["requests_per_vehicle"] = static_cast<double>(sim.Requests()) / static_cast<double>(asked);
    m->Free();
    m->ClearGeocoderService();
    sim.Stop();
}

}  // namespace

BENCHMARK(BM_CopyFloor);
BENCHMARK(BM_ConvertGps)->Arg(1)->Arg(2);
BENCHMARK(BM_ConvertGcjToWgs);
BENCHMARK(BM_GpsConvertInt);
BENCHMARK(BM_TenThousandVehiclesInOneCell)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
