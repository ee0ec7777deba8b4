/*
 * Keeps two logo.ini paths, one per login and one for the application folder, and reads the
 * product title and its position from them at each call. CheckQlvClientIni has to run first for
 * the per-login path to exist; until then GetConfigPath is empty, so per-login reads give nothing
 * and SetLogoShowRect returns without writing. m_lock guards just the two path strings: methods
 * take a copy under it and do their file work after releasing it.
 */
#include "basekit/foundation/switches/ConfigSystemName.h"

#include "basekit/foundation/core/AppPath.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "platform/core/Ini.h"
#include "platform/core/Path.h"
#include "platform/core/Text.h"

namespace {
std::wstring Slash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\') folder += L'/';
    return folder;
}
std::wstring ReadText(const wchar_t* section, const wchar_t* key, const std::wstring& file) {
    if (file.empty()) return {};
    wchar_t buffer[260] = {};
    uint32_t n = platform::GetProfileString(section, key, L"", buffer, 260, file.c_str());
    return std::wstring(buffer, n);
}
}  // namespace

CConfigSystemName::CConfigSystemName() = default;
CConfigSystemName::~CConfigSystemName() = default;

void CConfigSystemName::CheckQlvClientIni(const std::wstring& loginFolder, const std::wstring& appFolder) {
    std::wstring path = Slash(loginFolder) + L"logo.ini";
    std::wstring appIni = Slash(appFolder) + L"logo.ini";
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_strConfigPath = path;
        m_strAppIni = appIni;
    }
    std::string target = platform::PathFromWide(path);
    std::string source = platform::PathFromWide(appIni);
    // Anything already present at the target, even a folder, prevents the copy, while the source
    // has to be a real file.
    if (!platform::PathExists(target) && platform::PathIsFile(source)) platform::CopyFileTo(source, target, true);
}

std::wstring CConfigSystemName::AppIni() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Falls back to the module folder when CheckQlvClientIni has not supplied a path, so the local
    // title can be read before login.
    if (m_strAppIni.empty()) m_strAppIni = GetModuleFolderPath() + L"logo.ini";
    return m_strAppIni;
}

std::wstring CConfigSystemName::LocalTitle() { return ReadText(L"NAME", L"NAME", AppIni()); }

std::wstring CConfigSystemName::GetLogoText() {
    std::wstring local = LocalTitle();
    if (!local.empty()) return local;
    return ReadText(L"NAME", L"NAME", GetConfigPath());
}

std::wstring CConfigSystemName::GetDefineLogoText() { return ReadText(L"LOGO", L"NAME", AppIni()); }

int CConfigSystemName::IsUpdateLogoText() { return LocalTitle().empty() ? 1 : 0; }

int CConfigSystemName::GetLogoShowRect() {
    // Makes the same choice as GetLogoText, so the position comes from the file whose title is
    // shown. SetLogoShowRect writes to the per-login file alone, which is read here while the
    // local title is empty.
    std::wstring file = LocalTitle().empty() ? GetConfigPath() : AppIni();
    if (file.empty()) return 0;
    return platform::GetProfileInt(L"LOGO", L"LEFTRIGHT", 0, file.c_str());
}

void CConfigSystemName::SetLogoShowRect(int position) {
    std::wstring file = GetConfigPath();
    if (file.empty()) return;
    std::wstring value = platform::Format(L"%d", position);
    platform::WriteProfileString(L"LOGO", L"LEFTRIGHT", value.c_str(), file.c_str());
}

std::wstring CConfigSystemName::GetSvrConfigURL() {
    std::wstring base = CMgrAppInfo::GetInstance()->GetWebUrl();
    if (base.empty()) return {};
    return platform::Format(L"%sproduct/quelvo/install/%s", base.c_str(), L"logo.ini");
}

std::wstring CConfigSystemName::GetConfigPath() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_strConfigPath;
}
