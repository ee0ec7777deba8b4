/*
 * Moves a point around a closed loop of way points and packs its state into GPS and status
 * records. Advance is the call that moves it; Gps and VehicleStatus read what the last call left.
 * Leg index, distance along the leg and coordinates must change together.
 */
#include "vehicle.h"

#include <cmath>
#include <cstring>

namespace fleetdev {

namespace {
const double kEarth = 6371000.0;
// Flat approximation for short legs: the longitude difference is shrunk by the cosine of the mean
// latitude, to one half at 60 degrees.
double Distance(const WayPoint &a, const WayPoint &b) {
    double la = a.lat * M_PI / 180, lb = b.lat * M_PI / 180;
    double dl = (b.lon - a.lon) * M_PI / 180;
    double x = dl * std::cos((la + lb) / 2), y = lb - la;
    return std::sqrt(x * x + y * y) * kEarth;
}
}  // namespace

std::vector<WayPoint> DefaultRoute() {
    return {{22.5431, 114.0579, 40}, {22.5480, 114.0650, 75}, {22.5555, 114.0700, 30},
            {22.5500, 114.0600, 55}};
}

Vehicle::Vehicle(std::vector<WayPoint> route) : m_route(std::move(route)) {
    if (m_route.size() < 2) m_route = DefaultRoute();
    m_lat = m_route[0].lat;
    m_lon = m_route[0].lon;
}

double Vehicle::SpeedKmh() const { return m_route[m_leg].speedKmh; }

void Vehicle::Advance(double seconds) {
    // 36 km/h for 10 s gives 100 m. The speed of the starting leg holds for the whole step, even
    // past a way point.
    double metres = SpeedKmh() / 3.6 * seconds;
    // The cap ends the loop when all way points coincide and no leg uses up any metres.
    for (int guard = 0; guard < 100 && metres > 0; ++guard) {
        const WayPoint &a = m_route[m_leg];
        const WayPoint &b = m_route[(m_leg + 1) % m_route.size()];
        double len = Distance(a, b);
        if (m_along + metres < len) {
            m_along += metres;
            double t = len > 0 ? m_along / len : 0;
            m_lat = a.lat + (b.lat - a.lat) * t;
            m_lon = a.lon + (b.lon - a.lon) * t;
            return;
        }
        metres -= len - m_along;
        m_along = 0;
        m_leg = (m_leg + 1) % m_route.size();
        m_lat = b.lat;
        m_lon = b.lon;
    }
}

// The sign is dropped, so Gps keeps it as a hemisphere letter. 114.0625 gives 114, 3 and 7500,
// since 0.0625 * 60 = 3.75.
void SplitDegrees(double deg, uint8_t &d, uint8_t &m, int32_t &fraction) {
    deg = std::fabs(deg);
    d = uint8_t(deg);
    double minutes = (deg - d) * 60;
    m = uint8_t(minutes);
    fraction = int32_t((minutes - m) * 10000);
}

tagKVOGpsInfo Vehicle::Gps() const {
    tagKVOGpsInfo g;
    memset(&g, 0, sizeof(g));
    g.cValid = 'A';
    SplitDegrees(m_lat, g.ucLatDeg, g.ucLatMin, g.nLatFraction);
    SplitDegrees(m_lon, g.ucLonDeg, g.ucLonMin, g.nLonFraction);
    g.cNorthSouth = m_lat >= 0 ? 'N' : 'S';
    g.cEastWest = m_lon >= 0 ? 'E' : 'W';
    g.usSpeed = uint16_t(SpeedKmh() * 100);
    return g;
}

tagKVOVehiStatus Vehicle::VehicleStatus() const {
    tagKVOVehiStatus v;
    memset(&v, 0, sizeof(v));
    v.flags[0] = 1;                          // ignition on
    v.flags[1] = SpeedKmh() > 0 ? 1 : 0;     // moving
    v.nValue = int32_t(m_leg);
    return v;
}

}  // namespace fleetdev
