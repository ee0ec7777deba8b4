// Two predicates over the vehicle model's live GPS record (_tagGPSVehicleGps), read
// at their byte offsets: status word at 16 (bit 0: valid fix), second status word at
// 20 (bit 18: last valid position), longitude at 40 and latitude at 44.
//   IsValidGpsRecord: bit 0 set and neither coordinate 0.
//   IsLastValidGpsRecord: bit 18 of the second status word.
#pragma once

#include "BasekitExport.h"

struct _tagGPSVehicleGps;

BASEKIT_API int IsValidGpsRecord(const _tagGPSVehicleGps* gps);
BASEKIT_API int IsLastValidGpsRecord(const _tagGPSVehicleGps* gps);
