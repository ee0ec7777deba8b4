// Route points as the route picker and the segment editor hand them on: the
// default points of a map line with the hemisphere of each point, the segment
// attribute's three choices of the editor and their bits, and the check that
// neighbouring points lie in one hemisphere. Pure functions, any thread.
//
// A point's coordinates travel as absolute values; the hemisphere travels in
// bits 2 (south) and 3 (west) of its segment attribute. The defaults take those
// bits from the mark's own coordinate signs, so that a route south of the
// equator or west of Greenwich is not mirrored when it is sent unedited.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "termdesk/controls/TermdeskExport.h"
#include "termdesk/frame/CommandHelpers.h"

// Segment attribute bits.
inline constexpr uint8_t kSegmentTime = 0x01;
inline constexpr uint8_t kSegmentSpeed = 0x02;
inline constexpr uint8_t kSegmentSouth = 0x04;
inline constexpr uint8_t kSegmentWest = 0x08;

// BuildRoutePoints of the pairs (ids from 1, the default thresholds), plus
// bit 2 on every point whose latitude text reads below 0 and bit 3 on every
// point whose longitude text reads below 0.
TERMDESK_API RoutePointList DefaultRoutePoints(const CoordinatePairs& pairs);

// The editor's choice of a segment attribute: 0 (driving time) when bit 1 is
// clear, 1 (speed limit) when bit 1 is set and bit 0 clear, 2 (both) when both
// are set.
TERMDESK_API int SegmentChoiceOfAttr(uint8_t attr);
// The attribute of a choice read back: 1, 2 or 3 for choices 0, 1, 2 (0 for any
// other), plus 4 for a latitude below 0 and 8 for a longitude below 0.
TERMDESK_API uint8_t SegmentAttrOfChoice(int choice, double latitude, double longitude);

// True when no two neighbouring points lie in different hemispheres: the
// product of neighbouring latitudes, and of neighbouring longitudes, is never
// below 0 (a zero passes). Points are (latitude, longitude) in degrees.
TERMDESK_API bool RouteHemispheresAgree(const std::vector<std::pair<double, double>>& points);
