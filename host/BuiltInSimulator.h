// The built-in simulator of `fleethost --simulate`: a platform server on
// 127.0.0.1 with an ephemeral port serving a simulated fleet with the
// credentials of the run, its reverse-geocoding endpoint, and, when a command
// needs them, the data server with the fleet's recordings (and the media
// server that plays them back) or the talkback and snapshot media peer. Live
// video gets media servers that stream a clip.
//
// This is the one file of the host that knows the simulator: the host's core
// (login, lists, subscriptions, monitor, window) asks it, through the members
// below, for the address to log in to and for what the commands need, and
// names no simulator type.
//
// Threads: every member on the host's thread; the servers run threads of
// their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "basekit/foundation/records/GPSFile.h"

namespace sim {
class PlaybackRecording;
}  // namespace sim

namespace fleethost {

// What the simulator serves: the fleet, the login it accepts, and the servers
// a command needs besides the platform server.
struct SimulatorSetup {
    int vehicles = 50;
    uint32_t periodMs = 1000;
    int alarmEverySteps = 15;
    std::string company;
    std::string user;
    std::string password;     // the login it accepts (kept only as its digest)
    bool hostile = false;     // plays bad packets and faults
    bool dataServer = false;  // recordings for searches, downloads and playback
    bool mediaPeer = false;   // the talkback and snapshot media side
};

// What the simulated fleet sent.
struct SimulatorCounters {
    uint64_t records = 0;         // running states taken by the subscription
    uint64_t hostileRecords = 0;  // spoofed and out-of-order running states of hostile mode
    uint64_t alarms = 0;
    uint64_t hostileActions = 0;  // bad messages and faults played
    double feedCpuSeconds = 0;    // CPU time of the feed thread
};

class BuiltInSimulator {
public:
    // The media servers that stream a clip to live video.
    enum class Stream { Panes, Live };

    BuiltInSimulator();
    ~BuiltInSimulator();
    BuiltInSimulator(const BuiltInSimulator&) = delete;
    BuiltInSimulator& operator=(const BuiltInSimulator&) = delete;

    // Starts the servers; false with the reason in *error.
    bool Start(const SimulatorSetup& setup, std::string* error);
    // Every server stopped (the destructor does it too).
    void Stop();

    // The directory server to log in to.
    std::string Address() const;
    int Port() const;
    // The reverse-geocoding service's URL; empty when it did not start.
    std::string GeocoderUrl() const;
    // Tests: the geocoding service redirects every request to another host, so
    // every position fails the same way.
    void RedirectGeocoderAway();

    // The feed of running states and alarms.
    void StartFeed();
    void StopFeed();
    SimulatorCounters Counters() const;

    // The device number of a simulated vehicle, given its vehicle or device
    // number; false when the fleet has no such vehicle.
    bool FindVehicle(const std::string& vehicle, std::string* devIdno) const;

    // A media server that streams the clip for `seconds`; its directory port,
    // 0 when it cannot start. StopMedia stops it (a second start replaces it).
    uint16_t StartMedia(Stream stream, double seconds);
    void StopMedia(Stream stream);
    // The directory port of the talkback and snapshot peer (0: none).
    uint16_t MediaPeerPort() const;
    // The directory port of the playback media server (0: none, for example
    // without libx264; searches and downloads still work).
    uint16_t PlaybackPort() const;

    // Tests: after a playback of `file` of `device`, the recording that was
    // served is handed to the hook (when one was given).
    using ServedHook = std::function<void(const _tagGPSFile&, std::shared_ptr<const sim::PlaybackRecording>)>;
    void SetServedHook(ServedHook hook);
    void Played(const _tagGPSFile& file, const std::string& device);

private:
    struct Servers;
    std::unique_ptr<Servers> m_servers;
    ServedHook m_onServed;
};

}  // namespace fleethost
