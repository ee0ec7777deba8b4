/*
 * Keeps a locked map from handle addresses to their family and IO object, so that a handle can be
 * checked without touching what it points to, and holds the INI path override under a lock of its
 * own.
 */
#include "streamio/HandleTable.h"

#include "hubwire/netcommon/Helpers8.h"

namespace streamio {

namespace {
std::mutex g_iniLock;
std::string g_iniOverride;
}  // namespace

void CHandleTable::Add(const void* handle, Kind kind, CIOBase* io) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_handles[handle] = Entry{kind, io};
}

bool CHandleTable::Remove(const void* handle, Kind kind) {
    std::lock_guard<std::mutex> lk(m_lock);
    auto it = m_handles.find(handle);
    // A handle filed under another family stays in the table, and the caller gets false.
    if (it == m_handles.end() || it->second.kind != kind) return false;
    m_handles.erase(it);
    return true;
}

bool CHandleTable::Has(const void* handle, Kind kind) {
    if (!handle || handle == reinterpret_cast<const void*>(-1)) return false;
    std::lock_guard<std::mutex> lk(m_lock);
    auto it = m_handles.find(handle);
    return it != m_handles.end() && it->second.kind == kind;
}

CIOBase* CHandleTable::IOObject(const void* handle) {
    if (!handle) return nullptr;
    std::lock_guard<std::mutex> lk(m_lock);
    auto it = m_handles.find(handle);
    // Live handles give null here even when they are in the table.
    return it == m_handles.end() || it->second.kind == kLive ? nullptr : it->second.io;
}

size_t CHandleTable::Count() {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_handles.size();
}

CHandleTable& CHandleTable::Instance() {
    static CHandleTable table;
    return table;
}

std::string CHandleTable::IniFile() {
    {
        std::lock_guard<std::mutex> lk(g_iniLock);
        if (!g_iniOverride.empty()) return g_iniOverride;
    }
    return netcommon::GetModuleIniFile(reinterpret_cast<const void*>(&CHandleTable::Instance));
}

void CHandleTable::SetIniFile(const std::string& path) {
    std::lock_guard<std::mutex> lk(g_iniLock);
    // An empty path removes the override, and IniFile then returns the module's own file again.
    g_iniOverride = path;
}

}  // namespace streamio
