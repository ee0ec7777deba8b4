/*
 * Keeps map objects in an id-ordered map beside a table of counts per absolute type, both guarded
 * by one lock. The three adding functions go through Slot, which empties an existing entry and
 * takes its old type off the count; the caller then writes the new record and counts its type.
 * Deletion releases the texts before the entries go. Lookups copy data out, except FindEx, which
 * lends a pointer into the map.
 */
#include "basekit/model/MyMapMarkerStore.h"

#include <cstdlib>
#include <cstring>

#include "basekit/foundation/core/AutoLock.h"
#include "basekit/model/VMgrMyMapInfomation.h"

CMyMapMarkerStore::~CMyMapMarkerStore() { DeleteAll(); }

// Types 3 and -3 share row 3. A row that falls to 0 is erased: with one type 4 entry, a delta of
// -1 makes 0 and TypeCount(4) then finds no row. The caller holds the lock.
void CMyMapMarkerStore::CountType(int type, int delta) {
    const int key = std::abs(type);
    if ((m_typeCounts[key] += delta) <= 0) m_typeCounts.erase(key);
}

_tagGPSMapMarkerEx* CMyMapMarkerStore::Slot(uint32_t id) {
    auto it = m_entries.find(id);
    if (it != m_entries.end()) {
        ReleaseGPSMarkerEx(&it->second);
        // The old type must be uncounted before the caller overwrites it: replacing a type 4 entry
        // by a type 3 one lowers row 4 here and raises row 3 in the caller.
        CountType(it->second.MarkerType, -1);
        return &it->second;
    }
    return &m_entries[id];
}

int CMyMapMarkerStore::Add(const _tagGPSMapMarker& marker) {
    CAutoLock lock(&m_lock);
    _tagGPSMapMarkerEx* e = Slot(marker.MarkerID);
    static_cast<_tagGPSMapMarker&>(*e) = marker;
    CountType(e->MarkerType, +1);
    return 1;
}

int CMyMapMarkerStore::AddEx(const _tagGPSMapMarkerEx& marker) {
    CAutoLock lock(&m_lock);
    auto it = m_entries.find(marker.MarkerID);
    // A caller may pass the stored record itself, got from FindEx. Slot would release the very
    // texts the copy is to read, so nothing is changed and 0 is returned.
    if (it != m_entries.end() && &it->second == &marker) return 0;
    _tagGPSMapMarkerEx* e = Slot(marker.MarkerID);
    CopyGPSMarkerEx(&marker, e);
    CountType(e->MarkerType, +1);
    return 1;
}

int CMyMapMarkerStore::AddLine(const _tagGPSMapLine& line) {
    CAutoLock lock(&m_lock);
    _tagGPSMapMarkerEx* e = Slot(line.Marker.MarkerID);
    static_cast<_tagGPSMapMarker&>(*e) = line.Marker;
    // A field filled to its last byte has no terminator; the bounded copy supplies one for
    // c_str().
    const std::string lngs(line.Longitude, strnlen(line.Longitude, sizeof(line.Longitude)));
    const std::string lats(line.Latitude, strnlen(line.Latitude, sizeof(line.Latitude)));
    CopyGPSMarkerEx(lngs.c_str(), lats.c_str(), e);
    CountType(e->MarkerType, +1);
    return 1;
}

void CMyMapMarkerStore::Delete(int id) {
    CAutoLock lock(&m_lock);
    auto it = m_entries.find(static_cast<uint32_t>(id));
    if (it == m_entries.end()) return;
    ReleaseGPSMarkerEx(&it->second);
    CountType(it->second.MarkerType, -1);
    m_entries.erase(it);
}

void CMyMapMarkerStore::DeleteAll() {
    CAutoLock lock(&m_lock);
    for (auto& [id, e] : m_entries) ReleaseGPSMarkerEx(&e);
    m_entries.clear();
    m_typeCounts.clear();
}

