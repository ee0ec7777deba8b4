// Two predicates over the live GPS record (_tagGPSVehicleGps, GPSRecords.h).
//   IsValidGpsRecord: bit 0 set and neither coordinate 0.
//   IsLastValidGpsRecord: bit 18 of the second status word.
#pragma once

#include "basekit/foundation/core/BasekitExport.h"

struct _tagGPSVehicleGps;

BASEKIT_API int IsValidGpsRecord(const _tagGPSVehicleGps* gps);
BASEKIT_API int IsLastValidGpsRecord(const _tagGPSVehicleGps* gps);
