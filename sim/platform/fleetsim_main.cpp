// fleetsim: the platform simulator as a program. It serves the directory and
// login server on one port and feeds a small simulated fleet to subscribers:
// every second each vehicle's 104-byte running state (device number first)
// goes to the running-state subscribers, and now and then an alarm item.
//
// The options are in the table below (fleetsim --help lists them).
// It also runs a data server (lookups answered by the login server) and
// answers the device-list downloads (2/76 zipped, 2/32 plain) with the fleet's
// companies and vehicles.
// The port in use is printed as "fleetsim listening on A:P" so that scripts
// can start it with port 0 and read the number.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/OptionTable.h"
#include "sim/platform/DataServer.h"
#include "sim/platform/FleetFeed.h"
#include "sim/platform/PlatformServer.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

struct Settings {
    std::string address = "127.0.0.1";
    int port = 0, vehicles = 10, seconds = 0;
};

// A whole number lo..hi into *out; why not, when it is not one.
std::string Number(const char* name, const std::string& v, long lo, long hi, int* out) {
    long n = 0;
    std::string why = platform::OptionNumber(name, v, lo, hi, &n);
    if (why.empty()) *out = int(n);
    return why;
}

const std::vector<platform::OptionRule<Settings>>& Options() {
    static const Settings d;
    static const std::vector<platform::OptionRule<Settings>> options = {
        {"--address", "A", "the address to listen on (default " + d.address + ")",
         [](Settings& s, const std::string& v) { s.address = v; return std::string(); }},
        {"--port", "N", "the port, UDP and TCP, 0..65535 (default 0: an ephemeral port, printed at the start)",
         [](Settings& s, const std::string& v) { return Number("--port", v, 0, 65535, &s.port); }},
        {"--vehicles", "N", "vehicles of the feed, 0..100000 (default " + std::to_string(d.vehicles) + ")",
         [](Settings& s, const std::string& v) { return Number("--vehicles", v, 0, 100000, &s.vehicles); }},
        {"--seconds", "S", "seconds to serve (default 0: until SIGINT or SIGTERM)",
         [](Settings& s, const std::string& v) { return Number("--seconds", v, 0, 86400 * 365, &s.seconds); }},
        {"--version", nullptr, "print the program's version and end", nullptr},
        {"--help", nullptr, "print this help and end (also -h)", nullptr},
    };
    return options;
}

const char kHelpTail[] = "exit codes: 0 served to the end, 1 cannot listen, 64 bad command line\n";
}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (const int code = platform::ParseOptions(argc, argv, Options(), settings, "fleetsim", FLEET_VERSION, kHelpTail);
        code >= 0)
        return code;
    const std::string& address = settings.address;
    const int port = settings.port, vehicles = settings.vehicles, seconds = settings.seconds;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    fleetsim::PlatformServer server(address);
    if (!server.Start(uint16_t(port))) {
        std::fprintf(stderr, "fleetsim: cannot listen on %s:%d\n", address.c_str(), port);
        return 1;
    }
    server.Log().SetEnabled(false);
    fleetsim::DataServer data(address);
    if (data.Start()) data.Attach(server);
    data.Log().SetEnabled(false);
    // Configuration reads get one block; uploads are stored as "stored.bin".
    fleetsim::Bytes config = {'C', 'O', 'N', 'F', 'I', 'G'};
    data.SetRecvLinks({{0, {fleetsim::DataFrame(16, 0, config), fleetsim::Frame(14)}}});
    fleetsim::Bytes stored(268, 0);
    fleetsim::PutText(&stored[8], 256, "stored.bin");
    fleetsim::PutU32(&stored[264], 1);
    fleetsim::SendLink upload;
    upload.answer = {fleetsim::Frame(18, stored)};
    data.SetSendLinks({upload});
    const uint32_t companies = uint32_t(vehicles / 100 + 1);
    fleetsim::Bytes zipped = fleetsim::DevListZipped(companies, uint32_t(vehicles), uint32_t(vehicles));
    fleetsim::Bytes plain = fleetsim::DevListEx(companies, uint32_t(vehicles));
    server.SetTcpHandler(2, 76, [&zipped](const fleetsim::Received&) {
        return std::optional<fleetsim::Bytes>(fleetsim::MakeMessage(2, 77, 0, 0, "", zipped));
    });
    server.SetTcpHandler(2, 32, [&plain](const fleetsim::Received&) {
        return std::optional<fleetsim::Bytes>(fleetsim::MakeMessage(2, 33, 0, 0, "", plain));
    });
    std::printf("fleetsim listening on %s:%u\n", address.c_str(), server.Port());
    std::fflush(stdout);
    fleetsim::FleetFeed feed(server, vehicles);
    for (int t = 0; !g_stop && (seconds == 0 || t < seconds); ++t) {
        feed.Tick();
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    server.Stop();
    data.Stop();
    return 0;
}
