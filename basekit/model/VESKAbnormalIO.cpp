/*
 * Records the last change time for each key made from a vehicle and an input, and on request
 * compares that time with the local clock. The one mutex in Store guards both the map and
 * m_updateTime. A query copies the stored time out under the lock and does its calendar work after
 * releasing it.
 */
#include "basekit/model/VESKAbnormalIO.h"

#include <map>
#include <mutex>

#include "basekit/model/ModelEnv.h"

template <>
CVESKAbnormalIO CStaticObject<CVESKAbnormalIO>::m_Instance{};
template <>
CVESKAbnormalIO* CStaticObject<CVESKAbnormalIO>::GetInstance() {
    return &m_Instance;
}

struct CVESKAbnormalIO::Store {
    mutable std::mutex lock;
    std::map<uint32_t, _tagGPSTime> changes;
};

CVESKAbnormalIO::CVESKAbnormalIO() : m_store(new Store) {}
CVESKAbnormalIO::~CVESKAbnormalIO() { delete m_store; }

void CVESKAbnormalIO::UpdateAlarmStatus(unsigned vehicleId, unsigned input, _tagGPSTime time) {
    std::lock_guard<std::mutex> g(m_store->lock);
    // Overwrites any earlier time under the same key, so only the latest recorded change counts.
    m_store->changes[GetAlarmStatus(vehicleId, input)] = time;
}

int CVESKAbnormalIO::IsAlarmStatusAbnormal(unsigned vehicleId, unsigned input) {
    if (model::ReadIniInt(200) == 0) return 0;
    const int hours = model::ReadIniInt(201);
    if (hours <= 0) return 0;
    _tagGPSTime stored;
    {
        std::lock_guard<std::mutex> g(m_store->lock);
        auto it = m_store->changes.find(GetAlarmStatus(vehicleId, input));
        if (it == m_store->changes.end()) return 0;
        stored = it->second;
    }
    // A stored time that is no calendar date never counts as stuck.
    const model::LocalTime t = model::GpsToLocal(stored);
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > model::DaysInMonth(t.year, t.month) || t.hour > 23 ||
        t.minute > 59 || t.second > 59)
        return 0;
    const int64_t elapsed = model::CalendarSeconds(model::NowLocal()) - model::CalendarSeconds(t);
    // The comparison is strict: with 2 hours set, 7200 seconds elapsed gives 0 and 7201 gives 1. A
    // stored time in the future makes elapsed negative and gives 0. The 64-bit product keeps a
    // large hours setting from overflowing.
    return elapsed > static_cast<int64_t>(hours) * 3600 ? 1 : 0;
}

platform::SystemTime CVESKAbnormalIO::GetUpdateTime() const {
    std::lock_guard<std::mutex> g(m_store->lock);
    return m_updateTime;
}
void CVESKAbnormalIO::SetUpdateTime(const platform::SystemTime& time) {
    std::lock_guard<std::mutex> g(m_store->lock);
    m_updateTime = time;
}
