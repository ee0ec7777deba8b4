#include "sim/platform/FleetFeed.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace fleetsim {

std::string FleetFeed::DeviceNumber(int index) {
    char text[16];
    std::snprintf(text, sizeof(text), "SIM%05d", index % 100000);
    return text;
}

Bytes FleetFeed::RunningState(int index, int step) {
    Bytes b(104, 0);
    PutText(b.data(), 32, DeviceNumber(index));
    // Inside the GPS part: longitude and latitude in millionths of a degree.
    PutU32(&b[32 + 8], uint32_t(113900000 + index * 1000 + step * 10));
    PutU32(&b[32 + 12], uint32_t(22500000 + index * 1000));
    return b;
}

Bytes FleetFeed::AlarmItem(int index, int alarmType) {
    Bytes b(748, 0);
    PutText(b.data(), 32, DeviceNumber(index));
    PutU32(&b[32], uint32_t(alarmType));
    return b;
}

void FleetFeed::Tick() {
    // One batch per tick: each subscription keeps it once and writes it in few sends.
    std::vector<Bytes> states;
    states.reserve(size_t(std::max(0, m_vehicles)));
    for (int i = 0; i < m_vehicles; ++i) states.push_back(RunningState(i, m_step));
    if (!states.empty()) m_server.PushRecords(2, states);
    if (m_vehicles > 0 && m_step % 30 == 29) m_server.PushRecord(3, AlarmItem(m_step % m_vehicles, 2));
    ++m_step;
}

}  // namespace fleetsim
