// CVESKAbnormalIO: the stuck-IO watch. Remembers, per (vehicle, IO input), when
// the input last changed its alarm state (the host records it) and tells the
// status texts when an input has not changed for longer than item 201
// (VESKIOTimeOut, hours) while item 200 (VESKIOEnable) is set.
// Key: ((input & 0xF) << 28) | (vehicle id & 0x0FFFFFFF), so input 16 shares the
// entry of input 0 and vehicle ids are cut to 28 bits. Entries are never removed.
#pragma once

#include <cstdint>
#include <memory>

#include "basekit/foundation/records/GPSRecords.h"
#include "basekit/model/ModelExport.h"
#include "basekit/foundation/core/StaticObject.h"
#include "platform/core/Time.h"

class BASEKIT_API CVESKAbnormalIO : public CStaticObject<CVESKAbnormalIO> {
    friend class CStaticObject<CVESKAbnormalIO>;

public:
    using CStaticObject<CVESKAbnormalIO>::GetInstance;

    void UpdateAlarmStatus(unsigned vehicleId, unsigned input, _tagGPSTime time);
    // 1 when the input's last recorded change is more than the configured hours
    // ago; 0 when the watch is off, the input was never recorded or the stored
    // time is no calendar date.
    int IsAlarmStatusAbnormal(unsigned vehicleId, unsigned input);
    platform::SystemTime GetUpdateTime() const;
    void SetUpdateTime(const platform::SystemTime& time);

protected:
    static uint32_t GetAlarmStatus(unsigned vehicleId, unsigned input) {
        return ((input & 0xFu) << 28) | (vehicleId & 0x0FFFFFFFu);
    }

private:
    CVESKAbnormalIO();
    ~CVESKAbnormalIO();

    struct Store;
    platform::SystemTime m_updateTime{};
    Store* m_store;
};

template <>
BASEKIT_API CVESKAbnormalIO CStaticObject<CVESKAbnormalIO>::m_Instance;
template <>
BASEKIT_API CVESKAbnormalIO* CStaticObject<CVESKAbnormalIO>::GetInstance();
