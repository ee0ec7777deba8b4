#include "plugin/alarm/common/AlarmFormatContext.h"

#include "VehicleBaseMgr.h"
#include "VehicleFunc.h"

namespace alarmplugin {

CDevFunc MainDeviceOf(int32_t devId) {
    CVehicleFunc vehicle = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(devId);
    if (!vehicle.IsValid()) return CDevFunc();
    return vehicle.GetDevInfo(1, 0);
}

}  // namespace alarmplugin
