/*
 * Holds two 32-bit switch masks in memory and mirrors them to an INI file. The constructor loads
 * both from the application folder; after that, bit tests read memory, while a bit setter changes
 * its mask and writes it to the file loaded last. The path has its own mutex and the masks are
 * atomics, so testing a bit takes no lock.
 */
#include "basekit/foundation/switches/VersionsMgr.h"

#include "basekit/foundation/core/AppPath.h"
#include "platform/core/Ini.h"
#include "platform/core/Text.h"

namespace {
constexpr wchar_t kSection[] = L"VERSIONS";
constexpr wchar_t kSubSection[] = L"VERSIONS_SUB";
constexpr wchar_t kKey[] = L"Client";

// The & 31 keeps the shift below the width of the type, beyond which it would be undefined; bit 33
// selects the same bit as 1.
uint32_t Bit(int bit) { return 1u << (static_cast<unsigned>(bit) & 31u); }
uint32_t Apply(uint32_t mask, int bit, int on) { return on ? (mask | Bit(bit)) : (mask & ~Bit(bit)); }
}  // namespace

CVersionsMgr::CVersionsMgr() { LoadFromFile(GetModuleFolderPath() + L"Versions.ini"); }
CVersionsMgr::~CVersionsMgr() = default;

void CVersionsMgr::LoadFromFile(const std::wstring& path) {
    {
        std::lock_guard lock(m_pathLock);
        m_strPath = path;
    }
    m_nVersion = static_cast<uint32_t>(platform::GetProfileInt(kSection, kKey, 0, path.c_str()));
    m_nSubVersion = static_cast<uint32_t>(platform::GetProfileInt(kSubSection, kKey, 0, path.c_str()));
}

std::wstring CVersionsMgr::GetFilePath() const {
    std::lock_guard lock(m_pathLock);
    return m_strPath;
}

int CVersionsMgr::IsVersions(int bit) const { return (m_nVersion.load(std::memory_order_relaxed) & Bit(bit)) ? 1 : 0; }
int CVersionsMgr::IsVersions(int bit, int subBit) const { return IsVersions(bit) && IsSubVersions(subBit) ? 1 : 0; }
int CVersionsMgr::IsSubVersions(int bit) const {
    return (m_nSubVersion.load(std::memory_order_relaxed) & Bit(bit)) ? 1 : 0;
}

int CVersionsMgr::WriteMask(const wchar_t* section, uint32_t mask) {
    // Written as signed decimal: a mask with bit 31 alone becomes -2147483648, and the cast in
    // LoadFromFile restores the same bits.
    const std::wstring text = platform::Format(L"%d", static_cast<int>(mask));
    return platform::WriteProfileString(section, kKey, text.c_str(), GetFilePath().c_str()) ? 1 : 0;
}

int CVersionsMgr::SetVersions(int bit, int on) {
    const uint32_t mask = Apply(m_nVersion.load(), bit, on);
    // Memory changes before the write, and a failed write returns 0 without undoing it.
    m_nVersion = mask;
    return WriteMask(kSection, mask);
}

int CVersionsMgr::SetSubVersions(int bit, int on) {
    const uint32_t mask = Apply(m_nSubVersion.load(), bit, on);
    m_nSubVersion = mask;
    return WriteMask(kSubSection, mask);
}

void CVersionsMgr::SetVersionValue(int mask) { m_nVersion = static_cast<uint32_t>(mask); }
void CVersionsMgr::SetSubVersionValue(int mask) { m_nSubVersion = static_cast<uint32_t>(mask); }
int CVersionsMgr::GetVersionValue() const { return static_cast<int>(m_nVersion.load()); }
int CVersionsMgr::GetSubVersionValue() const { return static_cast<int>(m_nSubVersion.load()); }

int CVersionsMgr::SaveVersionToFile() {
    // Both writes run before the results are combined, so a failure of the first does not skip the
    // second.
    const int a = WriteMask(kSection, m_nVersion.load());
    const int b = WriteMask(kSubSection, m_nSubVersion.load());
    return a && b ? 1 : 0;
}

int IsVersionsBit(int bit) { return CVersionsMgr::GetInstance()->IsVersions(bit); }
