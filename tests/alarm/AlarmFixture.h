// Shared fixture of the alarm plug-in tests. A plug-in is copied with a language
// folder of generated texts into a temporary folder and loaded with dlopen; its
// exports are resolved by name. Text N of alertbase's file reads "T<N>", of
// alertplus's "P<N>", of basekit's own table "B<N>", so that every expected
// string is written out exactly and shows which table it came from.
// basekit runs as in the database tests (DbFixture): a temporary application and
// data folder, a login with its user.db, vehicles in the registry.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DbFixture.h"
#include "basekit/foundation/text/Language.h"
#include "basekit/foundation/switches/SvrVer.h"
#include "basekit/foundation/switches/VMgrDeviceUserAlarmShield.h"
#include "plugin/alarm/AlarmPluginApi.h"
#include "platform/core/Codec.h"
#include "platform/core/Path.h"

namespace alarmtest {

// A UTF-16 field of a record as UTF-8.
inline std::string Utf16Name(const char16_t* field, int units = kAlarmNameUnits) {
    int n = 0;
    while (n < units && field[n]) ++n;
    return platform::WideToUtf8(platform::Utf16ToWide(std::u16string_view(field, n)));
}

// The id ranges the generated language files cover.
inline void WriteLanguageFile(const std::string& path, const std::string& prefix) {
    static const int kRanges[][2] = {{1000, 1400},   {10000, 10020}, {20001, 20001}, {27000, 27100},
                                     {30000, 32500}, {33023, 33023}, {35200, 35260}, {39600, 39810},
                                     {63000, 63200}, {64000, 64010}, {69100, 69210}, {84100, 84270}};
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream f(path, std::ios::binary);
    f << "[STRING]\n";
    for (const auto& r : kRanges)
        for (int id = r[0]; id <= r[1]; ++id) f << id << '=' << prefix << id << '\n';
}

// The build folder of the plug-ins: beside the test program.
inline std::string BinFolder() {
    return std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
}

// One plug-in loaded from a private copy, with its exports.
class Plugin {
public:
    Plugin(const std::string& name, const std::string& folder, const std::string& prefix) {
        const std::string dir = folder + name + "/";
        std::filesystem::create_directories(dir + "language");
        m_path = dir + "lib" + name + ".so";
        std::filesystem::copy_file(BinFolder() + "plugins/" + name + "/lib" + name + ".so", m_path,
                                   std::filesystem::copy_options::overwrite_existing);
        WriteLanguageFile(dir + "language/english", prefix);
        m_handle = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) return;
#define PA_RESOLVE(fn) fn = reinterpret_cast<fn##Fn>(dlsym(m_handle, #fn))
        PA_RESOLVE(PA_SetModule);
        PA_RESOLVE(PA_SetLangPath);
        PA_RESOLVE(PA_Initialize);
        PA_RESOLVE(PA_UnInitialize);
        PA_RESOLVE(PA_SendMsg);
        PA_RESOLVE(PA_IsShowAlarm);
        PA_RESOLVE(PA_FormatAlarmString);
        PA_RESOLVE(PA_GetAlarmLinkInfo);
        PA_RESOLVE(PA_SetAlarmActionFilePath);
        PA_RESOLVE(PA_GetDevAction);
        PA_RESOLVE(PA_SetDevAction);
        PA_RESOLVE(PA_GetDefultAction);
        PA_RESOLVE(PA_SetDefultAction);
        PA_RESOLVE(PA_UpdateAction);
        PA_RESOLVE(PA_GetAlarmShield);
        PA_RESOLVE(PA_FindAlarmShield);
        PA_RESOLVE(PA_GetAlarmHandle);
        PA_RESOLVE(PA_AnalyMultiAlarm);
#undef PA_RESOLVE
    }
    ~Plugin() {
        if (m_handle) dlclose(m_handle);
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool loaded() const { return m_handle != nullptr; }
    void* handle() const { return m_handle; }
    const std::string& path() const { return m_path; }
    // The host's start-up: module, language, registry.
    void Start(const wchar_t* language = L"english") {
        ASSERT_EQ(0, PA_SetModule(m_handle));
        ASSERT_EQ(0, PA_SetLangPath(language));
        ASSERT_EQ(0, PA_Initialize());
    }

    PA_SetModuleFn PA_SetModule = nullptr;
    PA_SetLangPathFn PA_SetLangPath = nullptr;
    PA_InitializeFn PA_Initialize = nullptr;
    PA_UnInitializeFn PA_UnInitialize = nullptr;
    PA_SendMsgFn PA_SendMsg = nullptr;
    PA_IsShowAlarmFn PA_IsShowAlarm = nullptr;
    PA_FormatAlarmStringFn PA_FormatAlarmString = nullptr;
    PA_GetAlarmLinkInfoFn PA_GetAlarmLinkInfo = nullptr;
    PA_SetAlarmActionFilePathFn PA_SetAlarmActionFilePath = nullptr;
    PA_GetDevActionFn PA_GetDevAction = nullptr;
    PA_SetDevActionFn PA_SetDevAction = nullptr;
    PA_GetDefultActionFn PA_GetDefultAction = nullptr;
    PA_SetDefultActionFn PA_SetDefultAction = nullptr;
    PA_UpdateActionFn PA_UpdateAction = nullptr;
    PA_GetAlarmShieldFn PA_GetAlarmShield = nullptr;
    PA_FindAlarmShieldFn PA_FindAlarmShield = nullptr;
    PA_GetAlarmHandleFn PA_GetAlarmHandle = nullptr;
    PA_AnalyMultiAlarmFn PA_AnalyMultiAlarm = nullptr;

private:
    std::string m_path;
    void* m_handle = nullptr;
};

// An alarm item as the host holds it, with setters for the fields the texts read.
struct Item {
    _GPSVehicleAlarm a;
    Item(int type = 0, int info = 0) {
        std::memset(&a, 0, sizeof(a));
        a.AlarmType = static_cast<int16_t>(type);
        a.AlarmInfo = static_cast<int16_t>(info);
    }
    Item& P(int p1, int p2 = 0, int p3 = 0, int p4 = 0) {
        a.Param[0] = p1;
        a.Param[1] = p2;
        a.Param[2] = p3;
        a.Param[3] = p4;
        return *this;
    }
    Item& Speed(unsigned tenths) {
        a.Gps.SpeedFuel = tenths;
        return *this;
    }
    Item& Text1(const std::string& t) {
        std::memset(a.Text1, 0, sizeof(a.Text1));
        std::memcpy(a.Text1, t.data(), std::min(t.size(), sizeof(a.Text1)));
        return *this;
    }
    Item& Text2(const std::string& t) {
        std::memset(a.Text2, 0, sizeof(a.Text2));
        std::memcpy(a.Text2, t.data(), std::min(t.size(), sizeof(a.Text2)));
        return *this;
    }
    const _tagAlarmRecord* body() const { return AlarmBodyOf(&a); }
};

// What PA_FormatAlarmString gave.
struct Formatted {
    int result = -1;
    std::string name;
    int endFlag = 0;
    std::string detail;
};

inline Formatted Format(Plugin& p, const Item& item, int endFlag = 0, int devId = 0, int units = 512) {
    _tagAlarmFormatOut out;
    std::memset(&out, 0, sizeof(out));
    out.nEndFlag = endFlag;
    std::vector<wchar_t> buffer(units > 0 ? units : 1, L'#');
    Formatted f;
    f.result = p.PA_FormatAlarmString(item.body(), devId, &out, buffer.data(), units);
    f.name = Utf16Name(out.szName);
    f.endFlag = out.nEndFlag;
    if (units > 0) f.detail = platform::WideToUtf8(std::wstring(buffer.data(), wcsnlen(buffer.data(), units)));
    return f;
}

// Vehicles in basekit's registry (main device id = vehicle id * 10), with IO
// inputs and their names, and a person type ("4" or "5": a person terminal).
class Vehicles {
public:
    Vehicles() { m_fleet.Group(1); }
    void Add(int id, int ioCount = 0, const std::vector<std::string>& ioNames = {}, const char* personType = "") {
        m_fleet.Vehicle(id, 1, "dev" + std::to_string(id), [&](_tagGPSDevInfo& info) {
            info.Layout[0] = static_cast<uint8_t>(ioCount);  // IO count at 232
            char* raw = reinterpret_cast<char*>(&info);
            for (size_t i = 0; i < ioNames.size() && i < 12; ++i)
                dbtest::SetText(raw + (i < 8 ? 492 + 16 * i : 428 + 16 * (i - 8)), 16, ioNames[i]);
            dbtest::SetText(raw + 716, 16, personType);
        });
        m_fleet.Merge();
    }

private:
    dbtest::Fleet m_fleet;
};

class AlarmFixture : public dbtest::DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        Login();
        WriteLanguageFile(dir.file("basekit-lang/english"), "B");
        CLanguage::GetInstance()->LoadLangFile(W(dir.file("basekit-lang/english")));
        CSvrVer::GetInstance()->SetSvrMode(0);
    }
    void TearDown() override {
        CSvrVer::GetInstance()->SetSvrMode(0);
        CVMgrDeviceUserAlarmShield::GetInstance()->Clear();
        DbFixture::TearDown();
    }
    // The user's display settings: the types of the black list are not shown.
    void HideTypes(const std::string& blacklist) {
        WriteFile(app + "app.ini", "[Alarm]\nBlacklist=" + blacklist + "\n");
        CVMgrDeviceUserAlarmShield::GetInstance()->Clear();
        CVMgrDeviceUserAlarmShield::GetInstance()->InitLocalShield();
    }
    Plugin& Base() {
        if (!m_base) {
            m_base = std::make_unique<Plugin>("alertbase", dir.file("plugins/"), "T");
            EXPECT_TRUE(m_base->loaded()) << dlerror();
        }
        return *m_base;
    }
    Plugin& Plus() {
        if (!m_plus) {
            m_plus = std::make_unique<Plugin>("alertplus", dir.file("plugins/"), "P");
            EXPECT_TRUE(m_plus->loaded()) << dlerror();
        }
        return *m_plus;
    }

    std::unique_ptr<Plugin> m_base, m_plus;
};

}  // namespace alarmtest
