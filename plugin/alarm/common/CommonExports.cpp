// The PA_ exports that both plug-ins answer alike: the module handle, the
// language, the end of use and the action file path (stored, read by nothing).
// Built into each plug-in, so each has its own module handle and path.
#include <mutex>
#include <string>

#include "plugin/alarm/AlarmPluginApi.h"
#include "plugin/alarm/common/ExportGuard.h"
#include "plugin/alarm/common/PluginModule.h"

namespace {
std::mutex g_pathMutex;
std::wstring g_actionFilePath;
}  // namespace

PA_API int32_t PA_SetModule(void* module) {
    alarmplugin::SetModuleHandle(module);
    return 0;
}

PA_API int32_t PA_SetLangPath(const wchar_t* languageName) {
    return alarmplugin::Guarded(1, [&] { return alarmplugin::LoadPluginLanguage(languageName); });
}

PA_API int32_t PA_UnInitialize() { return 0; }

PA_API int32_t PA_SetAlarmActionFilePath(const wchar_t* path) {
    return alarmplugin::Guarded(0, [&] {
        std::lock_guard<std::mutex> lock(g_pathMutex);
        g_actionFilePath = path ? path : L"";
        return 0;
    });
}
