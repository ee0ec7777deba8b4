// Monitor: the operator's view of the live run. It takes each running state,
// polled state and alarm item on the host's thread, finds the record's device
// and its owner in the registry, keeps stale records out of the model, gives
// the newest state to the model, and prints the texts an operator sees: one
// "live" or "poll" line per record (position, speed, status, alarm and extra
// texts), one "ALARM" line per alarm item (the plug-ins' name and detail), and
// one "ADDRESS" line per vehicle once its address is known. It counts what it
// saw into the run's summary and hands the window (when there is one) what it
// shows.
//
// Threads: the host's thread only. The registry must not change while the
// monitor runs (the host merges the lists before the live run and empties the
// registry only after it).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

#include "basekit/model/DevFunc.h"
#include "basekit/model/VehicleFunc.h"
#include "host/HostApp.h"

namespace fleethost {

class AlarmPlugins;
class HostView;

class Monitor {
public:
    Monitor(std::FILE* out, bool quiet, Summary& s, const AlarmPlugins& plugins, HostView* view);

    // A running state from the subscription, or from the status poll (polled).
    void Running(const _GPSVehicleState& r, bool polled);
    void Alarm(const _GPSVehicleAlarm& a);
    // The vehicles reported and with texts, into the summary.
    void Finish();

private:
    // What the run has seen of a vehicle. The first position asked for its
    // address stays the one looked at, so a vehicle that keeps moving gets its
    // address as soon as that answer is in (a position already asked is not
    // asked again).
    struct Seen {
        bool reported = false;   // a record of the vehicle was accepted
        bool withTexts = false;  // texts were produced for it
        bool asked = false;      // its address was asked for the position below
        bool addressed = false;  // its address was printed
        int longitude = 0, latitude = 0;
    };
    // A device of the registry with its owner, and what the run has seen of that
    // vehicle.
    struct Device {
        CDevFunc dev;
        CVehicleFunc vehicle;
        int devId = 0;
        int vehicleId = 0;
        Seen* seen = nullptr;
    };
    // Device numbers are looked up by the view of the record's field, without
    // making a string of it.
    struct NumberHash {
        using is_transparent = void;
        size_t operator()(std::string_view number) const { return std::hash<std::string_view>{}(number); }
    };

    // The vehicle's address, printed once when it is first known.
    void Address(Seen& seen, std::string_view plate, std::string_view devIdno, const _tagGPSVehicleGps& gps);
    Device* FindDevice(std::string_view devIdno);
    // Writes a line made here, its outside texts shown escaped (ShownText.h).
    void Print(const std::string& line);

    std::FILE* m_out;
    bool m_quiet;
    Summary& m_s;
    const AlarmPlugins& m_plugins;
    HostView* m_view;
    // What the run has seen of each vehicle, by the vehicle's id.
    std::unordered_map<int, Seen> m_seen;
    // The devices found so far, by their number.
    std::unordered_map<std::string, Device, NumberHash, std::equal_to<>> m_devices;
    std::string m_line;  // the line being printed, its room kept between records
    std::string m_shown;  // the line with escapes, when it needs them
    std::wstring m_status, m_alarm, m_extra;  // the texts of the record being printed, likewise
};

}  // namespace fleethost
