/*
 * Reads and writes the switches' items by id, either through CConfigLumaraINI or from INI files
 * described by a local table. The choice is made at compile time by HasStore, and with kStoreReady
 * false the local route is taken. There an integer read looks first at the values set by
 * UpdateInt, then at the file, then at the table's default. These values and the folder share one
 * mutex-guarded cache, and a write drops the item's cached value so that the file counts again.
 */
#include "SwitchConfig.h"

#include <map>
#include <mutex>

#include "AppPath.h"
#include "ConfigLumaraINI.h"
#include "platform/core/Ini.h"
#include "platform/core/Text.h"

namespace switchcfg {
namespace {

// The store's operations are declared before they read and write files; until
// they do, the items are read here.
constexpr bool kStoreReady = false;
// The constant comes first, so while it is false the concept fails without looking at the class's
// members. Once it is true, all five calls must compile, or the local route stays in use.
template <class C>
concept HasStore = kStoreReady && requires(C* c, int id, const std::wstring& s) {
    c->ReadIniInt(id);
    c->ReadIniStr(id);
    c->WriteIniInt(id, 0);
    c->WriteIniStr(id, s);
    c->UpdateIniInt(id, 0);
};

// Used while the configuration store does not carry these items: the same files,
// sections, keys and defaults, read from the application folder.
struct LocalItem {
    const wchar_t* file;
    const wchar_t* section;
    const wchar_t* key;
    int defInt;
    int min, max;  // min == max: no range
};

// Returns null for an id outside the table. The pointer stays valid after the call because the
// table is static and const.
const LocalItem* FindLocal(int item) {
    static const std::map<int, LocalItem> table = {
        {kSpeedUnit, {L"config.ini", L"CONFIG", L"SPEEDUNIT", 0, 0, 2}},
        {kLayout, {L"config.ini", L"CLIENT_LAYOUT", L"Layout", 3, 0, 0}},
        {kEventMenu, {L"config.ini", L"CONFIG", L"EVENT_MENU", 0, 0, 0}},
        {kShowPaneNav, {L"app.ini", L"CLIENT_LAYOUT", L"ShowPaneNav", 1, 0, 0}},
        {kLocalPrivilege, {L"app.ini", L"SHIELD", L"LocalPrivilege", 0, 0, 0}},
        {kMapTipAddendInfo, {L"app.ini", L"CONFIG", L"MapTipAddendInfo", 0, 0, 0}},
        {kChuanStandard, {L"config.ini", L"CONFIG", L"ChuanStandard", 0, 0, 0}},
        {kJtt1078, {L"config.ini", L"CONFIG", L"JTT1078", 0, 0, 0}},
        {kClientType, {L"ver.ini", L"CLIENT_TYPE", L"Type", 1, 0, 0}},
        {kCalibrationDirection, {L"config.ini", L"CONFIG", L"IsCalibrationDirection", 1, 0, 0}},
        {kAlarmShield, {L"app.ini", L"Alarm", L"Shield", 0, 0, 0}},
        {kAlarmWhitelist, {L"app.ini", L"Alarm", L"Whitelist", 0, 0, 0}},
        {kAlarmBlacklist, {L"app.ini", L"Alarm", L"Blacklist", 0, 0, 0}},
        {kScrapyardEnable, {L"app.ini", L"Scrapyard", L"Enable", 0, 0, 0}},
        {kPandrelMode, {nullptr, nullptr, nullptr, 0, 0, 0}},
        {kXinJiang, {L"app.ini", L"CONFIG", L"XinJiang", 0, 0, 0}},
        {kMeltraCustom, {L"app.ini", L"Meltra", L"Custom", 0, 0, 0}},
    };
    auto it = table.find(item);
    return it == table.end() ? nullptr : &it->second;
}

// The mutex guards both the updated values and the folder, and it is not recursive.
struct LocalCache {
    std::mutex mutex;
    std::map<int, int> updated;  // UpdateInt values, in front of the files
    std::wstring folder;
};
LocalCache& Cache() {
    static LocalCache c;
    return c;
}

// Takes the cache mutex itself, so a caller must have released it first. The file name is appended
// without a separator, which is why SetFallbackFolder ends its folder with one.
std::wstring LocalPath(const LocalItem& it) {
    std::lock_guard lock(Cache().mutex);
    return (Cache().folder.empty() ? GetModuleFolderPath() : Cache().folder) + it.file;
}

template <class C>
int StoreReadInt(C* c, int item) {
    if constexpr (HasStore<C>) return c->ReadIniInt(item);
    const LocalItem* it = FindLocal(item);
    if (!it) return 0;
    {
        // The lock ends with this block, before LocalPath takes it again. A cached value is
        // returned as it is, without the range check below.
        std::lock_guard lock(Cache().mutex);
        auto u = Cache().updated.find(item);
        if (u != Cache().updated.end()) return u->second;
    }
    // An item without a file, such as kPandrelMode, reads as its default until UpdateInt gives it
    // a value.
    if (!it->file) return it->defInt;
    int v = platform::GetProfileInt(it->section, it->key, it->defInt, LocalPath(*it).c_str());
    // A value out of range becomes the default, not the nearest bound: SPEEDUNIT=5 with range 0..2
    // reads as 0.
    if (it->min != it->max && (v < it->min || v > it->max)) v = it->defInt;
    return v;
}

template <class C>
std::wstring StoreReadStr(C* c, int item) {
    if constexpr (HasStore<C>) return c->ReadIniStr(item);
    const LocalItem* it = FindLocal(item);
    if (!it || !it->file) return {};
    return platform::ReadProfileString(it->section, it->key, L"", LocalPath(*it));
}

template <class C>
int StoreWriteStr(C* c, int item, const std::wstring& value) {
    if constexpr (HasStore<C>) return c->WriteIniStr(item, value);
    const LocalItem* it = FindLocal(item);
    // Unknown ids, items without a file and the two alarm lists are refused with 0, and nothing is
    // changed.
    if (!it || !it->file || item == kAlarmWhitelist || item == kAlarmBlacklist) return 0;
    {
        std::lock_guard lock(Cache().mutex);
        // Without this, StoreReadInt would go on returning the earlier UpdateInt value in front of
        // the newly written one. It is dropped even if the write then fails.
        Cache().updated.erase(item);
    }
    return platform::WriteProfileString(it->section, it->key, value.c_str(), LocalPath(*it).c_str()) ? 1 : 0;
}

template <class C>
int StoreWriteInt(C* c, int item, int value) {
    if constexpr (HasStore<C>) return c->WriteIniInt(item, value);
    return StoreWriteStr(c, item, platform::Format(L"%d", value));
}

template <class C>
void StoreUpdateInt(C* c, int item, int value) {
    if constexpr (HasStore<C>) {
        c->UpdateIniInt(item, value);
    } else {
        // Unknown ids are ignored, so the cache holds only ids of the table.
        if (!FindLocal(item)) return;
        std::lock_guard lock(Cache().mutex);
        Cache().updated[item] = value;
    }
}

}  // namespace

bool UsesStore() { return HasStore<CConfigLumaraINI>; }

int ReadInt(int item) { return StoreReadInt(CConfigLumaraINI::GetInstance(), item); }
std::wstring ReadStr(int item) { return StoreReadStr(CConfigLumaraINI::GetInstance(), item); }
int WriteInt(int item, int value) { return StoreWriteInt(CConfigLumaraINI::GetInstance(), item, value); }
int WriteStr(int item, const std::wstring& value) {
    return StoreWriteStr(CConfigLumaraINI::GetInstance(), item, value);
}
void UpdateInt(int item, int value) { StoreUpdateInt(CConfigLumaraINI::GetInstance(), item, value); }

void SetFallbackFolder(const std::wstring& folder) {
    std::lock_guard lock(Cache().mutex);
    Cache().folder = folder;
    // Adds the separator LocalPath relies on: "C:/cfg" becomes "C:/cfg/". An empty folder stays
    // empty and selects the application folder.
    if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\') Cache().folder += L'/';
    Cache().updated.clear();
}

}  // namespace switchcfg
