// A simulated vehicle driving along a closed route of way points.
#pragma once

#include <vector>

#include "unitlink.h"

namespace fleetdev {

struct WayPoint {
    double lat, lon;   // degrees, north and east positive
    double speedKmh;   // speed on the leg that starts here
};

std::vector<WayPoint> DefaultRoute();

class Vehicle {
public:
    explicit Vehicle(std::vector<WayPoint> route);
    void Advance(double seconds);
    double Lat() const { return m_lat; }
    double Lon() const { return m_lon; }
    double SpeedKmh() const;
    tagKVOGpsInfo Gps() const;
    tagKVOVehiStatus VehicleStatus() const;

private:
    std::vector<WayPoint> m_route;
    size_t m_leg = 0;
    double m_along = 0;  // metres along the current leg
    double m_lat, m_lon;
};

// Degrees to the record's degrees, minutes and fraction of the minute (1/10000).
void SplitDegrees(double deg, uint8_t &d, uint8_t &m, int32_t &fraction);

}  // namespace fleetdev