int CMyMapMarkerStore::Find(int id, _tagGPSMapMarker& out) {
    CAutoLock lock(&m_lock);
    auto it = m_entries.find(static_cast<uint32_t>(id));
    if (it == m_entries.end()) return 0;
    out = it->second;
    return 1;
}

int CMyMapMarkerStore::FindEx(int id, _tagGPSMapMarkerEx** out) {
    CAutoLock lock(&m_lock);
    auto it = m_entries.find(static_cast<uint32_t>(id));
    if (it == m_entries.end()) return 0;
    if (out) *out = &it->second;
    return 1;
}

int CMyMapMarkerStore::FindEx(const char* name, _tagGPSMapMarkerEx** out) {
    if (!name) return 0;
    CAutoLock lock(&m_lock);
    // Names are not indexed, so this walks the entries in key order and a duplicate name yields
    // the lowest id.
    for (auto& [id, e] : m_entries) {
        if (std::string(e.Name, strnlen(e.Name, sizeof(e.Name))) == name) {
            if (out) *out = &e;
            return 1;
        }
    }
    return 0;
}

int CMyMapMarkerStore::FindType(int id, int& type) {
    CAutoLock lock(&m_lock);
    auto it = m_entries.find(static_cast<uint32_t>(id));
    if (it == m_entries.end()) return 0;
    type = it->second.MarkerType;
    return 1;
}

int CMyMapMarkerStore::CopyEntry(int id, _tagGPSMapMarkerEx& out) {
    CAutoLock lock(&m_lock);
    auto it = m_entries.find(static_cast<uint32_t>(id));
    if (it == m_entries.end()) return 0;
    CopyGPSMarkerEx(&it->second, &out);
    return 1;
}

int CMyMapMarkerStore::FindLine(int id, _tagGPSMapLine& out) {
    CAutoLock lock(&m_lock);
    auto it = m_entries.find(static_cast<uint32_t>(id));
    if (it == m_entries.end() || it->second.MarkerType != 4) return 0;
    return CVMgrMyMapInfomation::GetInstance()->MarkerExToLine(it->second, out);
}

int CMyMapMarkerStore::TypeCount(int type) {
    // Rows are keyed by absolute type: entries of type -3 are counted under 3, and a negative type
    // has no row.
    if (type < 0) return 0;
    CAutoLock lock(&m_lock);
    auto it = m_typeCounts.find(type);
    return it == m_typeCounts.end() ? 0 : it->second;
}

std::vector<_tagGPSMapMarker> CMyMapMarkerStore::Markers(bool (*pass)(int type)) {
    CAutoLock lock(&m_lock);
    std::vector<_tagGPSMapMarker> out;
    for (auto& [id, e] : m_entries)
        if (pass(e.MarkerType)) out.push_back(e);
    return out;
}

std::vector<int> CMyMapMarkerStore::Lines() {
    CAutoLock lock(&m_lock);
    std::vector<int> out;
    for (auto& [id, e] : m_entries)
        if (e.MarkerType == 4) out.push_back(static_cast<int>(id));
    return out;
}

std::vector<int> CMyMapMarkerStore::Ids(int excludeMask) {
    CAutoLock lock(&m_lock);
    std::vector<int> out;
    // The low five bits of the type pick its mask bit: type 4 is left out by mask 16, type 3 by
    // mask 8, and type -3 by bit 29, since -3 & 31 is 29.
    for (auto& [id, e] : m_entries)
        if (excludeMask == 0 || (excludeMask & (1 << (e.MarkerType & 31))) == 0) out.push_back(static_cast<int>(id));
    return out;
}

int CMyMapMarkerStore::GetFormatUtf8() {
    CAutoLock lock(&m_lock);
    return m_utf8;
}

// Only the flag changes; names and remarks already stored are not converted.
void CMyMapMarkerStore::SetFormatUtf8(int utf8) {
    CAutoLock lock(&m_lock);
    m_utf8 = utf8;
}
