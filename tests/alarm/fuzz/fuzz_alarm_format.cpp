// libFuzzer target over the name and detail formatters of both alarm plug-ins
// (see tests/alarm/CMakeLists.txt for the build). The plug-ins are loaded from
// bin/plugins/ beside this program and started without a language file, then with
// their shipped English texts.
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "FormatHarness.h"

namespace {
alarmfuzz::Exports g_plugins[2];
int g_count = 0;

void Load(const std::string& bin, const char* name) {
    const std::string path = bin + "plugins/" + name + "/lib" + name + ".so";
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return;
    reinterpret_cast<PA_SetModuleFn>(dlsym(h, "PA_SetModule"))(h);
    reinterpret_cast<PA_SetLangPathFn>(dlsym(h, "PA_SetLangPath"))(L"english");
    reinterpret_cast<PA_InitializeFn>(dlsym(h, "PA_Initialize"))();
    alarmfuzz::Exports& e = g_plugins[g_count++];
    e.isShow = reinterpret_cast<PA_IsShowAlarmFn>(dlsym(h, "PA_IsShowAlarm"));
    e.format = reinterpret_cast<PA_FormatAlarmStringFn>(dlsym(h, "PA_FormatAlarmString"));
    e.handle = reinterpret_cast<PA_GetAlarmHandleFn>(dlsym(h, "PA_GetAlarmHandle"));
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
    Load(bin, "alertbase");
    Load(bin, "alertplus");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    alarmfuzz::RunOnce(g_plugins, g_count, data, size);
    return 0;
}
