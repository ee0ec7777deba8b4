// The command bodies of the area and route settings (0x8600 circle, 0x8602
// rectangle, 0x8604 polygon, 0x8606 route) and the area attribute word, built
// from the marks the user picked on the map and from the values the setting
// dialogs read out of their controls. The dialogs call these per packet; the
// texts come out of the command road's JSON writer (JsonWrite).
//
// Coordinates arrive as decimal-degree texts (as the map-marker store and the
// pickers hold them) and go out as |degrees| x 1,000,000 truncated toward zero.
// The hemisphere of every item travels in bits 6 (south) and 7 (west) of that
// item's own attribute word, taken from its own coordinates, so that an item in
// another hemisphere than the first picked one is not mirrored.
// Pure functions, any thread.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "basekit/foundation/core/TimeUtils.h"
#include "termdesk/controls/TermdeskExport.h"
#include "termdesk/frame/CommandHelpers.h"

// A picked circle centre: the mark's id and its latitude and longitude texts.
struct PickedCenter {
    int markId = 0;
    std::wstring latitude;
    std::wstring longitude;
};
// A picked rectangle: the mark's id and its two corners.
struct PickedRect {
    int markId = 0;
    std::wstring latitude1, longitude1;
    std::wstring latitude2, longitude2;
};
// A picked polygon: the mark's id and its vertices as (latitude, longitude).
struct PickedPolygon {
    int markId = 0;
    CoordinatePairs vertices;
};

// What the area form shows when Set is pressed.
struct AreaAttrInputs {
    int checkedBits = 0;           // bits 0-7 of the ticked boxes
    int fenceLevel = -1;           // the picker's level, -1 "all"
    bool overspeedControl = false; // box 3015 (XinJiang)
    bool transportBan = false;     // box 3013 (ChuanStandard)
    int areaType = 0;              // combo 4373 index (Scrapyard)
    int unloadType = 0;            // combo 4374 index (Scrapyard)
};

// The 16-bit attribute word; XinJiang takes precedence over the two others
// (the switches as CurrentAreaRegionFlags reads them).
TERMDESK_API uint16_t ComputeAreaAttr(const AreaAttrInputs& in, const AreaRegionFlags& sw);

// The values every area item shares.
struct AreaItemCommon {
    int setupKind = 0;  // "Setup": 0 update, 1 append, 2 modify
    int areaId = 0;     // "ID" of the first packet
    uint16_t attr = 0;
    SYSTEMTIME begin{};
    SYSTEMTIME end{};
    int maxSpeed = 0;
    int overspeedSeconds = 0;
    bool withTransportBan = false;  // adds "SPEEDEX" and "TIMEEX"
    int drivingSpeed = 0;
    int drivingTime = 0;
};

// True when SPEEDEX/TIMEEX go out: not XinJiang, ChuanStandard, box 3013 ticked.
TERMDESK_API bool AreaSendsTransportBan(const AreaAttrInputs& in, const AreaRegionFlags& sw);

// |degrees| x 1,000,000 truncated toward zero; 0 for text that is not a number.
TERMDESK_API uint32_t CoordinateToMicro(const std::wstring& text);
// -1 for text that is not a number or lies outside [-limit, limit], else 0 or 1
// (1 when the value is below 0).
TERMDESK_API int CoordinateSign(const std::wstring& text, double limit);

// {"Count":1,"Item":[{...,"Radius","WD","JD"}],"Setup":k} for packet index.
// nullopt when a coordinate is not a number or out of range.
TERMDESK_API std::optional<Json::Value> BuildCircleBody(const AreaItemCommon& common, const PickedCenter& center,
                                                        int radius, int packetIndex);
// As the circle with "LWD","LJD","RWD","RJD"; nullopt also when the corners lie
// in different hemispheres.
TERMDESK_API std::optional<Json::Value> BuildRectBody(const AreaItemCommon& common, const PickedRect& rect,
                                                      int packetIndex);
// The polygon's keys at the top level with "PCT" and "PAR":[{"JD","WD"}];
// nullopt for no vertices, a bad coordinate or vertices in different hemispheres.
TERMDESK_API std::optional<Json::Value> BuildPolygonBody(const AreaItemCommon& common,
                                                         const PickedPolygon& polygon, int packetIndex);

// The route's point limit: 15, or 1,000 with XinJiang.
TERMDESK_API int RoutePointLimit(bool xinJiang);
// {"ATTR","BTM","ETM","ID","PAR":[{"DLS","DOR","JD","LDA","LID","LST","LW","MSPD","PID","WD"}],"PCT"}
// with at most RoutePointLimit points; *dropped (optional) tells how many were
// left out, so that the dialog can say so instead of reporting a whole route.
TERMDESK_API Json::Value BuildRouteBody(int routeId, uint16_t attr, const SYSTEMTIME& begin, const SYSTEMTIME& end,
                                        const RoutePointList& points, bool xinJiang, int* dropped = nullptr);
