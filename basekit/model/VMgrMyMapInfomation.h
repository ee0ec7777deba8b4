// CVMgrMyMapInfomation: the facade of the user's map objects for every library:
// the alarm plug-in names markers in its texts, the terminal plug-in reads areas and
// lines; the host fills it. Process-wide singleton (load-order object 7) owning one
// CMyMapMarkerStore; any thread may call (the store locks).
// Arrays returned through `out` are made with new[] and freed by the caller with
// BASEKIT_Release; nothing is made when the count is 0 or out is null.
// ReleaseGPSMarkerEx / CopyGPSMarkerEx copy and free the owned texts of an extended
// marker (types 4 and -3); texts longer than their field are cut (109999 characters
// owned, 255 in the record's fields).
#pragma once

#include <memory>
#include <string>

#include "basekit/foundation/core/StaticObject.h"
#include "basekit/model/MapMarkerRecords.h"
#include "basekit/model/ModelExport.h"

class CMyMapMarkerStore;

BASEKIT_API void ReleaseGPSMarkerEx(_tagGPSMapMarkerEx* marker);
BASEKIT_API void CopyGPSMarkerEx(const _tagGPSMapMarkerEx* src, _tagGPSMapMarkerEx* dst);
BASEKIT_API void CopyGPSMarkerEx(const char* longitudes, const char* latitudes, _tagGPSMapMarkerEx* marker);
BASEKIT_API void CopyGPSMarkerEx(const wchar_t* longitudes, const wchar_t* latitudes, _tagGPSMapMarkerEx* marker);

class BASEKIT_API CVMgrMyMapInfomation : public CStaticObject<CVMgrMyMapInfomation> {
    friend class CStaticObject<CVMgrMyMapInfomation>;

public:
    virtual ~CVMgrMyMapInfomation();

    int AddMapMarker(const _tagGPSMapMarker& marker);
    int AddMapMarkerEx(const _tagGPSMapMarkerEx& marker);
    int AddMapLine(const _tagGPSMapLine& line);
    void DelMapMarkerEx(int id);
    void DeleteAllMarker();
    int FindMapMarker(int id, _tagGPSMapMarker& out);
    int FindMapMarkerEx(int id, _tagGPSMapMarkerEx** out);
    int FindMapMarkerEx(const char* name, _tagGPSMapMarkerEx** out);
    int FindMapMarkerType(int id, int& type);
    int FindMapLine(int id, _tagGPSMapLine& out);
    int MarkerExToLine(const _tagGPSMapMarkerEx& marker, _tagGPSMapLine& out);

    std::wstring GetMarkerName(int id);
    std::wstring GetMarkerName(const _tagGPSMapMarker& marker);
    std::wstring GetMarkerRemark(int id);
    std::wstring GetMarkerRemark(const _tagGPSMapMarker& marker);
    std::wstring GetMarkerType(int id);
    std::wstring GetMarkerType(const _tagGPSMapMarker& marker);
    static std::wstring GetMarkerTypeFromTypeID(int type);
    int GetMarkerTypeCount(int type);
    int GetMarkerTypeCount(const _tagGPSMapMarker& marker);

    int GetAllMyMapMarker(_tagGPSMapMarker** out, int& count);
    int GetAllMyMapPoint(_tagGPSMapMarker** out, int& count);
    int GetAllMyMapLine(_tagGPSMapLine** out, int& count);
    int GetAllMyMapMarkerEx(int** ids, int& count, int excludeMask);
    int GetAllMyMapMarkerExFormType(int** ids, int& count, const int* types, int n);

    // The marker's point lists as they must be drawn on the current map; 0 for null.
    int GetCurMapJingWeiDu(const _tagGPSMapMarkerEx* marker, std::wstring& longitudes, std::wstring& latitudes);
    int GetAdminRegionName(int id, std::wstring& name);
    int GetAdminRegionAreaName(int id, std::wstring& name);
    int GetFormatUtf8();
    void SetFormatUtf8(int utf8);

private:
    CVMgrMyMapInfomation();
    std::wstring DecodeText(const char* text, size_t width);
    std::unique_ptr<CMyMapMarkerStore> m_store;
};
template <> CVMgrMyMapInfomation CStaticObject<CVMgrMyMapInfomation>::m_Instance;
