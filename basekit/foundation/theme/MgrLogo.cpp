/*
 * Chooses the logo picture among three candidate files and remembers which kind won. Init derives
 * the paths that depend on the login and has to run first, as the stored paths are empty until
 * then. GetLogoFilePath probes the files anew at each call and records the level that GetLevel
 * reports. One mutex guards the strings and the level, and is not held during file checks or ini
 * access.
 */
#include "basekit/foundation/theme/MgrLogo.h"

#include "basekit/foundation/core/AppPath.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/theme/PathManager.h"
#include "platform/core/Ini.h"
#include "platform/core/Path.h"
#include "platform/core/Text.h"

namespace {
std::wstring Slash(std::wstring folder) {
    // An empty folder stays empty, so the joined path becomes relative instead of starting at the
    // root.
    if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\') folder += L'/';
    return folder;
}
std::wstring ThemeLogoIni() { return Slash(GetThemeLogoPath()) + L"logo.ini"; }
}  // namespace

CMgrLogo::CMgrLogo() = default;
CMgrLogo::~CMgrLogo() = default;

void CMgrLogo::Init(const std::wstring& loginFolder) {
    std::wstring folder = Slash(loginFolder) + L"logo/";
    CreateDirTree(folder);
    // The three paths change under one lock, so a reader that copies several of them cannot mix
    // two logins.
    std::lock_guard<std::mutex> guard(m_lock);
    m_strLogoFolder = folder;
    m_strDefineLogo = folder + L"logo.png";
    m_strTmpFile = folder + L"svrlogo.png.tmp";
}

std::wstring CMgrLogo::GetLogoFilePath() {
    std::wstring defined, folder;
    {
        // Copies are taken so that the file checks below run without the lock.
        std::lock_guard<std::mutex> guard(m_lock);
        defined = m_strDefineLogo;
        folder = m_strLogoFolder;
    }
    int level = 3;
    std::wstring path = folder + L"svrlogo.png";
    std::wstring local = GetLocalLogoPath();
    if (!defined.empty() && PathIsFile(defined.c_str())) {
        level = 1;
        path = defined;
    } else if (PathIsFile(local.c_str())) {
        level = 2;
        path = local;
    }
    // The level is stored in a second locked step; with overlapping calls GetLevel reports the one
    // that finished last.
    std::lock_guard<std::mutex> guard(m_lock);
    m_nLevel = level;
    return path;
}

int CMgrLogo::GetLevel() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nLevel;
}
std::wstring CMgrLogo::GetDefineLogoPath() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_strDefineLogo;
}
std::wstring CMgrLogo::GetLogoFloderPath() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_strLogoFolder;
}
std::wstring CMgrLogo::GetTmpLogoFile() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_strTmpFile;
}

std::wstring CMgrLogo::GetLocalLogoPath() { return Slash(GetThemeLogoPath()) + L"logo_ex.png"; }

std::wstring CMgrLogo::GetSvrLogoURL() {
    std::wstring base = CMgrAppInfo::GetInstance()->GetWebUrl();
    // Without a base the result would be a bare relative path, so an empty text is returned
    // instead.
    if (base.empty()) return {};
    return base + L"product/quelvo/install/logo.png";
}

int CMgrLogo::GetLogoShowRect() {
    std::wstring ini = ThemeLogoIni();
    // A missing key gives 0.
    return platform::GetProfileInt(L"LOGO", L"LEFTRIGHT", 0, ini.c_str());
}

void CMgrLogo::SetLogoShowRect(int position) {
    std::wstring ini = ThemeLogoIni();
    std::wstring value = platform::Format(L"%d", position);
    platform::WriteProfileString(L"LOGO", L"LEFTRIGHT", value.c_str(), ini.c_str());
}
