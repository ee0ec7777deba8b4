// fleetsim: the platform simulator as a program. It serves the directory and
// login server on one port and feeds a small simulated fleet to subscribers:
// every second each vehicle's 104-byte running state (device number first)
// goes to the running-state subscribers, and now and then an alarm item.
//
//   fleetsim [--address A] [--port N] [--vehicles N] [--seconds S]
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

#include "sim/platform/DataServer.h"
#include "sim/platform/FleetFeed.h"
#include "sim/platform/PlatformServer.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    std::string address = "127.0.0.1";
    int port = 0, vehicles = 10, seconds = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--address")) address = argv[i + 1];
        else if (!std::strcmp(argv[i], "--port")) port = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--vehicles")) vehicles = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seconds")) seconds = std::atoi(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: fleetsim [--address A] [--port N] [--vehicles N] [--seconds S]\n");
            return 2;
        }
    }
    if (port < 0 || port > 65535 || vehicles < 0 || vehicles > 100000) {
        std::fprintf(stderr, "fleetsim: port or vehicle count out of range\n");
        return 2;
    }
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
