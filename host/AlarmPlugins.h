// AlarmPlugins: the host's two alarm plug-ins (alertbase, alertplus), loaded with
// dlopen from <application folder>/plugins/<name>/ and driven through their PA_
// exports resolved by name. Start() gives each its module handle, its language
// and its registry, after basekit's registry and shields are loaded; Name() asks
// the plug-in that claims an alarm for its name and detail text. A plug-in that
// is missing or lacks an export is left out, and an alarm no plug-in claims is
// named by its code.
// Owned by the host's Run(); Start, Stop and the destructor run on the host's
// thread, Name and NameOfCode on any thread once Start has returned.
#pragma once

#include <string>
#include <vector>

#include "basekit/foundation/records/GPSRecords.h"

namespace fleethost {

class AlarmPlugins {
public:
    AlarmPlugins() = default;
    ~AlarmPlugins();
    AlarmPlugins(const AlarmPlugins&) = delete;
    AlarmPlugins& operator=(const AlarmPlugins&) = delete;

    // Loads the plug-ins found in the folder; the number loaded.
    int Load(const std::wstring& appFolder);
    // PA_SetModule, PA_SetLangPath and PA_Initialize of each loaded plug-in.
    void Start(const std::wstring& language);
    // PA_UnInitialize of each, then unloads them.
    void Stop();
    int Loaded() const { return static_cast<int>(m_plugins.size()); }

    // The name (with its start or end word) and the detail text of an alarm item of
    // the device devId; "alarm <code>" and an empty detail when no plug-in claims it.
    std::wstring Name(const _GPSVehicleAlarm& item, int devId, std::wstring* detail) const;
    // The plain name of an alarm type and first parameter (basekit's status texts).
    std::wstring NameOfCode(int type, int info) const;

private:
    struct Plugin;
    std::vector<Plugin*> m_plugins;
};

}  // namespace fleethost
