// What the foundation calls of the vehicle model (basekit/model), as a seam.
// The model's records are only forward-declared here; the foundation reads the few
// fields it needs at their fixed byte offsets (seam::k...). The device-tree
// operations go through CModelSeams, which the model's tree filler installs when it
// loads; tests install fakes. An empty entry gives the documented "nothing there"
// answer of its caller. The COMMONGROUP_* exports live with the model's CDevGroup
// (basekit/model/DevGroup.h), which they wrap directly.
#pragma once

#include <cstddef>
#include <string>

#include "BasekitExport.h"

class CDevGroup;
struct _tagGPSDEVGroup;        // 104 bytes
struct _tagFillTreeParamEx_S;  // device-tree fill parameters
struct _tagGPSTime;            // 4 bytes, packed date-time
struct _tagGPSVehicleGps;      // live GPS record

namespace seam {
// _tagGPSDEVGroup
constexpr size_t kGroupRecordSize = 104;
constexpr size_t kGroupId = 0;        // int32
constexpr size_t kGroupName = 4;      // char[32]
constexpr size_t kGroupParentId = 36; // int32
constexpr size_t kGroupNameExt = 40;  // char[48]
constexpr size_t kGroupLevel = 88;    // int8
// _tagGPSVehicleGps
constexpr size_t kGpsStatus1 = 16;    // uint32, bit 0 valid fix
constexpr size_t kGpsStatus2 = 20;    // uint32, bit 18 last valid position
constexpr size_t kGpsLongitude = 40;  // int32, millionths of a degree
constexpr size_t kGpsLatitude = 44;   // int32
}  // namespace seam

struct CModelSeams {
    // CFillTreeMgr
    void (*fillCtrlVehicleInfo)(_tagFillTreeParamEx_S* param) = nullptr;
    int (*sortDevTreeCtrl)(void* treeCtrl, void* item, void* compare) = nullptr;
};

// Replaces the whole table (null entries included).
BASEKIT_API void SetModelSeams(const CModelSeams& seams);
BASEKIT_API CModelSeams GetModelSeams();
