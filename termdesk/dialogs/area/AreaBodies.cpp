/*
 * Builds the JSON parameters for circles, rectangles, polygons and routes. The area builders take
 * coordinates as text, send them as unsigned millionths of a degree and carry the sign in two bits
 * of the attribute word. They give no value when a coordinate is unreadable or out of range, or
 * when the points do not share one hemisphere. A route takes its points as ready numbers and is
 * cut to a limit instead.
 */
#include "termdesk/dialogs/area/AreaBodies.h"

#include <cmath>
#include <cwchar>

#include "termdesk/frame/JsonText.h"

namespace {

constexpr uint16_t kSouth = 0x0040;
constexpr uint16_t kWest = 0x0080;

// The whole text as a finite number (blanks around it allowed).
std::optional<double> ReadDegrees(const std::wstring& text) {
    const wchar_t* begin = text.c_str();
    wchar_t* stop = nullptr;
    double v = std::wcstod(begin, &stop);
    // wcstod leaves stop at the start when it finds no number, which covers empty text as well.
    if (stop == begin) return std::nullopt;
    while (*stop == L' ' || *stop == L'\t') ++stop;
    // Text after the number, as in "12.5a", is refused. The finite test is needed because wcstod
    // also reads "inf" and "nan".
    if (*stop != L'\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

void SetCommon(Json::Value& item, const AreaItemCommon& c, uint16_t attr, int packetIndex) {
    JsonSetInt(item, "ATTR", attr);
    // The packet index keeps the ids of several packets apart: area id 100 with index 2 is sent as
    // 102.
    JsonSetInt(item, "ID", c.areaId + packetIndex);
    JsonSetString(item, "BTM", SystemTimeToBcdText(c.begin).c_str());
    JsonSetString(item, "ETM", SystemTimeToBcdText(c.end).c_str());
    JsonSetInt(item, "MSPD", c.maxSpeed);
    JsonSetInt(item, "OSTM", c.overspeedSeconds);
    if (c.withTransportBan) {
        JsonSetInt(item, "SPEEDEX", c.drivingSpeed);
        JsonSetInt(item, "TIMEEX", c.drivingTime);
    }
}

// The word with bits 6 and 7 from the item's own hemisphere.
uint16_t WithHemisphere(uint16_t attr, int south, int west) {
    // Both bits are cleared first, so bits already in attr cannot contradict the coordinates. For
    // example, 0x00C3 with south 1 and west 0 becomes 0x0043.
    attr = uint16_t(attr & ~(kSouth | kWest));
    if (south == 1) attr |= kSouth;
    if (west == 1) attr |= kWest;
    return attr;
}

Json::Value Wrapped(const AreaItemCommon& c, const Json::Value& item) {
    Json::Value body(Json::objectValue);
    JsonSetInt(body, "Setup", c.setupKind);
    // The body carries a single item, so the count is fixed.
    JsonSetInt(body, "Count", 1);
    JsonSetValue(body, "Item", item);
    return body;
}

}  // namespace

// The low byte comes from the ticked boxes and the high bits from one of three exclusive cases,
// with xinJiang tested first and a transport ban going before scrapyard. With xinJiang, boxes
// 0x03, level 2 and overspeed control give 0x03 + 0x0400 + 0x1000 = 0x1403.
uint16_t ComputeAreaAttr(const AreaAttrInputs& in, const AreaRegionFlags& sw) {
    unsigned word = unsigned(in.checkedBits) & 0xFFu;
    if (sw.xinJiang) {
        // -1 stands for no level and must not be shifted in, as it would set every bit from 9
        // upwards.
        if (in.fenceLevel != -1) word |= unsigned(in.fenceLevel) << 9;
        if (in.overspeedControl) word |= 0x1000u;
    } else if (in.transportBan) {
        word |= 0x1000u;
    } else if (sw.scrapyard) {
        // The area type has bits 9 to 11, so a value above 7 would run into the unload type at bit
        // 12.
        word |= unsigned(in.areaType) << 9;
        word |= unsigned(in.unloadType) << 12;
    }
    return uint16_t(word & 0xFFFFu);
}

bool AreaSendsTransportBan(const AreaAttrInputs& in, const AreaRegionFlags& sw) {
    // The xinJiang case excludes the ban here just as ComputeAreaAttr ignores transportBan there.
    return !sw.xinJiang && sw.chuan && in.transportBan;
}

uint32_t CoordinateToMicro(const std::wstring& text) {
    auto v = ReadDegrees(text);
    // Unreadable text gives 0, the same as a true zero coordinate, so the builders call
    // CoordinateSign first to tell them apart.
    if (!v) return 0;
    // The sign is dropped and the rest cut off, not rounded: "-33.5" gives 33500000.
    double scaled = std::fabs(*v) * 1000000.0;
    // Converting a double beyond the range of uint32_t is undefined, so large values are capped
    // before the cast.
    if (scaled >= 4294967295.0) return 4294967295u;
    return uint32_t(scaled);
}

// Gives 1 for a negative value, 0 for zero or above, and -1 for text that is no number or lies
// outside the limit; the limit itself is accepted.
int CoordinateSign(const std::wstring& text, double limit) {
    auto v = ReadDegrees(text);
    if (!v || *v < -limit || *v > limit) return -1;
    return *v < 0 ? 1 : 0;
}

std::optional<Json::Value> BuildCircleBody(const AreaItemCommon& common, const PickedCenter& center, int radius,
                                           int packetIndex) {
    int south = CoordinateSign(center.latitude, 90.0);
    int west = CoordinateSign(center.longitude, 180.0);
    if (south < 0 || west < 0) return std::nullopt;
    Json::Value item(Json::objectValue);
    SetCommon(item, common, WithHemisphere(common.attr, south, west), packetIndex);
    // The cast to int cannot overflow: after the sign check the largest value is 180000000, for a
    // longitude.
    JsonSetInt(item, "WD", int(CoordinateToMicro(center.latitude)));
    JsonSetInt(item, "JD", int(CoordinateToMicro(center.longitude)));
    JsonSetInt(item, "Radius", radius);
    return Wrapped(common, item);
}

std::optional<Json::Value> BuildRectBody(const AreaItemCommon& common, const PickedRect& rect, int packetIndex) {
    int south1 = CoordinateSign(rect.latitude1, 90.0), south2 = CoordinateSign(rect.latitude2, 90.0);
    int west1 = CoordinateSign(rect.longitude1, 180.0), west2 = CoordinateSign(rect.longitude2, 180.0);
    if (south1 < 0 || south2 < 0 || west1 < 0 || west2 < 0) return std::nullopt;
    // One attribute word serves both corners, so they must agree. Zero counts as not negative:
    // latitudes "0" and "-1" give 0 and 1, and the rectangle is refused.
    if (south1 != south2 || west1 != west2) return std::nullopt;
    Json::Value item(Json::objectValue);
    SetCommon(item, common, WithHemisphere(common.attr, south1, west1), packetIndex);
    JsonSetInt(item, "LWD", int(CoordinateToMicro(rect.latitude1)));
    JsonSetInt(item, "LJD", int(CoordinateToMicro(rect.longitude1)));
    JsonSetInt(item, "RWD", int(CoordinateToMicro(rect.latitude2)));
    JsonSetInt(item, "RJD", int(CoordinateToMicro(rect.longitude2)));
    return Wrapped(common, item);
}

std::optional<Json::Value> BuildPolygonBody(const AreaItemCommon& common, const PickedPolygon& polygon,
                                            int packetIndex) {
    if (polygon.vertices.empty()) return std::nullopt;
    int south = -1, west = -1;
    Json::Value body(Json::objectValue);
    for (const auto& [lat, lng] : polygon.vertices) {
        int s = CoordinateSign(lat, 90.0), w = CoordinateSign(lng, 180.0);
        if (s < 0 || w < 0) return std::nullopt;
        // -1 means that no vertex has been taken yet. The first one sets south and west together,
        // so testing south is enough, and later vertices must match it.
        if (south == -1) {
            south = s;
            west = w;
        } else if (s != south || w != west) {
            return std::nullopt;
        }
        Json::Value vertex(Json::objectValue);
        JsonSetInt(vertex, "JD", int(CoordinateToMicro(lng)));
        JsonSetInt(vertex, "WD", int(CoordinateToMicro(lat)));
        JsonSetValue(body, "PAR", vertex);
    }
    // Comes after the loop because the hemisphere is known only from the vertices. The fields go
    // straight into the body, without the wrapper that circles and rectangles get.
    SetCommon(body, common, WithHemisphere(common.attr, south, west), packetIndex);
    JsonSetInt(body, "PCT", int(polygon.vertices.size()));
    return body;
}

int RoutePointLimit(bool xinJiang) { return xinJiang ? 1000 : 15; }

Json::Value BuildRouteBody(int routeId, uint16_t attr, const SYSTEMTIME& begin, const SYSTEMTIME& end,
                           const RoutePointList& points, bool xinJiang, int* dropped) {
    Json::Value body(Json::objectValue);
    // The word is sent as passed in; the WithHemisphere step of the area builders is not applied
    // to a route.
    JsonSetInt(body, "ATTR", attr);
    JsonSetInt(body, "ID", routeId);
    JsonSetString(body, "BTM", SystemTimeToBcdText(begin).c_str());
    JsonSetString(body, "ETM", SystemTimeToBcdText(end).c_str());
    const int limit = RoutePointLimit(xinJiang);
    int sent = 0;
    for (const RoutePoint& p : points.points) {
        // Tested before a point is added, so exactly limit points can go out. Of 20 points with a
        // limit of 15, PCT becomes 15 and dropped 5.
        if (sent == limit) break;
        Json::Value o(Json::objectValue);
        JsonSetInt(o, "PID", int(p.pointId));
        JsonSetInt(o, "LID", int(p.segmentId));
        JsonSetInt(o, "WD", int(p.latitude));
        JsonSetInt(o, "JD", int(p.longitude));
        JsonSetInt(o, "LW", p.width);
        JsonSetInt(o, "LDA", p.attribute);
        JsonSetInt(o, "DOR", p.tooLongSeconds);
        JsonSetInt(o, "DLS", p.tooShortSeconds);
        JsonSetInt(o, "MSPD", p.maxSpeed);
        JsonSetInt(o, "LST", p.overspeedSeconds);
        JsonSetValue(body, "PAR", o);
        ++sent;
    }
    JsonSetInt(body, "PCT", sent);
    // A caller that does not need the number of points left out may pass null.
    if (dropped) *dropped = int(points.points.size()) - sent;
    return body;
}
