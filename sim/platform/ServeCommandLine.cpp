/*
 * Turns SIGINT and SIGTERM into a flag that StopAsked reads, and starts the platform server once
 * both handlers are in place.
 */
#include "sim/platform/ServeCommandLine.h"

#include <csignal>
#include <cstdio>

namespace fleetsim {

namespace {
// Of a type that a signal handler may write.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

bool StartServing(PlatformServer& server, const char* program, const ServeSettings& serve) {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    if (!server.Start(uint16_t(serve.port))) {
        std::fprintf(stderr, "%s: cannot listen on %s:%d\n", program, serve.address.c_str(), serve.port);
        return false;
    }
    server.Log().SetEnabled(false);
    return true;
}

bool StopAsked() { return g_stop != 0; }

}  // namespace fleetsim
