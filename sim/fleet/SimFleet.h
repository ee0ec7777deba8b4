// SimFleet: a simulated fleet served through a PlatformServer.
//
// The fleet is a fixed description (groups under one company, vehicles with one
// device each) and a feed: every `periodMs` ticks each vehicle's device reports a
// 104-byte running state that moves along the vehicle's route (a closed loop
// around its group's depot), with status bits that change over time; every
// `alarmEverySteps` reports a vehicle raises an alarm item (748 bytes). Records
// go to the running-state (kind 2) and alarm (kind 3) subscribers of the server.
//
// Install() takes over the server's login (1/1: the user and password digest of
// the options are checked; a wrong user is refused with result 1, a wrong
// password with result 2), its list downloads (2/76: companies, groups,
// vehicles and their device records; 6/52: the company's users; 6/21: the
// user's map marks and lines, zipped), the server information (6/17: the
// 324-byte record, whose version byte says how the fleet's texts are encoded)
// and status
// poll (2/13: the latest record of every listed device). All times are platform ticks, so the scaled test clock runs
// the feed faster together with the client's timers.
//
// Hostile mode adds, at fixed steps of the feed, truncated and oversized
// subscription messages, records of devices that are not in the fleet, records
// older than the device's last one, a dropped subscription link, bad keep-alive
// replies, and a silent server (no login, keep-alive, subscription or record
// answers for `silenceMs` ticks).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "basekit/foundation/records/GPSRecords.h"
#include "sim/platform/PlatformServer.h"

namespace fleetsim {

struct FleetOptions {
    int vehicles = 50;
    int groupSize = 10;             // vehicles per group (groups under one company)
    uint32_t periodMs = 1000;       // ticks between two reports of one vehicle
    int alarmEverySteps = 15;       // a vehicle raises an alarm every this many reports (0: never)
    std::string company = "Demo Fleet";
    std::string user = "admin";
    std::string passwordDigest;     // MD5 hex of the password logins must carry
    std::string session = "SIM-SESSION-1";
    bool hostile = false;
    uint32_t silenceMs = 135000;    // hostile: how long the server stays silent
    // The server version byte of the server information (offset 296): 1 and
    // above a server that sends UTF-8 texts, 0 an old one, whose mark names go
    // out in the ANSI code page.
    int serverVersion = 1;
    // Appended to every plate, device number, group name and mark name the
    // fleet gives out (tests of what a host makes of such texts).
    std::string nameMark;
};

struct FleetGroup {
    int id = 0;
    int parentId = 0;
    std::string name;
};

// One of the user's map marks: type 1 a point, 2 a rectangle (two corners), 3 a
// polygon, 10 a circle (its centre), 4 a line; the points as comma-separated
// degrees.
struct FleetMark {
    uint32_t id = 0;
    int type = 0;
    std::string name;  // UTF-8
    std::string longitudes;
    std::string latitudes;
};

struct FleetVehicle {
    int id = 0;
    std::string plate;     // vehicle number (VehiIDNO)
    int groupId = 0;
    int devId = 0;
    std::string devIdno;   // device number of the vehicle's one device
};

// What the feed did, for the host's summary and for tests.
struct FleetCounters {
    uint64_t steps = 0;
    uint64_t records = 0;          // running states taken by at least one subscription
    uint64_t recordsUnsent = 0;    // running states nobody was subscribed to
    uint64_t alarms = 0;           // alarm items taken by at least one subscription
    uint64_t alarmsUnsent = 0;
    uint64_t statusPolls = 0;
    uint64_t listDownloads = 0;    // device lists, user lists and mark tables served
    uint64_t serverInfoDownloads = 0;
    uint64_t loginsAccepted = 0;
    uint64_t loginsRefused = 0;
    uint64_t hostileActions = 0;   // bad messages and faults played in hostile mode
    uint64_t hostileRecords = 0;   // spoofed and out-of-order running states taken by a subscriber
    uint64_t silences = 0;
};

// The lower-case hex MD5 digest of a password, as logins carry it (our own
// reading of the login, independent of the client library's).
std::string PasswordDigest(const std::string& password);

class SimFleet {
public:
    SimFleet(PlatformServer& server, const FleetOptions& options);
    ~SimFleet();
    SimFleet(const SimFleet&) = delete;
    SimFleet& operator=(const SimFleet&) = delete;

