/*
 * Supplies a defaulted constructor and destructor, out of line, for the singleton.
 */
#include "VMgrDeviceUserAlarmShield.h"

CVMgrDeviceUserAlarmShield::CVMgrDeviceUserAlarmShield() = default;
CVMgrDeviceUserAlarmShield::~CVMgrDeviceUserAlarmShield() = default;
