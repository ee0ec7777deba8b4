// CGpsConvert: converts positions between the coordinate systems of the host's map
// views through geokit's MAP_ConvertGps. Systems: 0 what terminals report (WGS-84),
// 1 the system of map types 0, 9 and 12 (GCJ-02), 2 the system of map type 3
// (BD-09). Map types are configuration item 9 (the map view's) and item 203 (the
// geocoder's, -1 when unset). Positions are doubles in degrees or integers in
// millionths of a degree.
// Stateless process-wide singleton (load-order object 21); every method may be
// called from any thread. A failed conversion leaves integer forms untouched and
// drops the pair from list forms.
#pragma once

#include <string>

#include "basekit/foundation/core/StaticObject.h"
#include "basekit/foundation/records/GPSRecords.h"
#include "basekit/foundation/text/StringSTL.h"
#include "basekit/model/ModelExport.h"

struct _tagGPSMapMarker;

class BASEKIT_API CGpsConvert : public CStaticObject<CGpsConvert> {
    friend class CStaticObject<CGpsConvert>;

public:
    CGpsConvert(const CGpsConvert&) = default;
    virtual ~CGpsConvert() = default;

    // 2 for map type 3; 1 for 0, 9 and 12; 0 for every other value.
    int MapType2MapGPSType(int mapType);
    int GetCurMapType();
    int GetCurMapGPSType();
    // 1 when either is -1, when they are equal or share a coordinate system.
    int CompareMapType(int a, int b);
    int CompareDefautlMapType();

    // 0 when converted.
    int Convert(int from, double lng, double lat, int to, double* lngOut, double* latOut);
    // Millionths: written back (truncated toward zero) only on success.
    int Convert(int from, int to, int& lng, int& lat);
    // From `from` into the system of mapType (-1: item 9).
    int GPSConvert(int from, int& lng, int& lat, int mapType);
    int GPSConvert(int unused, _tagGPSVehicleGps* gps, int mapType);
    int GPSConvert(int unused, _tagGPSVehicleGps* gps);
    // Converts the record when the registry knows a device with that number.
    int GPSConvert(const char* devIdno, _tagGPSVehicleGps* gps);
    // As GPSConvert with the geocoder's map type (item 203, item 9 when -1).
    int GPSConvertEx(int from, int& lng, int& lat, int mapType);
    int GPSConvertEx(int unused, _tagGPSVehicleGps* gps);
    int GPSConvertEx(const char* devIdno, _tagGPSVehicleGps* gps);

    // A marker's point lists into the current map's system (256-byte fields; a list
    // that would overflow its field stops at the last whole pair that fits).
    int MarkerConvert(_tagGPSMapMarker* marker);
    // Comma-separated lists; always 0.
    int ConvertStrSTL(int from, const char* lngs, const char* lats, int to, CStringSTL& lngOut, CStringSTL& latOut);
    int ConvertStr(int from, const char* lngs, const char* lats, int to, std::wstring& lngOut, std::wstring& latOut);

private:
    CGpsConvert() = default;
    int GeocoderMapType();
};
template <> CGpsConvert CStaticObject<CGpsConvert>::m_Instance;
