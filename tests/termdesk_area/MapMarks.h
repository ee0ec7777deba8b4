// A map mark of the user put into basekit's marker store, as the host would
// put it there: its id, mark type, name, comma lists of latitudes and
// longitudes, fence class (the record's third 32-bit field) and map type;
// and a map line of the user with its points.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basekit/model/VMgrMyMapInfomation.h"

namespace areatest {

inline void AddMark(uint32_t id, int type, const char* name, const char* lats, const char* lngs, int fenceClass = 0,
                    uint16_t mapType = 1) {
    _tagGPSMapMarker m;
    std::memset(&m, 0, sizeof(m));
    m.MarkerID = id;
    m.MarkerType = type;
    std::strncpy(m.Name, name, sizeof(m.Name) - 1);
    std::strncpy(m.Latitude, lats, sizeof(m.Latitude) - 1);
    std::strncpy(m.Longitude, lngs, sizeof(m.Longitude) - 1);
    std::memcpy(m.Reserved8, &fenceClass, sizeof(fenceClass));
    m.MapType = mapType;
    CVMgrMyMapInfomation::GetInstance()->AddMapMarker(m);
}

// A map line (mark type 4) with "lat,lat,..." and "lng,lng,..." texts.
inline void AddLine(int id, const std::string& name, const std::vector<std::pair<double, double>>& points) {
    auto line = std::make_unique<_tagGPSMapLine>();
    std::memset(line.get(), 0, sizeof(*line));
    line->Marker.MarkerID = uint32_t(id);
    line->Marker.MarkerType = 4;
    std::strncpy(line->Marker.Name, name.c_str(), sizeof(line->Marker.Name) - 1);
    std::string lats, lngs;
    for (const auto& [lat, lng] : points) {
        if (!lats.empty()) lats += ",", lngs += ",";
        char a[32], b[32];
        std::snprintf(a, sizeof a, "%.6f", lat);
        std::snprintf(b, sizeof b, "%.6f", lng);
        lats += a;
        lngs += b;
    }
    std::strncpy(line->Latitude, lats.c_str(), sizeof(line->Latitude) - 1);
    std::strncpy(line->Longitude, lngs.c_str(), sizeof(line->Longitude) - 1);
    CVMgrMyMapInfomation::GetInstance()->AddMapLine(*line);
}

}  // namespace areatest
