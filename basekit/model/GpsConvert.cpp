/*
 * Moves positions between coordinate systems as single points, vehicle records, map markers or
 * comma-separated lists. The arithmetic is left to geokit, reached through the double overload of
 * Convert, whose zero result means success and decides whether a caller uses the output. The
 * GPSConvert family derives the target system from a map type, and its Ex forms differ in
 * preferring the geocoder's map type. Map types are asked from the configuration on each call and
 * no result is kept here, so the calls need no particular order.
 */
#include "basekit/model/GpsConvert.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "basekit/foundation/core/ListUtils.h"
#include "basekit/foundation/text/TextConvert.h"
#include "basekit/model/MapMarkerRecords.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "outside/geokit/geokit.h"

namespace {

constexpr int kItemMapType = 9;
constexpr int kItemGeocoderMapType = 203;

// Truncation works toward zero on both sides of the meridian and equator: -113.9876549 becomes
// -113987654, where rounding down would give -113987655.
int ToMillionths(double v) { return static_cast<int>(std::trunc(v * 1000000.0)); }

}  // namespace

int CGpsConvert::MapType2MapGPSType(int mapType) {
    if (mapType == 3) return 2;
    if (mapType == 0 || mapType == 9 || mapType == 12) return 1;
    return 0;
}

int CGpsConvert::GetCurMapType() { return model::ReadIniInt(kItemMapType); }
int CGpsConvert::GetCurMapGPSType() { return MapType2MapGPSType(GetCurMapType()); }

int CGpsConvert::CompareMapType(int a, int b) {
    // An unset type counts as compatible with everything. Otherwise the systems decide: 0 and 12
    // both give system 1 and match, while 3 and 9 give 2 and 1 and do not.
    if (a == -1 || b == -1 || a == b) return 1;
    return MapType2MapGPSType(a) == MapType2MapGPSType(b) ? 1 : 0;
}

int CGpsConvert::CompareDefautlMapType() {
    // Item 203 goes in without its fallback to item 9. The answer is the same, because -1 already
    // compares as equal.
    return CompareMapType(model::ReadIniInt(kItemMapType), model::ReadIniInt(kItemGeocoderMapType));
}

int CGpsConvert::GeocoderMapType() {
    const int t = model::ReadIniInt(kItemGeocoderMapType);
    return t == -1 ? model::ReadIniInt(kItemMapType) : t;
}

int CGpsConvert::Convert(int from, double lng, double lat, int to, double* lngOut, double* latOut) {
    return MAP_ConvertGps(from, lng, lat, to, lngOut, latOut);
}

int CGpsConvert::Convert(int from, int to, int& lng, int& lat) {
    double x = 0, y = 0;
    // The results land in x and y first, so a failed call cannot leave the caller with one new
    // coordinate and one old.
    const int r = Convert(from, lng / 1000000.0, lat / 1000000.0, to, &x, &y);
    if (r == 0) {
        lng = ToMillionths(x);
        lat = ToMillionths(y);
    }
    return r;
}

int CGpsConvert::GPSConvert(int from, int& lng, int& lat, int mapType) {
    if (mapType == -1) mapType = GetCurMapType();
    return Convert(from, MapType2MapGPSType(mapType), lng, lat);
}

int CGpsConvert::GPSConvert(int, _tagGPSVehicleGps* gps, int mapType) {
    if (!gps) return 1;
    // The record is taken to be in system 0, and nothing in it is marked afterwards, so pass each
    // record once: a second call would treat the converted position as a raw one. Writing back
    // without a test is harmless, since on failure both locals still hold the original values.
    int lng = gps->Longitude, lat = gps->Latitude;
    const int r = GPSConvert(0, lng, lat, mapType);
    gps->Longitude = lng;
    gps->Latitude = lat;
    return r;
}

int CGpsConvert::GPSConvert(int unused, _tagGPSVehicleGps* gps) { return GPSConvert(unused, gps, GetCurMapType()); }

int CGpsConvert::GPSConvert(const char* devIdno, _tagGPSVehicleGps* gps) {
    // The number serves only as a registry check and has no part in the conversion. A null
    // argument or an unknown device returns 1 with the record unchanged.
    if (!devIdno || !gps || !CVehicleBaseMgr::GetInstance()->FindDvsDeviceByIDNO(devIdno).IsValid()) return 1;
    return GPSConvert(0, gps, GetCurMapType());
}

int CGpsConvert::GPSConvertEx(int from, int& lng, int& lat, int mapType) {
    return GPSConvert(from, lng, lat, mapType == -1 ? GeocoderMapType() : mapType);
}

int CGpsConvert::GPSConvertEx(int unused, _tagGPSVehicleGps* gps) { return GPSConvert(unused, gps, GeocoderMapType()); }

