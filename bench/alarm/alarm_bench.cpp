// A replay of 100,000 mixed alarm items: named and detailed by the plug-in that
// claims each (PA_IsShowAlarm, then PA_FormatAlarmString into a 512-unit buffer),
// against one fixed platform::Format per alarm of the same items. The plug-ins are
// loaded from bin/plugins/ with their shipped English texts. Items per second of
// both give the ratio.
#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "plugin/alarm/AlarmPluginApi.h"
#include "platform/core/Text.h"

namespace {

// The two entry points the replay calls. The library handle isn't kept, so the plug-ins stay
// loaded until the process ends and the pointers remain valid.
struct Plugin {
    PA_IsShowAlarmFn isShow = nullptr;
    PA_FormatAlarmStringFn format = nullptr;
};

std::vector<Plugin> LoadPlugins() {
    // Taken from the running program's own path, so the plug-ins are found whatever the working
    // directory is.
    const std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
    std::vector<Plugin> out;
    // The order matters: the replay asks the plug-ins in this sequence and the first to claim an
    // alarm formats it.
    for (const char* name : {"alertbase", "alertplus"}) {
        // Both libraries export the same PA_ names; RTLD_LOCAL and a lookup by handle keep them
        // apart. RTLD_NOW binds symbols at load, which keeps that cost out of the timed loop.
        void* h = dlopen((bin + "plugins/" + name + "/lib" + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
        // A library that fails to load is left out; the caller notices by the size of the list.
        if (!h) continue;
        // The module handle and the language are set before PA_Initialize runs.
        reinterpret_cast<PA_SetModuleFn>(dlsym(h, "PA_SetModule"))(h);
        reinterpret_cast<PA_SetLangPathFn>(dlsym(h, "PA_SetLangPath"))(L"english");
        reinterpret_cast<PA_InitializeFn>(dlsym(h, "PA_Initialize"))();
        out.push_back({reinterpret_cast<PA_IsShowAlarmFn>(dlsym(h, "PA_IsShowAlarm")),
                       reinterpret_cast<PA_FormatAlarmStringFn>(dlsym(h, "PA_FormatAlarmString"))});
    }
    return out;
}

// Types of a busy fleet: overspeed, areas, active safety, files, custom sub-types.
std::vector<_GPSVehicleAlarm> MixedAlarms(size_t count) {
    static const int16_t kTypes[][2] = {{11, 1},  {61, 0},   {200, 0},  {250, 0},  {2, 0},   {4, 0},   {10, 2},
                                        {16, 0},  {19, 0},   {66, 0},   {130, 1},  {140, 0}, {151, 0}, {211, 0},
                                        {221, 0}, {232, 17}, {302, 0},  {600, 0},  {602, 0}, {618, 0}, {632, 3},
                                        {636, 1}, {113, 15}, {113, 20}, {113, 59}, {9999, 0}};
    // The fixed seed gives the same items in each run, so results can be compared.
    std::mt19937 rng(100000);
    std::vector<_GPSVehicleAlarm> out(count);
    for (size_t i = 0; i < count; ++i) {
        _GPSVehicleAlarm& a = out[i];
        // Clears the fields not set below, so their content doesn't vary either.
        std::memset(&a, 0, sizeof(a));
        const auto& t = kTypes[rng() % (sizeof(kTypes) / sizeof(kTypes[0]))];
        a.AlarmType = t[0];
        a.AlarmInfo = t[1];
        for (int& p : a.Param) p = static_cast<int>(rng() % 1000);
        a.Gps.SpeedFuel = rng() % 1200;
        std::snprintf(a.Text1, sizeof(a.Text1), "area-%u", unsigned(rng() % 50));
    }
    return out;
}

// Built at the first call, which both benchmarks make before their timed loop, and then shared so
// that they replay the same items.
const std::vector<_GPSVehicleAlarm>& Alarms() {
    static const std::vector<_GPSVehicleAlarm> alarms = MixedAlarms(100000);
    return alarms;
}

void BM_PluginNameAndDetail(benchmark::State& state) {
    // Static, because the framework may enter this function several times while it settles the
    // iteration count.
    static const std::vector<Plugin> plugins = LoadPlugins();
    // With one plug-in missing its alarms would go unformatted and the rate would look too good,
    // so the run is skipped with an error.
    if (plugins.size() != 2) {
        state.SkipWithError("the alarm plug-ins are not built beside this program");
        return;
    }
    const auto& alarms = Alarms();
    _tagAlarmFormatOut out;
    wchar_t detail[512];
    size_t units = 0;
    for (auto _ : state) {
        for (const _GPSVehicleAlarm& a : alarms) {
            const _tagAlarmRecord* body = AlarmBodyOf(&a);
            for (const Plugin& p : plugins) {
                if (!p.isShow(body)) continue;
                // The same out is reused for all alarms, so the flag is reset before each call.
                out.nEndFlag = 0;
                p.format(body, 0, &out, detail, 512);
                // Reading the text and summing its length, with DoNotOptimize after the loop,
                // keeps the work from being dropped.
                units += std::wcslen(detail);
                break;
            }
        }
    }
    benchmark::DoNotOptimize(units);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(alarms.size()));
}
BENCHMARK(BM_PluginNameAndDetail)->Unit(benchmark::kMillisecond);

void BM_FixedFormatPerAlarm(benchmark::State& state) {
    const auto& alarms = Alarms();
    size_t units = 0;
    for (auto _ : state) {
        for (const _GPSVehicleAlarm& a : alarms) {
            const std::wstring text = platform::Format(L"alarm %d(%d): %d, %d, %d", a.AlarmType, a.AlarmInfo,
                                                       a.Param[0], a.Param[1], a.Param[2]);
            units += text.size();
        }
    }
    benchmark::DoNotOptimize(units);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(alarms.size()));
}
BENCHMARK(BM_FixedFormatPerAlarm)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