    // Installs the login and status-poll handlers on the server.
    void Install();
    // Runs the feed on its own thread until Stop(); false if already running.
    bool Start();
    void Stop();
    // One report of every vehicle (the feed thread calls it; tests and
    // benchmarks may drive the fleet by hand instead of Start()).
    void Step();

    const FleetOptions& Options() const { return m_options; }
    const std::vector<FleetGroup>& Groups() const { return m_groups; }
    const std::vector<FleetVehicle>& Vehicles() const { return m_vehicles; }
    // The users of the company the user list gives out.
    const std::vector<std::string>& Users() const { return m_users; }
    // The user's map marks and lines, in id order; the marks come before the lines.
    const std::vector<FleetMark>& Marks() const { return m_marks; }
    // The mark the area alarms (type 27, entering a mark's area) name in their
    // first parameter.
    uint32_t AreaAlarmMarkId() const;
    // The marker and line tables reply payload (6/22): u32 mark count, u32 line
    // count, byte 8 set to 1, then a zip archive whose entry "Marker" holds the
    // 672-byte mark records and the 220672-byte line records.
    Bytes MapTablePayload() const;
    // The server information reply payload (6/18): the 324-byte record with the
    // server version byte of the options, no extensions and no web host of its
    // own (the web platform runs on the directory server, port 80).
    Bytes ServerInfoPayload() const;
    // The alarm types the fleet raises, in the order each vehicle takes them.
    static const std::vector<int>& AlarmTypes();
    // The device list reply payload: u32 counts of groups, vehicles and device
    // records, then 104-byte groups, 856-byte vehicles, 960-byte devices (the
    // vehicle number of the owner at offset 4 of each device record).
    Bytes DeviceListPayload() const;
    int CompanyId() const { return 1; }
    FleetCounters Counters() const;
    bool IsSilent() const { return m_silent.load(); }
    // CPU time the feed thread has used in its finished runs (benchmarks).
    double FeedCpuSeconds() const { return double(m_feedCpuNs.load()) / 1e9; }

    // The running state of vehicle `index` at feed step `step` (pure function).
    _GPSVehicleState StateAt(int index, uint64_t step) const;
    // Whether vehicle `index` raises an alarm at `step` (every alarmEverySteps
    // reports, each vehicle at its own offset), and the alarm item it raises.
    bool RaisesAlarmAt(int index, uint64_t step) const;
    _GPSVehicleAlarm AlarmAt(int index, uint64_t step) const;

private:
    void Run();
    std::vector<Bytes> OnLogin(const Received& r);
    std::optional<Bytes> OnStatusPoll(const Received& r);
    std::optional<Bytes> OnDeviceList(const Received& r);
    std::optional<Bytes> OnUserList(const Received& r);
    std::optional<Bytes> OnMapTable(const Received& r);
    std::optional<Bytes> OnServerInfo(const Received& r);
    bool CountDownload(uint64_t FleetCounters::*counter);
    void PlayHostile(uint64_t step);
    void CountHostileRecord();
    void SetSilent(bool silent);

    PlatformServer& m_server;
    FleetOptions m_options;
    std::vector<FleetGroup> m_groups;
    std::vector<FleetVehicle> m_vehicles;
    std::vector<std::string> m_users;
    std::vector<FleetMark> m_marks;
    _tagGPSTime m_startTime{};

    mutable std::mutex m_mutex;        // counters and latest states
    FleetCounters m_counters;
    std::vector<_GPSVehicleState> m_latest;
    uint64_t m_step = 0;

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_silent{false};
    std::atomic<uint64_t> m_feedCpuNs{0};
    uint32_t m_silentUntil = 0;
    std::thread m_thread;
    bool m_installed = false;
};

}  // namespace fleetsim
