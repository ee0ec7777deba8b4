/*
 * Looks up numbered texts in the current language file and remembers the answers. GetInstance
 * builds the shared table on demand, LoadLangFile picks the file, and ReadString fills the cache
 * from it one id at a time. The creation mutex guards the instance pointer, while the table's own
 * lock guards file name and cache together. A generation counter tells callers when texts they
 * kept may be stale.
 */
#include "basekit/foundation/text/Language.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "basekit/foundation/core/AutoLock.h"
#include "platform/core/Codec.h"
#include "platform/core/Ini.h"
#include "platform/core/Path.h"

namespace {
std::mutex g_createMutex;
std::atomic<CLanguage*> g_instance{nullptr};
std::atomic<uint64_t> g_generation{1};
}  // namespace

CLanguage* CLanguage::GetInstance() {
    CLanguage* p = g_instance.load(std::memory_order_acquire);
    if (p) return p;
    std::lock_guard<std::mutex> lock(g_createMutex);
    // Another thread may have created the table while this one waited for the mutex, so the
    // pointer is read again.
    p = g_instance.load(std::memory_order_relaxed);
    if (!p) {
        p = new CLanguage();
        g_instance.store(p, std::memory_order_release);
    }
    return p;
}

// Pointers handed out earlier dangle after this, so no thread may still be using the table. The
// counter lives outside the instance and keeps counting across releases.
void CLanguage::ReleaseInstance() {
    std::lock_guard<std::mutex> lock(g_createMutex);
    delete g_instance.exchange(nullptr);
    g_generation.fetch_add(1, std::memory_order_acq_rel);
}

uint64_t CLanguage::Generation() { return g_generation.load(std::memory_order_acquire); }

int CLanguage::LoadLangFile(const wchar_t* fileName) {
    if (!fileName) return 0;
    CAutoLock lock(&m_cs);
    if (m_strFileName == fileName) return 0;
    // Opened for reading only: installed language files are read-only.
    std::string path = platform::ResolveCaseInsensitive(platform::WideToUtf8(fileName));
    if (!platform::PathIsFile(path)) return 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    std::fclose(f);
    m_strFileName = fileName;
    // Cached misses must go too, or ids absent from the old file would stay empty with the new
    // one.
    m_cache.clear();
    g_generation.fetch_add(1, std::memory_order_acq_rel);
    return 1;
}

bool CLanguage::ReadString(int id, std::wstring& text) {
    CAutoLock lock(&m_cs);
    auto it = m_cache.find(id);
    if (it == m_cache.end()) {
        std::wstring value;
        if (!m_strFileName.empty()) {
            wchar_t key[16];
            std::swprintf(key, 16, L"%d", id);
            wchar_t buffer[260];
            uint32_t n = platform::GetProfileString(L"STRING", key, L"", buffer, 260, m_strFileName.c_str());
            value.assign(buffer, n);
        }
        it = m_cache.emplace(id, std::move(value)).first;
    }
    if (it->second.empty()) return false;
    text = it->second;
    return true;
}

std::wstring CLanguage::GetString(int id) {
    std::wstring text;
    ReadString(id, text);
    return text;
}

std::wstring CLanguage::GetCurrentFile() {
    CAutoLock lock(&m_cs);
    return m_strFileName;
}

std::wstring CLanguage::FileProblem(const std::wstring& path) {
    const std::string file = platform::ResolveCaseInsensitive(platform::WideToUtf8(path));
    if (!platform::PathExists(file)) return path + L" is missing";
    if (!platform::PathIsFile(file)) return path + L" is not a file";
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return path + L" cannot be read: " + platform::Utf8ToWide(std::strerror(errno));
    std::fclose(f);
    if (static_cast<uint64_t>(platform::FileSize(file)) > platform::kMaxProfileFileBytes)
        return path + L" is larger than 16 MB and is not read";
    wchar_t first[4];
    // Whether anything comes back for the null key is all that counts here, so four characters are
    // enough.
    if (platform::GetProfileString(L"STRING", nullptr, L"", first, 4, path.c_str()) == 0)
        return path + L" holds no texts in section STRING";
    return std::wstring();
}
