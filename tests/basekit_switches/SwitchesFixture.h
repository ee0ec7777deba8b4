// Shared fixture of the switch tests: a private folder holding the configuration
// files (app.ini, config.ini, ver.ini, Versions.ini, the alias file) that the store
// and the managers are pointed at, the real English fragment of the switches as the
// language file, and every manager back at its load state.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <string>
#include <thread>

#include <unistd.h>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/text/Language.h"
#include "basekit/foundation/switches/LayoutMgr.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/switches/SvrVer.h"
#include "basekit/foundation/switches/SwitchConfig.h"
#include "basekit/foundation/switches/UserPrivilegeManger.h"
#include "basekit/foundation/switches/VMgrDeviceUserAlarmShield.h"
#include "basekit/foundation/switches/VersionsMgr.h"
#include "platform/core/Codec.h"
#include "platform/core/Ini.h"
#include "tests/common/KeptLogs.h"

namespace swtest {

inline std::string SourceDir() {
    if (const char* src = std::getenv("FLEET_SOURCE_DIR")) return src;
    return FLEET_SOURCE_DIR;
}

inline std::wstring W(const std::string& s) { return platform::Utf8ToWide(s); }

class SwitchesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/basekit_switches.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        // the language file: the switches' fragment under [STRING]
        {
            std::ifstream in(SourceDir() + "/lang/english/12-switches.ini", std::ios::binary);
            std::ofstream out(m_dir + "/english", std::ios::binary);
            out << "[STRING]\n" << in.rdbuf() << "\n20085=Invalid position\n";
        }
        ASSERT_EQ(CLanguage::GetInstance()->LoadLangFile(W(m_dir + "/english")), 1);
        PointStore();
        switchcfg::UpdateInt(switchcfg::kPandrelMode, 0);
        CVersionsMgr::GetInstance()->LoadFromFile(W(m_dir + "/Versions.ini"));
        CUserPrivilegeManger::GetInstance()->Reset();
        CVMgrDeviceUserAlarmShield::GetInstance()->Clear();
        CSvrVer::GetInstance()->SetSvrVer(0);
        CSvrVer::GetInstance()->SetSvrMode(0);
        CMgrAppInfo* app = CMgrAppInfo::GetInstance();
        app->SetLoginInfo(L"", 0, L"", L"", L"", L"");
        _tagGPSAppInfo info{};
        app->SetAppInfo(info);
        app->SetAliasFile(W(m_dir + "/ServerAlias.ini"));
        *CLayoutMgr::GetInstance() = CLayoutMgr();
    }
    void TearDown() override {
        CLanguage::GetInstance()->LoadLangFile(L"");
        std::error_code ec;
        fleettest::KeepLogs(m_dir);
        std::filesystem::remove_all(m_dir, ec);
    }

    // Points the configuration store at this test's folder (config and application
    // folder alike) and drops what it had cached.
    void PointStore() {
        CConfigLumaraINI::GetInstance()->CheckQlvClientIni(W(m_dir + "/"), W(m_dir + "/"));
        CConfigLumaraINI::GetInstance()->Init();  // rebuilds the tables: nothing cached
        platform::FlushProfileCache();
    }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::wstring WPath(const std::string& name) const { return W(Path(name)); }

    void WriteFile(const std::string& name, const std::string& text) {
        std::ofstream(Path(name), std::ios::binary) << text;
        PointStore();
    }
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::wstring Ini(const std::string& file, const wchar_t* section, const wchar_t* key) {
        platform::FlushProfileCache();
        return platform::ReadProfileString(section, key, L"<none>", WPath(file));
    }
    static std::wstring Text(int id) { return CLanguage::GetInstance()->GetString(id); }

    std::string m_dir;
};

}  // namespace swtest
