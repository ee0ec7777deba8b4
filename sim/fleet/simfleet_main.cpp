// simfleet: the simulated fleet as a program, for a host started on its own
// (fleethost --server 127.0.0.1:P). It serves login, list downloads,
// running-state and alarm subscriptions and the status poll on one port.
//
//   simfleet [--address A] [--port N] [--vehicles N] [--period-ms N] [--seconds S]
//            [--company NAME] [--user NAME] [--hostile]
//            [--backlog-records N] [--backlog-seconds S]
// The backlog bounds say how much of each subscription's records the server
// keeps for a client whose link was lost (docs/relaywire.md).
// The password that logins must carry is read from SIMFLEET_PASSWORD (never
// from the command line, where other users could read it). The port in use is
// printed as "simfleet listening on A:P", so that scripts can pass port 0.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/Tick.h"
#include "sim/fleet/SimFleet.h"
#include "sim/platform/PlatformServer.h"
#include "sim/platform/SimWire.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

bool ParseInt(const char* text, long lo, long hi, long* out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (*end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: simfleet [--address A] [--port N] [--vehicles N] [--period-ms N] [--seconds S]\n"
                 "                [--company NAME] [--user NAME] [--hostile]\n"
                 "                [--backlog-records N] [--backlog-seconds S]\n"
                 "the login password is read from SIMFLEET_PASSWORD\n");
    return 64;
}
}  // namespace

int main(int argc, char** argv) {
    std::string address = "127.0.0.1";
    long port = 0, seconds = 0, n = 0;
    long backlogRecords = long(fleetsim::SubscriptionStreams::kDefaultMaxRecords);
    long backlogSeconds = long(fleetsim::SubscriptionStreams::kDefaultMaxAgeTicks / 1000);
    fleetsim::FleetOptions fo;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--hostile") {
            fo.hostile = true;
            continue;
        }
        if (!v) return Usage();
        ++i;
        if (a == "--address") address = v;
        else if (a == "--port" && ParseInt(v, 0, 65535, &port)) {}
        else if (a == "--vehicles" && ParseInt(v, 0, 100000, &n)) fo.vehicles = int(n);
        else if (a == "--period-ms" && ParseInt(v, 1, 3600000, &n)) fo.periodMs = uint32_t(n);
        else if (a == "--seconds" && ParseInt(v, 0, 86400 * 365, &seconds)) {}
        else if (a == "--company") fo.company = v;
        else if (a == "--user") fo.user = v;
        else if (a == "--backlog-records" && ParseInt(v, 0, 100000000, &backlogRecords)) {}
        else if (a == "--backlog-seconds" && ParseInt(v, 0, 86400, &backlogSeconds)) {}
        else return Usage();
    }
    const char* password = std::getenv("SIMFLEET_PASSWORD");
    if (!password || !*password) {
        std::fprintf(stderr, "simfleet: set SIMFLEET_PASSWORD to the password logins must carry\n");
        return 64;
    }
    fo.passwordDigest = fleetsim::PasswordDigest(password);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    fleetsim::PlatformServer server(address);
    if (!server.Start(uint16_t(port))) {
        std::fprintf(stderr, "simfleet: cannot listen on %s:%ld\n", address.c_str(), port);
        return 1;
    }
    server.Log().SetEnabled(false);
    server.SetSubscriptionBacklog(size_t(backlogRecords), uint32_t(backlogSeconds) * 1000);
    fleetsim::SimFleet fleet(server, fo);
    fleet.Install();
    fleet.Start();
    std::printf("simfleet listening on %s:%u with %d vehicles\n", address.c_str(), server.Port(), fo.vehicles);
    std::fflush(stdout);
    const uint32_t begin = platform::GetTickCount();
    while (!g_stop && (seconds == 0 || platform::TickDiff(platform::GetTickCount(), begin) < uint32_t(seconds) * 1000))
        platform::SleepMs(50);
    fleet.Stop();
    const fleetsim::FleetCounters c = fleet.Counters();
    std::printf("simfleet: %llu logins accepted, %llu refused, %llu lists, %llu records and %llu alarms sent\n",
                (unsigned long long)c.loginsAccepted, (unsigned long long)c.loginsRefused,
                (unsigned long long)c.listDownloads, (unsigned long long)c.records, (unsigned long long)c.alarms);
    server.Stop();
    return 0;
}
