/*
 * Both tests answer 0 for a null record and otherwise turn bits and coordinates into exactly 1 or
 * 0.
 */
#include "basekit/foundation/records/GpsPredicates.h"

#include "basekit/foundation/records/GPSRecords.h"

int IsValidGpsRecord(const _tagGPSVehicleGps* gps) {
    if (!gps) return 0;
    return (gps->Status1 & 1u) && gps->Longitude != 0 && gps->Latitude != 0 ? 1 : 0;
}

int IsLastValidGpsRecord(const _tagGPSVehicleGps* gps) {
    if (!gps) return 0;
    return (gps->Status2 >> 18) & 1u ? 1 : 0;
}
