// devicelink_sim: the device side of the platform simulator as a program.
// Listens on 127.0.0.1, answers device logins, acknowledges alarms and prints
// a line per packet.  The options are the table Options() (devicelink_sim
// --help prints it).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "devicelink_sim.h"
#include "platform/core/OptionTable.h"

namespace {

// The handler only sets this flag, a type that a signal handler may write. The loop in main looks
// at it between sleeps of 100 ms.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

struct Settings {
    int port = 0, seconds = 0;
};

// The table is built on the first call and then shared. Each rule checks its own range before
// storing: ports 0 to 65535, seconds up to 86400 * 365 = 31536000.
const std::vector<platform::OptionRule<Settings>> &Options() {
    static const std::vector<platform::OptionRule<Settings>> options = {
        {"--port", "N", "listen on port N of 127.0.0.1", "0, a free port the first line names",
         [](Settings &s, const std::string &v) { return platform::OptionNumber("--port", v, 0, 65535, &s.port); }},
        {"--seconds", "N", "end after N seconds", "0, run until SIGINT or SIGTERM",
         [](Settings &s, const std::string &v) {
             return platform::OptionNumber("--seconds", v, 0, 86400 * 365, &s.seconds);
         }},
    };
    return options;
}

const platform::ProgramText kProgram = {
    "devicelink_sim", FLEET_VERSION,
    "The device side of the platform simulator: listens on 127.0.0.1 for device links (fleetdevice), answers "
    "their logins, acknowledges alarms, clears the reports with command 501 after every 10 status reports and "
    "prints a line per packet received (connection, marker, command or message, sequence, device id, field count).",
    "exit codes: 0 the run ended, 1 the port cannot be listened on, 64 bad command line.",
};

}  // namespace

int main(int argc, char **argv) {
    Settings settings;
    // A result of zero or more is an exit code and ends the program here; a negative one means
    // carry on with the settings.
    if (const int r = platform::ParseOptions(argc, argv, Options(), settings, kProgram); r >= 0) return r;
    const int port = settings.port, seconds = settings.seconds;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    devsim::DeviceLinkSim sim;
    devsim::DeviceLinkSim::Options o;
    o.clearStatusEvery = 10;
    sim.SetOptions(o);
    if (!sim.Start(port)) {
        fprintf(stderr, "devicelink_sim: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    printf("devicelink_sim listening on 127.0.0.1:%d\n", sim.Port());
    // Output to a pipe is buffered in blocks, so without the flush a parent process waiting for
    // the port number would not see this line yet.
    fflush(stdout);
    // Packets() returns the whole record each time, and this index marks what has been printed.
    // With 3 printed and 5 recorded, the next pass prints entries 3 and 4. It holds because
    // nothing here clears the record.
    size_t shown = 0;
    auto start = std::chrono::steady_clock::now();
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto packets = sim.Packets();
        for (; shown < packets.size(); ++shown) {
            const devsim::Packet &p = packets[shown];
            printf("conn %d %s %s seq=%s id=%s fields=%zu\n", p.conn, p.marker.c_str(), p.f(1).c_str(),
                   p.f(0).c_str(), p.f(2).c_str(), p.fields.size());
        }
        fflush(stdout);
        // Checked after printing, so packets fetched in the last pass are still shown. Zero
        // seconds means no limit.
        if (seconds > 0 && std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) break;
    }
    sim.Stop();
    return 0;
}
