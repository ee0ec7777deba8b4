// CMyMapMarkerStore: the user's map objects (points, markers and areas, lines) by
// id, with a count per absolute marker type. Entries of types 4 and -3 own their
// two point-list texts (at most 109999 characters each); the others keep their
// lists in the record's 256-byte fields. Names and remarks are UTF-8 when the UTF-8
// flag is set, else in the ANSI code page.
// Owned by CVMgrMyMapInfomation. Every public operation takes the store's lock for
// its whole run, so any thread may call. FindEx hands out a pointer into the store,
// valid until that entry is replaced or deleted (only the host adds and deletes).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "basekit/foundation/core/MutexLock.h"
#include "basekit/model/MapMarkerRecords.h"

class CMyMapMarkerStore {
public:
    CMyMapMarkerStore() = default;
    ~CMyMapMarkerStore();
    CMyMapMarkerStore(const CMyMapMarkerStore&) = delete;
    CMyMapMarkerStore& operator=(const CMyMapMarkerStore&) = delete;

    int Add(const _tagGPSMapMarker& marker);
    int AddEx(const _tagGPSMapMarkerEx& marker);
    int AddLine(const _tagGPSMapLine& line);
    void Delete(int id);
    void DeleteAll();
    int Find(int id, _tagGPSMapMarker& out);
    int FindEx(int id, _tagGPSMapMarkerEx** out);
    int FindEx(const char* name, _tagGPSMapMarkerEx** out);
    int FindType(int id, int& type);
    int FindLine(int id, _tagGPSMapLine& out);
    // Copies the entry out (texts owned by the copy: free with ReleaseGPSMarkerEx).
    int CopyEntry(int id, _tagGPSMapMarkerEx& out);
    int TypeCount(int type);
    // Copies of the entries whose type passes `pass`, in id order.
    std::vector<_tagGPSMapMarker> Markers(bool (*pass)(int type));
    std::vector<int> Lines();
    std::vector<int> Ids(int excludeMask);
    int GetFormatUtf8();
    void SetFormatUtf8(int utf8);

private:
    _tagGPSMapMarkerEx* Slot(uint32_t id);  // the entry of id, made empty; counts adjusted
    void CountType(int type, int delta);

    int m_utf8 = 0;
    CMutexLock m_lock;
    std::map<uint32_t, _tagGPSMapMarkerEx> m_entries;
    std::map<int, int> m_typeCounts;
};
