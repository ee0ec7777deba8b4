// simfleet: the simulated fleet as a program, for a host started on its own
// (fleethost --server 127.0.0.1:P). It serves login, list downloads,
// running-state and alarm subscriptions and the status poll on one port.
// The options are in the table below (simfleet --help lists them). The
// backlog bounds say how much of each subscription's records the server
// keeps for a client whose link was lost (docs/relaywire.md).
// The password that logins must carry is read from SIMFLEET_PASSWORD (never
// from the command line, where other users could read it). The port in use is
// printed as "simfleet listening on A:P", so that scripts can pass port 0.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/Tick.h"
#include "sim/fleet/SimFleet.h"
#include "sim/platform/PlatformServer.h"
#include "sim/platform/ServeCommandLine.h"
#include "sim/platform/SimWire.h"

namespace {

struct Settings {
    fleetsim::ServeSettings serve;
    long backlogRecords = long(fleetsim::SubscriptionStreams::kDefaultMaxRecords);
    long backlogSeconds = long(fleetsim::SubscriptionStreams::kDefaultMaxAgeTicks / 1000);
    fleetsim::FleetOptions fleet;
};

using platform::OptionNumber;

const std::vector<platform::OptionRule<Settings>>& Options() {
    static const Settings d;
    static const std::vector<platform::OptionRule<Settings>> options = fleetsim::ServeOptions<Settings>({
        {"--vehicles", "N", "simulated vehicles, 0..100000", std::to_string(d.fleet.vehicles),
         [](Settings& s, const std::string& v) {
             return OptionNumber("--vehicles", v, 0, 100000, &s.fleet.vehicles);
         }},
        {"--period-ms", "N", "milliseconds between two reports of a vehicle, 1..3600000",
         std::to_string(d.fleet.periodMs),
         [](Settings& s, const std::string& v) {
             long n = 1;
             std::string why = OptionNumber("--period-ms", v, 1, 3600000, &n);
             if (why.empty()) s.fleet.periodMs = uint32_t(n);
             return why;
         }},
        {"--company", "NAME", "the company logins must name", "\"" + d.fleet.company + "\"",
         [](Settings& s, const std::string& v) { s.fleet.company = v; return std::string(); }},
        {"--user", "NAME", "the user logins must name", "\"" + d.fleet.user + "\"",
         [](Settings& s, const std::string& v) { s.fleet.user = v; return std::string(); }},
        {"--hostile", nullptr,
         "play bad packets and faults: truncated and oversized messages, records of unknown devices and out of "
         "order, dropped links, a silent server",
         "", [](Settings& s, const std::string&) { s.fleet.hostile = true; return std::string(); }},
        {"--backlog-records", "N",
         "records of each subscription kept for a client whose link was lost, 0..100000000",
         std::to_string(d.backlogRecords),
         [](Settings& s, const std::string& v) {
             return OptionNumber("--backlog-records", v, 0, 100000000, &s.backlogRecords);
         }},
        {"--backlog-seconds", "S", "the age up to which such records are kept, 0..86400",
         std::to_string(d.backlogSeconds),
         [](Settings& s, const std::string& v) {
             return OptionNumber("--backlog-seconds", v, 0, 86400, &s.backlogSeconds);
         }},
    });
    return options;
}

const platform::ProgramText kProgram = {
    "simfleet", FLEET_VERSION, "",
    "environment: SIMFLEET_PASSWORD, the password logins must carry (required)\n"
    "exit codes: 0 served to the end, 1 cannot listen, 64 bad command line or no SIMFLEET_PASSWORD"};
}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (const int code = platform::ParseOptions(argc, argv, Options(), settings, kProgram); code >= 0) return code;
    const std::string& address = settings.serve.address;
    const long seconds = settings.serve.seconds;
    fleetsim::FleetOptions& fo = settings.fleet;
    const char* password = std::getenv("SIMFLEET_PASSWORD");
    if (!password || !*password) {
        std::fprintf(stderr, "simfleet: set SIMFLEET_PASSWORD to the password logins must carry\n");
        return 64;
    }
    fo.passwordDigest = fleetsim::PasswordDigest(password);
    fleetsim::PlatformServer server(address);
    if (!fleetsim::StartServing(server, "simfleet", settings.serve)) return 1;
    server.SetSubscriptionBacklog(size_t(settings.backlogRecords), uint32_t(settings.backlogSeconds) * 1000);
    fleetsim::SimFleet fleet(server, fo);
    fleet.Install();
    fleet.Start();
    std::printf("simfleet listening on %s:%u with %d vehicles\n", address.c_str(), server.Port(), fo.vehicles);
    std::fflush(stdout);
    const uint32_t begin = platform::GetTickCount();
    auto serving = [&] {
        return seconds == 0 || platform::TickDiff(platform::GetTickCount(), begin) < uint32_t(seconds) * 1000;
    };
    while (!fleetsim::StopAsked() && serving()) platform::SleepMs(50);
    fleet.Stop();
    const fleetsim::FleetCounters c = fleet.Counters();
    std::printf("simfleet: %llu logins accepted, %llu refused, %llu lists, %llu records and %llu alarms sent\n",
                (unsigned long long)c.loginsAccepted, (unsigned long long)c.loginsRefused,
                (unsigned long long)c.listDownloads, (unsigned long long)c.records, (unsigned long long)c.alarms);
    server.Stop();
    return 0;
}
