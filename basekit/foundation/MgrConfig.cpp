/*
 * Works out the client's folders once, on first need, and hands out copies under one lock. The
 * before-login start-up replaces them with given folders, then creates the data folder and passes
 * both paths to the configuration store and the language manager.
 */
#include "MgrConfig.h"

#include "AppPath.h"
#include "ConfigLumaraINI.h"
#include "LangMgr.h"
#include "platform/core/Path.h"

// The folders are computed on first use rather than at library load, so loading
// basekit reads nothing.
CMgrConfig::CMgrConfig() = default;
CMgrConfig::~CMgrConfig() = default;

// The caller must hold m_lock. Only empty paths are filled, and the data path comes before the
// user path, which copies it.
void CMgrConfig::Defaults() {
    if (m_bDefaults) return;
    m_bDefaults = true;
    if (m_strAppPath.empty()) m_strAppPath = GetModuleFolderPath();
    if (m_strAppDataPath.empty()) m_strAppDataPath = GetUserAppDataFolder() + L"/quelvo";
    if (m_strUserAppDataPath.empty()) m_strUserAppDataPath = m_strAppDataPath;
    if (m_strTempPath.empty()) m_strTempPath = platform::PathToWide(platform::TempFolder());
}

void CMgrConfig::Init(int afterLogin) {
    if (afterLogin) return;
    std::wstring app, data;
    {
        // The lock ends with this block because InitBeforeLogin takes the same non-recursive
        // mutex.
        std::lock_guard<std::mutex> guard(m_lock);
        Defaults();
        app = m_strAppPath;
        data = m_strAppDataPath;
    }
    InitBeforeLogin(app, data);
}

void CMgrConfig::InitBeforeLogin(const std::wstring& appFolder, const std::wstring& appDataFolder) {
    // Trailing separators go, so "data//" becomes "data".
    std::wstring data = appDataFolder;
    while (!data.empty() && (data.back() == L'/' || data.back() == L'\\')) data.pop_back();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Runs before the assignments so its flag is already set, and a later getter cannot refill
        // a path given as empty.
        Defaults();
        m_strAppPath = appFolder;
        m_strAppDataPath = data;
        m_strUserAppDataPath = data;
    }
    CreateDirTree(data);
    CConfigLumaraINI::GetInstance()->CheckQlvClientIni(data, appFolder);
    CLangMgr::GetInstance()->CheckLanguageIni(data, appFolder);
}

std::wstring CMgrConfig::GetAppPath() {
    std::lock_guard<std::mutex> guard(m_lock);
    Defaults();
    return m_strAppPath;
}
std::wstring CMgrConfig::GetAppDataPath() {
    std::lock_guard<std::mutex> guard(m_lock);
    Defaults();
    return m_strAppDataPath;
}
std::wstring CMgrConfig::GetUserAppDataPath() {
    std::lock_guard<std::mutex> guard(m_lock);
    Defaults();
    return m_strUserAppDataPath;
}
std::wstring CMgrConfig::GetTempPathW() {
    std::lock_guard<std::mutex> guard(m_lock);
    Defaults();
    return m_strTempPath;
}

std::wstring CMgrConfig::GetTempFileNameW(const std::wstring& prefix) {
    // GetTempPathW takes the lock itself, so it must not be held here.
    std::string file = platform::CreateTempFile(platform::PathFromWide(GetTempPathW()), platform::PathFromWide(prefix));
    return platform::PathToWide(file);
}
