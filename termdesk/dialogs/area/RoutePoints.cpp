/*
 * Translates between coordinate signs, the editor's choice numbers and the attribute bits, and
 * compares neighbouring points for their hemisphere.
 */
#include "termdesk/dialogs/area/RoutePoints.h"

#include <cwchar>

RoutePointList DefaultRoutePoints(const CoordinatePairs& pairs) {
    RoutePointList list;
    BuildRoutePoints(&pairs, &list);
    for (size_t i = 0; i < list.points.size() && i < pairs.size(); ++i) {
        // Read as BuildRoutePoints reads them (_wtof: a text without a number is 0).
        if (std::wcstod(pairs[i].first.c_str(), nullptr) < 0) list.points[i].attribute |= kSegmentSouth;
        if (std::wcstod(pairs[i].second.c_str(), nullptr) < 0) list.points[i].attribute |= kSegmentWest;
    }
    return list;
}

// With neither bit set the result is also 0, which SegmentAttrOfChoice turns into 1.
int SegmentChoiceOfAttr(uint8_t attr) {
    if ((attr & kSegmentSpeed) == 0) return 0;
    return (attr & kSegmentTime) == 0 ? 1 : 2;
}

// Choice 1 at latitude -33.9 and longitude 151.2 gives 2 + 4 = 6.
uint8_t SegmentAttrOfChoice(int choice, double latitude, double longitude) {
    uint8_t attr = choice >= 0 && choice <= 2 ? uint8_t(choice + 1) : 0;
    if (latitude < 0) attr |= kSegmentSouth;
    if (longitude < 0) attr |= kSegmentWest;
    return attr;
}

// An empty list or a single point passes.
bool RouteHemispheresAgree(const std::vector<std::pair<double, double>>& points) {
    for (size_t i = 1; i < points.size(); ++i) {
        if (points[i].first * points[i - 1].first < 0) return false;
        if (points[i].second * points[i - 1].second < 0) return false;
    }
    return true;
}
