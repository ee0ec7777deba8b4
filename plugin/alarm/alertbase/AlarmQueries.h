// alertbase's answers on shields, linkable alarm types and handling kinds, over
// one registry snapshot and basekit's shield set, variant bits, configuration and
// vehicles as they are at the call. Stateless; the host's calling thread.
#pragma once

#include <map>
#include <string>

#include "basekit/model/VehicleFunc.h"
#include "plugin/alarm/alertbase/AlarmTypeRegistry.h"

namespace alertbase {

using Table = CAlarmTypeRegistry::Table;

// Every entry once, at its start code, in ascending signed code order.
void EnumAlarmShield(const Table& table, void* context, PA_ShieldCallback callback);
// The linkable alarm types for a vehicle, or for every vehicle when it is invalid.
void EnumAlarmLinkInfo(const Table& table, const CVehicleFunc& vehicle, void* context, PA_LinkInfoCallback callback);
// Start code -> name of the types the vehicle can link, IO types named by its inputs.
std::map<int32_t, std::wstring> CollectVehicleAlarmNames(const Table& table, const CVehicleFunc& vehicle);
// The handling kind of an alarm item (0-17).
int32_t GetAlarmHandleKind(const Table& table, const _GPSVehicleAlarm& item);

}  // namespace alertbase
