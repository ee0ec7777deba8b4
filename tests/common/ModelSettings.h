// The client foundation's settings that the vehicle model reads, set on the
// foundation's own managers as a host sets them after login: the server's age
// (CMgrAppInfo, from the server record), its generation and person mode
// (CSvrVer), the variant bits (CVersionsMgr, in memory), the configuration items
// (the configuration store, over an empty folder of the process's own, changed
// in its cache only), the alarm and privilege shields and the login's
// administrator flag and extension level.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/switches/SvrVer.h"
#include "basekit/foundation/switches/UserPrivilegeManger.h"
#include "basekit/foundation/switches/VMgrDeviceUserAlarmShield.h"
#include "basekit/foundation/switches/VersionsMgr.h"
#include "platform/core/Codec.h"

namespace modelsettings {

// The store's folder: made once, empty, removed when the program ends.
class StoreFolder {
public:
    static const std::wstring& Path() {
        static StoreFolder folder;
        return folder.m_wide;
    }
    ~StoreFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }

private:
    StoreFolder() {
        char pattern[] = "/tmp/fleet_model_settings.XXXXXX";
        if (mkdtemp(pattern) != nullptr) m_path = pattern;
        m_wide = platform::Utf8ToWide(m_path + "/");
    }
    std::string m_path;
    std::wstring m_wide;
};

inline void ChangeAppInfo(int8_t svrVersion, int8_t versionEx) {
    _tagGPSAppInfo info = CMgrAppInfo::GetInstance()->GetAppInfo();
    if (svrVersion >= 0) info.cSvrVersion = svrVersion;
    if (versionEx >= 0) info.cVersionEx = versionEx;
    CMgrAppInfo::GetInstance()->SetAppInfo(info);
}

// An old server reads record texts in the ANSI code page; V7 is generation 2.
inline void SetServer(bool oldServer, bool v7) {
    ChangeAppInfo(oldServer ? 0 : 1, -1);
    CSvrVer::GetInstance()->SetSvrVer(v7 ? 2 : 0);
}
// Work mode 1001 serves persons only, 1002 vehicles and persons, 0 vehicles.
inline void SetPeopleMode(bool supportPeople, bool onlyPeople) {
    CSvrVer::GetInstance()->SetSvrMode(onlyPeople ? 1001 : supportPeople ? 1002 : 0);
}
inline void SetVersionBit(int bit, bool on) {
    CVersionsMgr* versions = CVersionsMgr::GetInstance();
    const uint32_t mask = 1u << (bit & 31);
    const uint32_t bits = static_cast<uint32_t>(versions->GetVersionValue());
    versions->SetVersionValue(static_cast<int>(on ? bits | mask : bits & ~mask));
}
// An item the store does not know ends the program: the test would set nothing.
inline void SetConfigItem(int item, int value) {
    if (CConfigLumaraINI::GetInstance()->UpdateIniInt(item, value) == 1) return;
    std::fprintf(stderr, "modelsettings: the configuration store has no item %d\n", item);
    std::abort();
}

// The shielded alarm keys (the server's list of CVMgrDeviceUserAlarmShield).
inline std::set<int>& ShieldedAlarms() {
    static std::set<int> keys;
    return keys;
}
inline void SetAlarmShielded(int alarmType, bool shielded) {
    std::set<int>& keys = ShieldedAlarms();
    if (shielded) keys.insert(alarmType);
    else keys.erase(alarmType);
    const std::vector<int> list(keys.begin(), keys.end());
    CVMgrDeviceUserAlarmShield::GetInstance()->SetListAlarmShield(list.data(), static_cast<int>(list.size()));
}
// Shields the one privilege (the user's shielded privileges become exactly it).
inline void SetPrivilegeShielded(int privilege) {
    CUserPrivilegeManger::GetInstance()->SetShieldPrivilege(&privilege, 1);
}
// The login's privileges: an administrator (server flag 0) or an ordinary user.
inline void SetAdmin(bool admin) { CUserPrivilegeManger::GetInstance()->SetUserPrivilege(admin ? 0 : 1, ""); }
// The server's extension level (6 and above: the extended transfer level).
inline void SetExtensionLevel(int level) { ChangeAppInfo(-1, static_cast<int8_t>(level)); }

// A new V7 server for vehicles, standard edition, every configuration item at its
// default, nothing shielded, an ordinary user, extension level 0.
inline void Reset() {
    CConfigLumaraINI* store = CConfigLumaraINI::GetInstance();
    store->CheckQlvClientIni(StoreFolder::Path(), StoreFolder::Path());
    store->Init();  // rebuilds the tables: nothing cached
    _tagGPSAppInfo info{};
    info.cSvrVersion = 1;
    CMgrAppInfo::GetInstance()->SetAppInfo(info);
    CSvrVer::GetInstance()->SetSvrVer(2);
    CSvrVer::GetInstance()->SetSvrMode(0);
    CVersionsMgr::GetInstance()->SetVersionValue(0);
    CVersionsMgr::GetInstance()->SetSubVersionValue(0);
    ShieldedAlarms().clear();
    CVMgrDeviceUserAlarmShield::GetInstance()->Clear();
    CUserPrivilegeManger::GetInstance()->Reset();
}

}  // namespace modelsettings
