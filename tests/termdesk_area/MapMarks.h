// A map mark of the user put into basekit's marker store, as the host would
// put it there: its id, mark type, name, comma lists of latitudes and
// longitudes, fence class (the record's third 32-bit field) and map type.
#pragma once

#include <cstdint>
#include <cstring>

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

}  // namespace areatest
