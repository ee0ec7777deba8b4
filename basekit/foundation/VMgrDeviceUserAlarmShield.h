// CVMgrDeviceUserAlarmShield: alarm shields and black and white lists. Load-time singleton of basekit; the members arrive with the
// issue that builds it. Reached through CVMgrDeviceUserAlarmShield::GetInstance().
#pragma once

#include "BasekitExport.h"
#include "StaticObject.h"

class BASEKIT_API CVMgrDeviceUserAlarmShield : public CStaticObject<CVMgrDeviceUserAlarmShield> {
    friend class CStaticObject<CVMgrDeviceUserAlarmShield>;

private:
    CVMgrDeviceUserAlarmShield();
    ~CVMgrDeviceUserAlarmShield();
};
template <> CVMgrDeviceUserAlarmShield CStaticObject<CVMgrDeviceUserAlarmShield>::m_Instance;
