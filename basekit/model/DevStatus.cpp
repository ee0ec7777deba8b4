/*
 * Keeps a private copy of the newest running state and works out the service-period status from
 * the vehicle record. The two updates are independent of each other. A state is filtered by GPS
 * time before it replaces the held one, and taking it raises the changed flag.
 */
#include "basekit/model/DevStatus.h"

#include <cstring>

#include "basekit/model/ModelEnv.h"

CDevStatus::CDevStatus() : m_state(new _GPSVehicleState) { std::memset(m_state, 0, sizeof(*m_state)); }
CDevStatus::~CDevStatus() { delete m_state; }

// A state without a usable time is empty whatever else it holds; otherwise one non-zero byte from
// offset 36 on makes it non-empty.
bool CDevStatus::IsEmptyState(const _GPSVehicleState& s) {
    if (!gpsrec::HasTime(s.Gps.Time)) return true;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&s);
    for (size_t i = 36; i < sizeof(s); ++i)
        if (bytes[i] != 0) return false;
    return true;
}

int CDevStatus::UpdateVehiRunning(const _GPSVehicleState* state, int compareTime) {
    if (m_state == nullptr || state == nullptr) return 0;
    int taken = 0;
    if (m_first || compareTime == 0) {
        m_first = 0;
        taken = 1;
    } else if (gpsrec::CompareTime(state->Gps.Time, m_state->Gps.Time) == 1) {
        taken = 1;
    }
    if (taken) {
        // memmove allows for a caller handing back the pointer from GetRecord.
        std::memmove(m_state, state, sizeof(*m_state));
        m_changed = 1;
    }
    return taken;
}

int CDevStatus::IsRealRunning() const { return IsEmptyState(*m_state) ? 0 : 1; }

void CDevStatus::UpdateConstsStatus(const _tagGPSDevInfo* vehicle) {
    if (vehicle == nullptr) return;
    if (model::IsSvrVerV7()) {
        m_constsStatus = vehicle->ServiceEnded != 0 ? 256 : 1;
        return;
    }
    if (vehicle->ServiceFlag != 1) {
        m_constsStatus = 1;
        return;
    }
    const model::LocalTime start = model::UtcToLocal(vehicle->ServiceStart);
    model::LocalTime end = start;
    if (start.year != 0) {
        end = model::FromCalendarSeconds(model::CalendarSeconds(start) +
                                         static_cast<int64_t>(vehicle->ServiceDays) * 86400);
        end = model::AddMonths(end, vehicle->ServiceMonths);
    }
    // Rounds away from zero: one second left gives 1, one second past the end gives -1 and thus
    // status 256. Results 0 to 7 give 16.
    const int64_t seconds = model::CalendarSeconds(end) - model::CalendarSeconds(model::NowLocal());
    int64_t days = seconds / 86400;
    if (seconds > 0) ++days;
    if (seconds < 0) --days;
    m_daysLeft = static_cast<int32_t>(days);
    m_constsStatus = days < 0 ? 256 : (days > 7 ? 1 : 16);
}
