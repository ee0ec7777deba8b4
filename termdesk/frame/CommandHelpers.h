// Free helpers that the command dialogs and the terminal setting dialogs share:
// the time texts of the commands, GBK conversion and the conditional URL
// encoding of parameter texts, route points from coordinate texts, and the fixed
// names of fence types, area kinds and unload kinds. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "basekit/foundation/core/TimeUtils.h"
#include "termdesk/controls/TermdeskExport.h"

// "%02d" x 6 of year % 2000, month, day, hour, minute, second.
TERMDESK_API std::string SystemTimeToBcdText(const SYSTEMTIME& time);
// "yyyy-mm-dd hh:mm:ss" (at least 19 characters, separators at 4, 7, 10, 13, 16)
// whose fields are in range; false leaves out unchanged. Day of week and
// milliseconds are not touched.
TERMDESK_API bool TextToSystemTime(const char* text, SYSTEMTIME* out);
// "%4d-%02d-%02d %02d:%02d:%02d": the year padded with blanks.
TERMDESK_API std::string SystemTimeToText(const SYSTEMTIME& time);
// An unset time (year 0) sorts before every set one, two unset times are equal;
// otherwise the sign of a - b in seconds.
TERMDESK_API int CompareSystemTime(const SYSTEMTIME* a, const SYSTEMTIME* b);

// GBK into buffer: bytes written including the NUL; 0 for null arguments, for a
// text with characters GBK lacks, and when it does not fit.
TERMDESK_API int WideToGbk(const wchar_t* text, char* buffer, int size);
// GBK bytes without terminator (length -1: up to the NUL); empty for null.
TERMDESK_API std::string WideToGbkString(const wchar_t* text, int length = -1);
// Letters, digits and "*-._" kept, blank as '+', every other byte %XX upper case.
TERMDESK_API std::string UrlEncodeBytes(const std::string& bytes);
// The GBK bytes, URL-encoded only when they hold a '+' or a '%'.
TERMDESK_API std::string UrlEncodeIfNeeded(const wchar_t* text);

// One inflection point of a route, with the defaults BuildRoutePoints gives.
struct RoutePoint {
    uint32_t pointId = 0;
    uint32_t segmentId = 0;
    uint32_t latitude = 0;   // |degrees| x 1,000,000, truncated
    uint32_t longitude = 0;
    uint8_t width = 100;
    uint8_t attribute = 1;
    uint16_t tooLongSeconds = 1200;
    uint16_t tooShortSeconds = 600;
    uint16_t maxSpeed = 100;
    uint8_t overspeedSeconds = 20;
};
struct RoutePointList {
    int count = 0;
    std::vector<RoutePoint> points;
};
using CoordinatePairs = std::vector<std::pair<std::wstring, std::wstring>>;  // (latitude, longitude)
// Numbers the points from 1; texts read as _wtof reads them.
TERMDESK_API void BuildRoutePoints(const CoordinatePairs* pairs, RoutePointList* out);

// One map mark as the area and route pickers list it: its id and name and its
// points as (latitude, longitude) texts.
struct MarkPoints {
    int markId = 0;
    std::wstring name;
    CoordinatePairs points;
    int count = 0;
};
// Splits both comma lists (empty pieces and the last one kept) and appends one
// pair per index below the shorter list's length to out->points, which is also
// stored as out->count and returned. Without convert the pieces are used as they
// stand; with it both are read as numbers, converted from the map type's
// coordinate system to plain GPS and written "%.6lf" (a pair the conversion
// refuses keeps the numbers read). 0 for null arguments.
TERMDESK_API int ParseMarkerPoints(const char* latitudes, const char* longitudes, MarkPoints* out, bool convert,
                                   int mapType);

TERMDESK_API std::wstring FenceTypeName(int type);   // -1..4
TERMDESK_API std::wstring AreaKindName(int kind);    // 0..6
TERMDESK_API std::wstring UnloadKindName(int kind);  // 0..3

// Splits text at every delim, skips empty pieces and appends each other piece
// read the _wtoi way (leading blanks, sign, digits; no number gives 0; beyond
// the int range it clamps), the piece after the last delimiter included.
TERMDESK_API void SplitTextToInts(const wchar_t* text, wchar_t delim, std::vector<int>* out);

// The regional switches that change what an area's attribute word means:
// items 644 (XinJiang), 168 (ChuanStandard) and 640 (Scrapyard/Enable).
struct AreaRegionFlags {
    bool xinJiang = false;
    bool chuan = false;
    bool scrapyard = false;
};
// The switches as configured now (read at every call).
TERMDESK_API AreaRegionFlags CurrentAreaRegionFlags();
// The attribute word's display text, items joined by ",": the names of bits 0-7
// (texts 12401, 12309, 12506, 12505, 12508, 12507, 12515, 12616); with item 644
// the fence level's name (-1 shown as 0) and "超速管制开启" for bit 12, nothing
// more; otherwise with item 168 "禁运(山区公路禁行)" for bit 12, then the driving
// speed and time (without item 168 neither is named); with item 640 the area
// type (bits 9-11) and the unload type (bits 12-13; bit 13 alone when item 168
// gives bit 12 to the transport ban).
TERMDESK_API std::wstring AreaAttrToText(int attr, int fenceLevel, const std::wstring& speedText,
                                         const std::wstring& timeText, const AreaRegionFlags& flags);
TERMDESK_API std::wstring AreaAttrToText(int attr, int fenceLevel, const std::wstring& speedText,
                                         const std::wstring& timeText);
