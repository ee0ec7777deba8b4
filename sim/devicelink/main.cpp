// devicelink_sim: the device side of the platform simulator as a program.
// Listens on 127.0.0.1, answers device logins, acknowledges alarms and prints
// a line per packet.  Usage: devicelink_sim [--port N] [--seconds N]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "devicelink_sim.h"

static volatile std::sig_atomic_t g_stop = 0;
static void OnSignal(int) { g_stop = 1; }

int main(int argc, char **argv) {
    int port = 0, seconds = 0;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--port") && i + 1 < argc) port = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = atoi(argv[++i]);
        else {
            fprintf(stderr, "usage: %s [--port N] [--seconds N]\n", argv[0]);
            return 2;
        }
    }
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
    fflush(stdout);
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
        if (seconds > 0 && std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) break;
    }
    sim.Stop();
    return 0;
}
