// What the simulator programs (fleetsim, simfleet) share on their command line
// and at their start: where the platform server listens and for how long it
// serves, as rows of the program's options table (platform/core/OptionTable.h),
// and the start that follows the parse.
#pragma once

#include <string>
#include <vector>

#include "platform/core/OptionTable.h"
#include "sim/platform/PlatformServer.h"

namespace fleetsim {

struct ServeSettings {
    std::string address = "127.0.0.1";
    int port = 0;       // 0: an ephemeral port, printed at the start
    long seconds = 0;   // 0: until SIGINT or SIGTERM
};

// The rows --address, --port and --seconds of a program whose Settings hold a
// ServeSettings `serve`, then the program's own `rows`.
template <class Settings>
std::vector<platform::OptionRule<Settings>> ServeOptions(const std::vector<platform::OptionRule<Settings>>& rows) {
    static const ServeSettings d;
    std::vector<platform::OptionRule<Settings>> all = {
        {"--address", "A", "the address to listen on", d.address,
         [](Settings& s, const std::string& v) {
             s.serve.address = v;
             return std::string();
         }},
        {"--port", "N", "the port, UDP and TCP, 0..65535", "0, an ephemeral port printed at the start",
         [](Settings& s, const std::string& v) {
             return platform::OptionNumber("--port", v, 0, 65535, &s.serve.port);
         }},
        {"--seconds", "S", "seconds to serve", "0, until SIGINT or SIGTERM",
         [](Settings& s, const std::string& v) {
             return platform::OptionNumber("--seconds", v, 0, 86400L * 365, &s.serve.seconds);
         }},
    };
    all.insert(all.end(), rows.begin(), rows.end());
    return all;
}

// After the parse: SIGINT and SIGTERM ask the program to stop (StopAsked), and
// `server` is started on the settings' address and port with its message log
// off (a program serves for long). False, told on stderr as "PROGRAM: cannot
// listen on A:P", when it cannot listen.
bool StartServing(PlatformServer& server, const char* program, const ServeSettings& serve);

// Whether SIGINT or SIGTERM came since StartServing.
bool StopAsked();

}  // namespace fleetsim
