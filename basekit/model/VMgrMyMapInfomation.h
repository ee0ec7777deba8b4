// CVMgrMyMapInfomation: the user's map markers as the alarm texts read them, and
// the names of administrative regions. Holds markers by id (AddMapMarker) and
// answers name and type texts; a region is named by the application database's
// district table. Long point lists of lines and polygons (types 4 and -3) are
// not kept here: the last 8 bytes of a stored record are always zero.
// One instance (GetInstance); every member takes the store's lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "basekit/model/ModelExport.h"

// A user's map marker (672 bytes).
struct _tagGPSMapMarker {
    uint32_t MarkerID;        // 0
    int32_t MarkerType;       // 4
    uint8_t Reserved8[12];    // 8
    char Name[32];            // 20: UTF-8 or ANSI (see the UTF-8 flag)
    char Longitude[256];      // 52
    char Latitude[256];       // 308
    uint8_t Reserved564[10];  // 564
    char Remark[66];          // 574
    uint16_t MapType;         // 640
    uint8_t Reserved642[22];  // 642
    uint8_t OwnedTexts[8];    // 664: owned long point lists, not kept here
};
static_assert(sizeof(_tagGPSMapMarker) == 672);
using _tagGPSMapMarkerEx = _tagGPSMapMarker;

class BASEKIT_API CVMgrMyMapInfomation {
public:
    static CVMgrMyMapInfomation* GetInstance();

    // Replaces or adds the marker of the record's id; 1.
    int AddMapMarker(const _tagGPSMapMarker& marker);
    void DeleteAllMarker();
    // 1 and a pointer to the stored record (valid until it is replaced or the
    // store is emptied) when the id is a marker; else 0 and out untouched.
    int FindMapMarkerEx(int id, _tagGPSMapMarkerEx** out);
    // The marker's name; for an unknown id the name of region 100000 - id.
    std::wstring GetMarkerName(int id);
    std::wstring GetMarkerName(const _tagGPSMapMarker& marker);
    // The name of the record's type.
    std::wstring GetMarkerType(const _tagGPSMapMarker& marker);
    static std::wstring GetMarkerTypeFromTypeID(int type);
    // The name of the region whose code is 100000 - id; 1 when it is not empty.
    int GetAdminRegionAreaName(int id, std::wstring& name);
    int GetFormatUtf8();
    void SetFormatUtf8(int utf8);

private:
    CVMgrMyMapInfomation() = default;

    std::recursive_mutex m_lock;
    std::map<uint32_t, _tagGPSMapMarker> m_markers;
    int m_utf8 = 0;
};
