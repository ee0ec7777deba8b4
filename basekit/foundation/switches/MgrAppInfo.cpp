/*
 * Holds the login values and the server record, and derives from them the web address, the login
 * folder name and the server capability tests. SetLoginInfo and SetAppInfo fill the state under
 * m_cs, and getters return copies, so callers keep no reference into it. The host is settled in
 * GetDirSvrIP, on which both GetWebUrl and GetLoginFolderName build. Alias translation is a
 * separate path: FillAliases loads a map on first use, whereas TestServer reads its file section
 * at each call.
 */
#include "basekit/foundation/switches/MgrAppInfo.h"

#include <cstring>

#include "basekit/foundation/core/AppPath.h"
#include "basekit/foundation/core/AutoLock.h"
#include "basekit/foundation/switches/UserPrivilegeManger.h"
#include "basekit/foundation/switches/VersionsMgr.h"
#include "platform/core/Codec.h"
#include "platform/core/Ini.h"
#include "platform/core/Text.h"

namespace {

constexpr size_t kUrlChars = 260;

bool AllDigits(const std::wstring& s) {
    if (s.empty()) return false;
    for (wchar_t c : s)
        if (c < L'0' || c > L'9') return false;
    return true;
}

void Wipe(std::wstring& s) {
    // clear() only resets the length and would leave the characters in the buffer, so they are
    // overwritten first.
    if (!s.empty()) std::memset(static_cast<void*>(s.data()), 0, s.size() * sizeof(wchar_t));
    s.clear();
}

}  // namespace

// Checks length and characters only, with no lookup and no parsing of the parts. Slashes, spaces,
// '%' and '@' are refused, so the text cannot add a path or user part to the URL built from it.
bool IsValidHostText(const std::wstring& host) {
    if (host.empty() || host.size() > 253) return false;
    if (host[0] == L'.' || host[0] == L'-') return false;
    if (host.find(L"..") != std::wstring::npos) return false;
    for (wchar_t c : host) {
        const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'.' ||
                        c == L'-' || c == L'_' || c == L':' || c == L'[' || c == L']';
        if (!ok) return false;
    }
    return true;
}

std::wstring EncodePathComponent(const std::wstring& text) {
    // The cut comes before encoding, so the result can be longer than 64 characters but never ends
    // in half an escape.
    const std::wstring cut = text.substr(0, 64);
    std::wstring out;
    for (wchar_t c : cut) {
        const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                           c == L'.' || c == L'_' || c == L' ' || c == L'-';
        if (plain) {
            out += c;
            continue;
        }
        // '%' is not in the plain set and is itself escaped, so an escape in the result cannot be
        // mistaken for typed text. For example, "a/b" becomes "a%2Fb" and "50%" becomes "50%25".
        for (unsigned char b : platform::WideToUtf8(std::wstring(1, c))) out += platform::Format(L"%%%02X", b);
    }
    if (out.empty() || out == L"." || out == L"..") return L"_";
    return out;
}

CMgrAppInfo::CMgrAppInfo() {
    std::memset(&m_info, 0, sizeof(m_info));
}

CMgrAppInfo::~CMgrAppInfo() { Wipe(m_strPassword); }

void CMgrAppInfo::SetLoginInfo(const std::wstring& address, unsigned short port, const std::wstring& company,
                               const std::wstring& user, const std::wstring& password, const std::wstring& entered) {
    CAutoLock lock(&m_cs);
    m_strDirSvrIP = address;
    m_strEnteredIP = entered;
    m_nDirSvrPort = port;
    m_strCompany = company;
    m_strUser = user;
    // Wiped before the assignment, which may release the old buffer or overwrite only part of it.
    Wipe(m_strPassword);
    m_strPassword = password;
}

void CMgrAppInfo::SetAppInfo(const _tagGPSAppInfo& info) {
    CAutoLock lock(&m_cs);
    std::memcpy(&m_info, &info, sizeof(m_info));
    // The two values are published separately, so a reader without the lock may briefly see the
    // new version beside the old extension level.
    m_svrVersion.store(m_info.cSvrVersion, std::memory_order_release);
    m_versionEx.store(m_info.cVersionEx, std::memory_order_release);
}

_tagGPSAppInfo CMgrAppInfo::GetAppInfo() {
    CAutoLock lock(&m_cs);
    return m_info;
}