int CGpsConvert::GPSConvertEx(const char* devIdno, _tagGPSVehicleGps* gps) {
    if (!devIdno || !gps || !CVehicleBaseMgr::GetInstance()->FindDvsDeviceByIDNO(devIdno).IsValid()) return 1;
    return GPSConvert(0, gps, GeocoderMapType());
}

int CGpsConvert::MarkerConvert(_tagGPSMapMarker* marker) {
    if (!marker) return 1;
    // The source system of the map the marker was drawn on; map type 9 draws in
    // system 1 like every map of its family (see docs/geokit.md, Changes).
    const int drawn = marker->MapType;
    // The four listed values are map types and are translated, so 3 becomes system 2. Any other
    // value is used directly as a system number.
    const int source = (drawn == 0 || drawn == 3 || drawn == 9 || drawn == 12) ? MapType2MapGPSType(drawn) : drawn;
    const int target = GetCurMapGPSType();
    if (source == target) return 0;
    std::vector<std::string> lngs, lats;
    // The length is bounded by the field, because a list that fills all 256 bytes has no
    // terminator.
    SplitString(std::string_view(marker->Longitude, strnlen(marker->Longitude, sizeof(marker->Longitude))), ",", lngs);
    SplitString(std::string_view(marker->Latitude, strnlen(marker->Latitude, sizeof(marker->Latitude))), ",", lats);
    std::string outLng, outLat;
    // Surplus entries of the longer list are ignored: three longitudes with two latitudes give two
    // points.
    const size_t n = std::min(lngs.size(), lats.size());
    for (size_t i = 0; i < n; ++i) {
        double x = 0, y = 0;
        // A failed pair is left out of both lists, which keeps the remaining longitudes and
        // latitudes aligned by position.
        if (Convert(source, std::atof(lngs[i].c_str()), std::atof(lats[i].c_str()), target, &x, &y) != 0) continue;
        char a[64], b[64];
        // The comma is part of the piece, so the length test below counts it. Longitudes such as
        // 113.950000 take 10 characters, then 11 each with the comma: 23 points use 252, and a
        // 24th would need 263, so the loop ends there.
        std::snprintf(a, sizeof(a), "%s%lf", outLng.empty() ? "" : ",", x);
        std::snprintf(b, sizeof(b), "%s%lf", outLat.empty() ? "" : ",", y);
        // Stop at the last whole pair that fits its 256-byte field.
        if (outLng.size() + std::strlen(a) > 255 || outLat.size() + std::strlen(b) > 255) break;
        outLng += a;
        outLat += b;
    }
    // Clearing the whole field first wipes the rest of a longer old list and leaves a terminator,
    // as at most 255 bytes are copied. If no pair converts, both fields end up empty.
    std::memset(marker->Longitude, 0, sizeof(marker->Longitude));
    std::memset(marker->Latitude, 0, sizeof(marker->Latitude));
    std::memcpy(marker->Longitude, outLng.data(), outLng.size());
    std::memcpy(marker->Latitude, outLat.data(), outLat.size());
    return 0;
}

int CGpsConvert::ConvertStrSTL(int from, const char* lngs, const char* lats, int to, CStringSTL& lngOut,
                               CStringSTL& latOut) {
    std::vector<std::string> xs, ys;
    SplitString(lngs ? lngs : "", ",", xs);
    SplitString(lats ? lats : "", ",", ys);
    // The outputs are cleared before the input texts are read again, so the inputs must not point
    // into them.
    lngOut = "";
    latOut = "";
    // With nothing to convert and equal counts, the texts are returned exactly as given, empty
    // entries included. With unequal counts the loop below copies just the complete pairs.
    if (from == to && xs.size() == ys.size()) {
        lngOut = lngs ? lngs : "";
        latOut = lats ? lats : "";
        return 0;
    }
    const size_t n = std::min(xs.size(), ys.size());
    for (size_t i = 0; i < n; ++i) {
        // atof turns an empty entry into 0, which would place a false point on the equator or the
        // prime meridian, so such a pair is skipped.
        if (xs[i].empty() || ys[i].empty()) continue;
        if (from == to) {
            lngOut.AppendItem(xs[i].c_str(), ",");
            latOut.AppendItem(ys[i].c_str(), ",");
            continue;
        }
        double x = 0, y = 0;
        if (Convert(from, std::atof(xs[i].c_str()), std::atof(ys[i].c_str()), to, &x, &y) != 0) continue;
        lngOut.AppendItem(FormatDouble(x).GetString(), ",");
        latOut.AppendItem(FormatDouble(y).GetString(), ",");
    }
    return 0;
}

int CGpsConvert::ConvertStr(int from, const char* lngs, const char* lats, int to, std::wstring& lngOut,
                            std::wstring& latOut) {
    CStringSTL x, y;
    const int r = ConvertStrSTL(from, lngs, lats, to, x, y);
    lngOut = AnsiToWide(x.GetString());
    latOut = AnsiToWide(y.GetString());
    return r;
}
