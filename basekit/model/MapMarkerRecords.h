// The user's map objects as the host, the server and the plug-ins exchange them.
//   _tagGPSMapMarker (672 bytes, packed): the wire record. Point lists of types
//     other than 4 (line) and -3 live in its two 256-byte fields; its last 8 bytes
//     are reserved and never read.
//   _tagGPSMapMarkerEx: the wire record followed by the two owned point-list texts
//     of types 4 and -3 (null otherwise). The owned texts are members of their own,
//     never bytes of the record: a pointer is never taken from outside bytes.
//     Made and freed with CopyGPSMarkerEx / ReleaseGPSMarkerEx.
//   _tagGPSMapLine (220672 bytes): the record, then the two lists in 110000-byte
//     fields.
// Marker types: 1 point, 4 line, 2, 3, 10 and -3 other markers and areas.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct _tagGPSMapMarker {
    uint32_t MarkerID;              // 0   the store's key
    int32_t MarkerType;             // 4
    uint8_t Reserved8[12];     // 8   kept unchanged
    char Name[32];           // 20  UTF-8 or ANSI (the store's flag)
    char Longitude[256];        // 52  longitudes, comma-separated degrees
    char Latitude[256];         // 308 latitudes
    uint8_t Reserved564[10];     // 564 kept unchanged
    char Remark[66];         // 574
    uint16_t MapType;         // 640 map type the points were drawn on
    uint8_t Reserved642[22];     // 642 kept unchanged
    uint8_t OwnedTexts[8];      // 664 reserved (owned-text slots of the 32-bit form)
};
#pragma pack(pop)
static_assert(sizeof(_tagGPSMapMarker) == 672);
static_assert(offsetof(_tagGPSMapMarker, Name) == 20);
static_assert(offsetof(_tagGPSMapMarker, Remark) == 574);
static_assert(offsetof(_tagGPSMapMarker, MapType) == 640);

constexpr int GPS_MARKER_LONG_TEXT = 110000;  // owned texts: at most 109999 characters

struct _tagGPSMapMarkerEx : _tagGPSMapMarker {
    char* LongitudeText = nullptr;  // types 4 and -3: owned longitudes
    char* LatitudeText = nullptr;   // types 4 and -3: owned latitudes
};

#pragma pack(push, 1)
struct _tagGPSMapLine {
    _tagGPSMapMarker Marker;                // 0
    char Longitude[GPS_MARKER_LONG_TEXT];    // 672
    char Latitude[GPS_MARKER_LONG_TEXT];     // 110672
};
#pragma pack(pop)
static_assert(sizeof(_tagGPSMapLine) == 220672);

inline bool IsLongTextMarker(int type) { return type == 4 || type == -3; }