std::wstring CMgrAppInfo::GetLoginUsr() {
    CAutoLock lock(&m_cs);
    return m_strUser;
}
std::wstring CMgrAppInfo::GetLoginPwd() {
    CAutoLock lock(&m_cs);
    return m_strPassword;
}
std::wstring CMgrAppInfo::GetLoginCmp() {
    CAutoLock lock(&m_cs);
    return m_strCompany;
}
unsigned short CMgrAppInfo::GetDirSvrPort() {
    CAutoLock lock(&m_cs);
    return m_nDirSvrPort;
}
void CMgrAppInfo::ClearLoginPwd() {
    CAutoLock lock(&m_cs);
    Wipe(m_strPassword);
}

std::wstring CMgrAppInfo::GetDirSvrIP(int flag) {
    CAutoLock lock(&m_cs);
    // The length is bounded by the field, so a host that fills all 288 bytes without a terminator
    // is not read past its end.
    const size_t n = strnlen(m_info.szWebHost, sizeof(m_info.szWebHost));
    if (n > 0) {
        const std::wstring host = platform::AnsiToWide(std::string_view(m_info.szWebHost, n));
        if (IsValidHostText(host)) return host;
    }
    // These fallbacks are returned unchecked and may be empty, so a caller that needs a valid host
    // has to test the result.
    return flag == 1 ? m_strDirSvrIP : m_strEnteredIP;
}

int CMgrAppInfo::GetWebHttps() {
    CAutoLock lock(&m_cs);
    return m_info.cWebHttps;
}

int CMgrAppInfo::GetWebPort() {
    CAutoLock lock(&m_cs);
    return m_info.nWebPort;
}

std::wstring CMgrAppInfo::GetWebUrl() {
    const std::wstring host = GetDirSvrIP(1);
    // Repeats the host check because GetDirSvrIP validates the record's web host but not the
    // directory server address it falls back to.
    if (!IsValidHostText(host)) return {};
    return platform::Format(GetWebHttps() ? L"https://%s:%d/" : L"http://%s:%d/", host.c_str(), GetWebPort());
}

void CMgrAppInfo::GetWebUrl(wchar_t* out) {
    if (!out) return;
    const std::wstring url = GetWebUrl();
    // Longer addresses are cut to 259 characters, leaving room for the terminator; an empty URL
    // writes just the terminator.
    const size_t n = std::min(url.size(), kUrlChars - 1);
    std::wmemcpy(out, url.data(), n);
    out[n] = L'\0';
}

int CMgrAppInfo::IsAdmin() { return CUserPrivilegeManger::GetInstance()->IsAdmin(); }

std::wstring CMgrAppInfo::GetLoginFolderName() {
    // Flag 0 selects the entered address when the record has no valid web host, so the name can
    // change once SetAppInfo delivers one. Empty parts become "_", so with no login data the name
    // is "___".
    return EncodePathComponent(GetLoginUsr()) + L"_" + EncodePathComponent(GetDirSvrIP(0));
}

int CMgrAppInfo::Level() { return m_versionEx.load(std::memory_order_acquire); }

// A negative version byte is neither old nor UTF-8: this test and the next both return 0.
int CMgrAppInfo::IsVersionOld() { return m_svrVersion.load(std::memory_order_acquire) == 0 ? 1 : 0; }
int CMgrAppInfo::IsVersionOldUtf() { return m_svrVersion.load(std::memory_order_acquire) >= 1 ? 1 : 0; }
int CMgrAppInfo::IsVersionExOld() { return Level() == 0 ? 1 : 0; }
// Levels are cumulative. Level 5, for example, passes the tests for 1, 2, 3 and 5 and fails those
// for 6, 7 and 8.
int CMgrAppInfo::IsVersionExTTS1024() { return Level() >= 1 ? 1 : 0; }
int CMgrAppInfo::IsVersionExServerLoadMap() { return Level() >= 2 ? 1 : 0; }
int CMgrAppInfo::IsVersionExMapLableUtf8() { return Level() >= 3 ? 1 : 0; }
int CMgrAppInfo::IsVersionExTTSUtf8() { return Level() >= 5 ? 1 : 0; }
int CMgrAppInfo::IsVersionExTrans2048() { return Level() >= 6 ? 1 : 0; }
int CMgrAppInfo::IsVersionExMutliPlayback() { return Level() >= 7 ? 1 : 0; }
int CMgrAppInfo::IsVersionExOtherParam() { return Level() >= 8 ? 1 : 0; }

// ---- address aliases ---------------------------------------------------------

void CMgrAppInfo::SetAliasFile(const std::wstring& path) {
    CAutoLock lock(&m_cs);
    m_strAliasFile = path;
    m_mapAlias.clear();
    // Makes the next FillAliases read the new file.
    m_bAliasFilled = false;
}

