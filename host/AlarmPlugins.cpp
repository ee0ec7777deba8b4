/*
 * Loads two shared libraries and asks them in turn to name an alarm. Load fills the list, Start
 * prepares its entries before a name is asked for, and Stop empties it, after which names fall
 * back to the code. Both naming calls walk the list in load order, and the first plug-in that
 * claims the alarm and also formats it wins.
 */
#include "host/AlarmPlugins.h"

#include <dlfcn.h>

#include <cstring>

#include "plugin/alarm/AlarmPluginApi.h"
#include "platform/core/Codec.h"
#include "platform/core/Text.h"

namespace fleethost {

// In a listed plug-in each pointer is set, because Load drops one that lacks an export; the calls
// therefore need no null test. The pointers lead into the library and are valid only until its
// handle is closed.
struct AlarmPlugins::Plugin {
    void* handle = nullptr;
    PA_SetModuleFn setModule = nullptr;
    PA_SetLangPathFn setLangPath = nullptr;
    PA_InitializeFn initialize = nullptr;
    PA_UnInitializeFn unInitialize = nullptr;
    PA_IsShowAlarmFn isShowAlarm = nullptr;
    PA_FormatAlarmStringFn format = nullptr;
};

namespace {
template <class F>
bool Resolve(void* handle, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(handle, name));
    return out != nullptr;
}

std::wstring FromUtf16(const char16_t* field) {
    // A name that fills the whole field has no terminator, so the field's size bounds the search.
    size_t n = 0;
    while (n < kAlarmNameUnits && field[n]) ++n;
    return platform::Utf16ToWide(std::u16string_view(field, n));
}
}  // namespace

AlarmPlugins::~AlarmPlugins() { Stop(); }

int AlarmPlugins::Load(const std::wstring& appFolder) {
    for (const char* name : {"alertbase", "alertplus"}) {
        // The folder must end in a slash: "/opt/app/" gives
        // "/opt/app/plugins/alertbase/libalertbase.so".
        const std::string path = platform::WideToUtf8(appFolder) + "plugins/" + name + "/lib" + name + ".so";
        // RTLD_LOCAL keeps the two libraries' equally named exports out of the global symbol
        // scope.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) continue;
        auto* p = new Plugin;
        p->handle = handle;
        if (Resolve(handle, "PA_SetModule", p->setModule) && Resolve(handle, "PA_SetLangPath", p->setLangPath) &&
            Resolve(handle, "PA_Initialize", p->initialize) && Resolve(handle, "PA_UnInitialize", p->unInitialize) &&
            Resolve(handle, "PA_IsShowAlarm", p->isShowAlarm) && Resolve(handle, "PA_FormatAlarmString", p->format)) {
            m_plugins.push_back(p);
        } else {
            dlclose(handle);
            delete p;
        }
    }
    return Loaded();
}

void AlarmPlugins::Start(const std::wstring& language) {
    for (Plugin* p : m_plugins) {
        p->setModule(p->handle);
        p->setLangPath(language.c_str());
        p->initialize();
    }
}

void AlarmPlugins::Stop() {
    for (Plugin* p : m_plugins) {
        // Must come before dlclose, which may unmap the code being called.
        p->unInitialize();
        dlclose(p->handle);
        delete p;
    }
    m_plugins.clear();
}

std::wstring AlarmPlugins::Name(const _GPSVehicleAlarm& item, int devId, std::wstring* detail) const {
    const _tagAlarmRecord* body = AlarmBodyOf(&item);
    for (const Plugin* p : m_plugins) {
        if (!p->isShowAlarm(body)) continue;
        _tagAlarmFormatOut out;
        std::memset(&out, 0, sizeof(out));
        wchar_t buffer[512] = {};
        // A plug-in that claims the alarm but fails to format it passes it on; the caller's detail
        // is written only after a success.
        if (p->format(body, devId, &out, buffer, 512) != 0) continue;
        if (detail) *detail = buffer;
        return FromUtf16(out.szName);
    }
    if (detail) detail->clear();
    return platform::Format(L"alarm %d", static_cast<int>(item.AlarmType));
}

std::wstring AlarmPlugins::NameOfCode(int type, int info) const {
    // The plug-ins take a whole record, so a zeroed one is built that carries just the code and
    // first parameter.
    _GPSVehicleAlarm item;
    std::memset(&item, 0, sizeof(item));
    item.AlarmType = static_cast<int16_t>(type);
    item.AlarmInfo = static_cast<int16_t>(info);
    const _tagAlarmRecord* body = AlarmBodyOf(&item);
    for (const Plugin* p : m_plugins) {
        if (!p->isShowAlarm(body)) continue;
        _tagAlarmFormatOut out;
        std::memset(&out, 0, sizeof(out));
        out.nEndFlag = -1;
        if (p->format(body, 0, &out, nullptr, 0) == 0) return FromUtf16(out.szName);
    }
    return platform::Format(L"alarm %d", type);
}

}  // namespace fleethost
