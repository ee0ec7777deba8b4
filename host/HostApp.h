// fleethost: the command-line host of the client libraries. It runs the
// libraries' start-up in order (basekit's host callbacks and configuration,
// hubwire's Initialize, login, lists into the vehicle registry, running-state
// and alarm subscriptions, status poll), prints the texts an operator sees as
// live records arrive, and shuts down in the libraries' order.
//
// Run() is the whole program without its command line, so that tests and
// benchmarks drive the same road in-process. It is not reentrant: the
// libraries it drives are process-wide.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "host/FleetLists.h"
#include "host/HostView.h"
#include "host/LiveView.h"
#include "host/MediaCommands.h"
#include "host/RecordCommands.h"

namespace fleethost {

class BuiltInSimulator;

struct Options {
    bool simulate = true;              // start the built-in simulator on 127.0.0.1
    std::string server = "127.0.0.1";  // directory server (when not simulating)
    int port = 6605;
    std::string company = "Demo Fleet";
    std::string user = "admin";
    std::string password;              // never printed or logged
    double durationSeconds = 20;       // of the platform clock (the scaled test clock applies)
    bool quiet = false;                // summary only
    int vehicles = 50;                 // simulated vehicles
    uint32_t periodMs = 1000;          // simulated report period
    int alarmEverySteps = 15;          // simulated alarm rate (a vehicle every N reports)
    bool hostile = false;              // simulator plays bad packets and faults
    std::string dataDir;               // application-data folder; empty: the user's own
    uint32_t loginTimeoutMs = 45000;   // waiting for the first login answer
    uint32_t settleMs = 1500;          // after the feed stops, for records in flight
    uint32_t downloadTimeoutMs = 60000;  // one list download
    // Called on the host's thread once the lists are in the registry and the
    // subscriptions are open, just before live records are taken in (tests
    // switch to the scaled clock there, so that login and downloads run in
    // real time).
    std::function<void()> onLive;
    // Live video of one channel of one vehicle (--live VEHICLE:CHANNEL): the
    // vehicle number or device number, and the channel (-1: no live video).
    std::string liveVehicle;
    int liveChannel = -1;
    // A record search or download instead of the live run (RecordCommands.h).
    RecordCommand records;
    // A talkback or snapshot instead of the live run (MediaCommands.h).
    MediaCommand media;
    // A window (HostView.h): the window's event loop runs in place of the timed
    // loop, until the window is closed (durationSeconds is then not read).
    // With the built-in simulator a media server streams the clip for
    // videoSeconds to every live pane the window opens.
    HostView* view = nullptr;
    double videoSeconds = 300;
    // Tests: called with the built-in simulator once it has started.
    std::function<void(BuiltInSimulator&)> onSimulator;
    // When it becomes non-zero (a signal's number, set by a signal handler),
    // the run ends as at the end of durationSeconds: the login wait, the
    // timed loop and the window's loop end, and the shut-down runs in order.
    const std::atomic<int>* stopSignal = nullptr;
};

struct Summary {
    int loginMessage = -1;        // first login message (0 logged in)
    int logins = 0;               // login messages 0
    int disconnects = 0;          // messages reporting a lost or ended session
    std::string listSource;       // where the registry's lists came from
    int usersListed = 0;
    MarkCounts marks;             // the user's map marks and lines in the marker store
    int vehiclesInRegistry = 0;
    int groupsInRegistry = 0;
    int vehiclesReported = 0;     // vehicles with at least one accepted record
    int vehiclesWithTexts = 0;    // vehicles for which texts were produced
    int vehiclesAddressed = 0;    // vehicles whose address was printed
    uint64_t records = 0;         // running states received (subscription)
    uint64_t statusRecords = 0;   // records received from the status poll
    uint64_t alarms = 0;          // alarm items received
    std::map<std::string, uint64_t> alarmsByName;  // alarm items by the name the plug-ins gave
    uint64_t alarmsUnnamed = 0;   // alarm items whose name is empty or blanks (no language texts)
    int alarmPlugins = 0;         // alarm plug-ins loaded
    uint64_t texts = 0;           // texts produced (status, alarm and extra texts of records; alarm lines)
    uint64_t unknownDevice = 0;   // records of devices not in the registry (dropped)
    uint64_t stale = 0;           // records older than the device's newest (kept out of the model)
    uint64_t malformed = 0;       // alarm items shorter than their record
    // With the built-in simulator: what it sent, and what did not arrive.
    uint64_t simRecords = 0;
    uint64_t simAlarms = 0;
    uint64_t lostRecords = 0;
    uint64_t lostAlarms = 0;
    int gaps = 0;                 // subscription gaps reported (records the server no longer held)
    uint64_t hostileActions = 0;
    double simCpuSeconds = 0;     // CPU time of the built-in simulator's feed
    // Live video (when asked): the device it was opened for and what came.
    bool liveAsked = false;
    std::string liveDevice;
    LiveResult live;
    // The link to the server at the end of the run: down (a session lost or
    // a login failed after the first, and no login since), since when.
    bool linkDown = false;
    std::string linkDownSince;    // local time, HH:MM:SS
    double linkDownSeconds = 0;   // how long before the end (the platform clock)
    int stopSignal = 0;           // the signal that ended the run early (0: none)
    int errors = 0;               // failures of the host's own steps
    std::string error;            // the message of a failed run
};

// The text of a login message of the server client.
std::string LoginMessageText(int message);

// Runs the host; 0 on success, 2 for a failed login, 3 for an unreachable or
// silent server or a link that is down at the end of the run (summary->linkDown;
// the summary is printed then too), 1 for other failures (error in
// summary->error).
int Run(const Options& options, std::FILE* out, Summary* summary);

void PrintSummary(const Summary& s, const Options& o, std::FILE* out);

}  // namespace fleethost
