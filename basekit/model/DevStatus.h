// The newest running state of one device or vehicle, its changed flag and the
// service-period status of the vehicle. No lock of its own: the owner serialises.
#pragma once

#include <cstdint>

#include "basekit/foundation/records/GPSRecords.h"
#include "basekit/model/ModelExport.h"

class BASEKIT_API CDevStatus {
public:
    CDevStatus();
    virtual ~CDevStatus();
    CDevStatus(const CDevStatus&) = delete;
    CDevStatus& operator=(const CDevStatus&) = delete;

    // 1 when the state was taken: always the first one, or any with compareTime 0,
    // else only a strictly later GPS time.
    int UpdateVehiRunning(const _GPSVehicleState* state, int compareTime);
    const _GPSVehicleState* GetRecord() const { return m_state; }
    int IsChanged() const { return m_changed; }
    void ClearChanged() { m_changed = 0; }
    // The held state is not empty: bytes 36-103 not all zero and year and month set.
    int IsRealRunning() const;
    int GetConstsStatus() const { return m_constsStatus; }
    void GetConstsStatus(int& status, int& days) const {
        status = m_constsStatus;
        days = m_daysLeft;
    }
    int IsConstsEnd() const { return m_constsStatus == 256 ? 1 : 0; }
    void UpdateConstsStatus(const _tagGPSDevInfo* vehicle);

    static bool IsEmptyState(const _GPSVehicleState& s);

private:
    _GPSVehicleState* m_state;
    int32_t m_constsStatus = 1;
    int32_t m_daysLeft = 0;
    int32_t m_changed = 1;
    int32_t m_first = 1;
};
