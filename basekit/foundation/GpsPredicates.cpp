/*
 * Tests flag bits and coordinates in a GPS record known here only by byte offsets, giving 1 or 0,
 * and 0 for null.
 */
#include "GpsPredicates.h"

#include <cstdint>
#include <cstring>

#include "ModelSeams.h"

namespace {
template <class T>
T At(const void* record, size_t offset) {
    T v;
    // Copying bytes avoids alignment and aliasing trouble that a pointer cast could bring.
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
    return v;
}
}  // namespace

int IsValidGpsRecord(const _tagGPSVehicleGps* gps) {
    if (!gps) return 0;
    uint32_t status = At<uint32_t>(gps, seam::kGpsStatus1);
    int32_t lng = At<int32_t>(gps, seam::kGpsLongitude);
    int32_t lat = At<int32_t>(gps, seam::kGpsLatitude);
    return (status & 1u) && lng != 0 && lat != 0 ? 1 : 0;
}

int IsLastValidGpsRecord(const _tagGPSVehicleGps* gps) {
    if (!gps) return 0;
    return (At<uint32_t>(gps, seam::kGpsStatus2) >> 18) & 1u ? 1 : 0;
}