// Takes m_cs itself, and its callers run it before taking the lock themselves.
void CMgrAppInfo::FillAliases() {
    CAutoLock lock(&m_cs);
    if (m_bAliasFilled) return;
    if (!CVersionsMgr::GetInstance()->IsVersions(3, 0)) return;
    // Set after the variant test, so a build that does not match yet is asked again, but before
    // the Enable test, so a missing or disabled file is not read again until SetAliasFile.
    m_bAliasFilled = true;
    const std::wstring file = m_strAliasFile.empty() ? GetModuleFolderPath() + L"ServerAlias.ini" : m_strAliasFile;
    if (platform::GetProfileInt(L"DisplayAlias", L"Enable", 0, file.c_str()) == 0) return;
    const int count = platform::GetProfileInt(L"DisplayAlias", L"Count", 0, file.c_str());
    for (int i = 1; i <= count && i <= 256; ++i) {
        const std::wstring alias =
            platform::ReadProfileString(L"DisplayAlias", platform::Format(L"Alias%d", i), L"", file);
        const std::wstring address =
            platform::ReadProfileString(L"DisplayAlias", platform::Format(L"Address%d", i), L"", file);
        // Entries lacking either half are skipped, and emplace keeps the first address when an
        // alias occurs twice.
        if (!alias.empty() && !address.empty()) m_mapAlias.emplace(alias, address);
    }
}

bool CMgrAppInfo::TestServer(const std::wstring& text, bool forIsTestIP, std::wstring* address) {
    std::wstring file;
    {
        CAutoLock lock(&m_cs);
        file = m_strAliasFile.empty() ? GetModuleFolderPath() + L"ServerAlias.ini" : m_strAliasFile;
    }
    if (text.empty() || platform::GetProfileInt(L"TestServer", L"Enable", 0, file.c_str()) == 0) return false;
    const int count = platform::GetProfileInt(L"TestServer", L"Count", 0, file.c_str());
    // Only the probe is lowered, not the word from the file, so IsTestIP finds an entry only if
    // its ASCII letters are in lower case. FalseIP2TrueIP compares the text exactly as given.
    const std::wstring probe = forIsTestIP ? platform::ToLowerAscii(text) : text;
    for (int i = 1; i <= count && i <= 256; ++i) {
        const std::wstring word = platform::ReadProfileString(L"TestServer", platform::Format(L"Word%d", i), L"", file);
        if (!word.empty() && word == probe) {
            if (address) *address = platform::ReadProfileString(L"TestServer", platform::Format(L"Address%d", i), L"", file);
            return true;
        }
    }
    // Reached when no word matched: a short number stands for the last part of an address. "7" and
    // "007" both give the prefix followed by 7, "255" is refused, and "1" counts for IsTestIP but
    // is not translated.
    if (text.size() > 3 || !AllDigits(text)) return false;
    const int last = platform::ParseInt(std::wstring_view(text));
    if (last < (forIsTestIP ? 1 : 2) || last > 254) return false;
    const std::wstring prefix = platform::ReadProfileString(L"TestServer", L"NetworkPrefix", L"", file);
    // The prefix is required even when the caller passes no address, so IsTestIP rejects plain
    // numbers without it.
    if (prefix.empty()) return false;
    if (address) *address = prefix + platform::Format(L"%d", last);
    return true;
}

int CMgrAppInfo::IsTestIP() {
    std::wstring entered;
    {
        CAutoLock lock(&m_cs);
        entered = m_strEnteredIP;
    }
    return TestServer(entered, true, nullptr) ? 1 : 0;
}

std::wstring CMgrAppInfo::FalseIP2TrueIP(const std::wstring& text) {
    // The alias map goes first, then the test words and numbers. Text that neither knows, or a
    // test word with an empty address, comes back unchanged.
    FillAliases();
    {
        CAutoLock lock(&m_cs);
        auto it = m_mapAlias.find(text);
        if (it != m_mapAlias.end()) return it->second;
    }
    std::wstring address;
    if (TestServer(text, false, &address) && !address.empty()) return address;
    return text;
}

std::wstring CMgrAppInfo::TrueIP2False(const std::wstring& text) {
    FillAliases();
    CAutoLock lock(&m_cs);
    // When several aliases share an address, the first in the map's sorted order is returned.
    // Addresses produced by TestServer are not turned back into their words.
    for (const auto& [alias, address] : m_mapAlias)
        if (address == text) return alias;
    return text;
}

void CMgrAppInfo::FillCombobox(CAliasComboBox* combo) {
    FillAliases();
    if (!combo) return;
    // The combo's methods run while m_cs is held, so an implementation must not wait for another
    // thread that needs this object.
    CAutoLock lock(&m_cs);
    combo->ResetContent();
    for (const auto& entry : m_mapAlias) combo->AddString(entry.first);
}
