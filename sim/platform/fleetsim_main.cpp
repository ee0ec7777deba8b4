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
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/platform/DataServer.h"
#include "sim/platform/FleetFeed.h"
#include "sim/platform/PlatformServer.h"
#include "sim/platform/ServeCommandLine.h"

namespace {

struct Settings {
    fleetsim::ServeSettings serve;
    int vehicles = 10;
};

const std::vector<platform::OptionRule<Settings>>& Options() {
    static const Settings d;
    static const std::vector<platform::OptionRule<Settings>> options = fleetsim::ServeOptions<Settings>({
        {"--vehicles", "N", "vehicles of the feed, 0..100000", std::to_string(d.vehicles),
         [](Settings& s, const std::string& v) {
             return platform::OptionNumber("--vehicles", v, 0, 100000, &s.vehicles);
         }},
    });
    return options;
}

const platform::ProgramText kProgram = {"fleetsim", FLEET_VERSION, "",
                                        "exit codes: 0 served to the end, 1 cannot listen, 64 bad command line"};
}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (const int code = platform::ParseOptions(argc, argv, Options(), settings, kProgram); code >= 0) return code;
    const std::string& address = settings.serve.address;
    const int vehicles = settings.vehicles;
    const long seconds = settings.serve.seconds;
    fleetsim::PlatformServer server(address);
    if (!fleetsim::StartServing(server, "fleetsim", settings.serve)) return 1;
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
    for (long t = 0; !fleetsim::StopAsked() && (seconds == 0 || t < seconds); ++t) {
        feed.Tick();
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    server.Stop();
    data.Stop();
    return 0;
}
