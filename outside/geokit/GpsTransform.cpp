// Conversions between WGS-84 (0), GCJ-02 (1) and BD-09 (2) by their public formulas.
// GCJ-02 from WGS-84 is the published forward formula; the way back is its
// fixed-point inverse (iterated until the forward image meets the given point within
// 1e-9 degree). BD-09 and GCJ-02 convert in closed form both ways.
#include <cmath>

#include "outside/geokit/geokit.h"

namespace {

constexpr double kPi = 3.14159265358979324;
constexpr double kAxis = 6378245.0;                  // semi-major axis of the ellipsoid
constexpr double kEcc2 = 0.00669342162296594323;     // first eccentricity squared
constexpr double kXPi = kPi * 3000.0 / 180.0;

// A plain rectangle, edges included, so places beyond the border but inside the box are shifted as
// well.
bool OutsideChina(double lng, double lat) { return lng < 72.004 || lng > 137.8347 || lat < 0.8293 || lat > 55.8271; }

// x and y are degrees east of 105 and north of 35; the result is in metres. West of 105 x is
// negative, hence fabs under the root.
double OffsetLat(double x, double y) {
    double r = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
    r += (160.0 * std::sin(y / 12.0 * kPi) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
    return r;
}

double OffsetLng(double x, double y) {
    double r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
    r += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
    return r;
}

void WgsToGcj(double lng, double lat, double& outLng, double& outLat) {
    if (OutsideChina(lng, lat)) {
        outLng = lng;
        outLat = lat;
        return;
    }
    // At 105, 35 the offsets are -100 m in latitude and 300 m in longitude. Divided by the metres
    // per degree there, they become about -0.00090 and +0.00329 degree.
    double dLat = OffsetLat(lng - 105.0, lat - 35.0);
    double dLng = OffsetLng(lng - 105.0, lat - 35.0);
    const double radLat = lat / 180.0 * kPi;
    double magic = std::sin(radLat);
    magic = 1 - kEcc2 * magic * magic;
    const double sqrtMagic = std::sqrt(magic);
    // Latitude uses the ellipsoid's radius along the meridian, longitude the radius of the
    // parallel, which shrinks with cos(lat). The box keeps latitude below 56, so the cosine stays
    // well above zero.
    dLat = (dLat * 180.0) / ((kAxis * (1 - kEcc2)) / (magic * sqrtMagic) * kPi);
    dLng = (dLng * 180.0) / (kAxis / sqrtMagic * std::cos(radLat) * kPi);
    outLng = lng + dLng;
    outLat = lat + dLat;
}

void GcjToWgs(double lng, double lat, double& outLng, double& outLat) {
    if (OutsideChina(lng, lat)) {
        outLng = lng;
        outLat = lat;
        return;
    }
    double wLng = lng, wLat = lat;
    // Each round converts the current guess forward and subtracts the miss. The offset changes
    // slowly with position, so the miss shrinks quickly; 30 rounds bound the loop in any case.
    for (int i = 0; i < 30; ++i) {
        double gLng, gLat;
        WgsToGcj(wLng, wLat, gLng, gLat);
        const double eLng = gLng - lng, eLat = gLat - lat;
        wLng -= eLng;
        wLat -= eLat;
        if (std::fabs(eLng) < 1e-10 && std::fabs(eLat) < 1e-10) break;
    }
    outLng = wLng;
    outLat = wLat;
}

// Treats the pair as a point in a plane: radius and angle get a small ripple, then the point is
// shifted by 0.0065 and 0.006.
void GcjToBd(double lng, double lat, double& outLng, double& outLat) {
    const double z = std::sqrt(lng * lng + lat * lat) + 0.00002 * std::sin(lat * kXPi);
    const double theta = std::atan2(lat, lng) + 0.000003 * std::cos(lng * kXPi);
    outLng = z * std::cos(theta) + 0.0065;
    outLat = z * std::sin(theta) + 0.006;
}

// Undoes the shift first, then the ripple. The ripple is taken at the shifted BD-09 point, not at
// the unknown GCJ-02 one, so a round trip returns close to the start, not exactly to it.
void BdToGcj(double lng, double lat, double& outLng, double& outLat) {
    const double x = lng - 0.0065, y = lat - 0.006;
    const double z = std::sqrt(x * x + y * y) - 0.00002 * std::sin(y * kXPi);
    const double theta = std::atan2(y, x) - 0.000003 * std::cos(x * kXPi);
    outLng = z * std::cos(theta);
    outLat = z * std::sin(theta);
}

bool Valid(double lng, double lat) {
    return std::isfinite(lng) && std::isfinite(lat) && std::fabs(lng) <= 180.0 && std::fabs(lat) <= 90.0;
}

}  // namespace

extern "C" GEOKIT_API int MAP_ConvertGps(int from, double lng, double lat, int to, double* lngOut, double* latOut) {
    if (!lngOut || !latOut || from < 0 || from > 2 || to < 0 || to > 2 || !Valid(lng, lat)) return 1;
    // Through GCJ-02: WGS-84 and BD-09 each have a direct formula to and from it.
    double x = lng, y = lat;
    // From 0 to 2 the first and last steps run, from 2 to 0 the middle two. Equal systems run none
    // and return the input.
    if (from == 0 && to != 0) WgsToGcj(lng, lat, x, y);
    if (from == 2 && to != 2) BdToGcj(lng, lat, x, y);
    // x and y can be input and output at once because the functions take their inputs by value.
    if (to == 0 && from != 0) GcjToWgs(x, y, x, y);
    if (to == 2 && from != 2) GcjToBd(x, y, x, y);
    *lngOut = x;
    *latOut = y;
    return 0;
}
