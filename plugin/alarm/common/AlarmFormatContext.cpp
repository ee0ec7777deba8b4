/*
 * Finds a vehicle by device id and returns its GetDevInfo(1, 0), or an empty CDevFunc when the
 * vehicle is not valid.
 */
#include "plugin/alarm/common/AlarmFormatContext.h"

#include "basekit/model/VehicleBaseMgr.h"
#include "basekit/model/VehicleFunc.h"

namespace alarmplugin {

CDevFunc MainDeviceOf(int32_t devId) {
    CVehicleFunc vehicle = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(devId);
    if (!vehicle.IsValid()) return CDevFunc();
    return vehicle.GetDevInfo(1, 0);
}

}  // namespace alarmplugin
