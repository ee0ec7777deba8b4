// A small simulated fleet: vehicle i has device number "SIM%05d", a position
// that moves a little at each Tick(), and raises an alarm item every 30 ticks.
// Tick() pushes the running states (104 bytes) and alarms (748 bytes) to the
// server's subscribers.
#pragma once

#include <string>

#include "sim/platform/PlatformServer.h"

namespace fleetsim {

class FleetFeed {
public:
    FleetFeed(PlatformServer& server, int vehicles) : m_server(server), m_vehicles(vehicles) {}
    static std::string DeviceNumber(int index);
    // 104-byte running state of vehicle `index` at step `step`.
    static Bytes RunningState(int index, int step);
    // 748-byte alarm item of vehicle `index`.
    static Bytes AlarmItem(int index, int alarmType);
    void Tick();

private:
    PlatformServer& m_server;
    int m_vehicles;
    int m_step = 0;
};

}  // namespace fleetsim
