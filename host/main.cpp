// fleethost: see HostApp.h; the options are in CommandLine.cpp (--help lists them).
//   fleethost --simulate [--vehicles N] [--duration S] [--quiet] [--hostile] [--live VEHICLE:CHANNEL]
//   fleethost --server ADDRESS[:PORT] --user NAME [--company NAME] [--password P] [--duration S] [--quiet]
//   fleethost ... --search VEHICLE:DATE
//   fleethost ... --download VEHICLE:FILE --to PATH [--date DATE] [--overwrite]
//   fleethost ... --talk VEHICLE --from IN.wav --to OUT.wav
//   fleethost ... --snapshot VEHICLE:CHANNEL --to FILE
//   fleethost ... --playback VEHICLE:CHANNEL:DATE [--save FILE]
//   fleethost --gui [--simulate ...] [--live VEHICLE:CHANNEL]... [--duration S [--screenshot FILE.png]]
// The password may come from the environment (FLEETHOST_PASSWORD) instead of the
// command line, where other users of the machine could read it.
//
// The first SIGINT or SIGTERM ends the run as the end of --duration does (the
// subscriptions closed, the log-out sent, the summary printed) and the program
// exits with 128 and the signal's number; a second one ends it at once.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <malloc.h>

#include "host/CommandLine.h"
#include "host/ShownText.h"

namespace {

// The first stop signal's number, polled by the run (async-signal-safe: a
// lock-free atomic and _exit only).
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnStopSignal(int signal) {
    int none = 0;
    if (!g_stopSignal.compare_exchange_strong(none, signal)) _exit(128 + signal);
}

void CatchStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = &OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// The password is no longer needed in argv, where it would show in process lists.
void HidePassword(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc)
            std::memset(argv[i + 1], 'x', std::strlen(argv[i + 1]));
}

// The run's end: a failure's message, or the summary; a stop signal's exit
// code after either.
int Finish(int code, const fleethost::Summary& s, const fleethost::Options& o, bool summary) {
    std::fflush(stdout);
    const bool ran = code == 0 || s.linkDown;
    if (ran && summary) fleethost::PrintSummary(s, o, stdout);
    std::fflush(stdout);
    if (code != 0) std::fprintf(stderr, "fleethost: %s\n", fleethost::Shown(s.error).c_str());
    if (const int signal = g_stopSignal.load()) {
        std::fprintf(stderr, "fleethost: stopped by %s\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
        return 128 + signal;
    }
    if (code != 0) return code;
    return !summary || s.errors == 0 ? 0 : 1;
}

int RunWithWindow(fleethost::CommandLine& c, int argc, char** argv) {
    if (const std::string why = fleethost::DisplayProblem(); !why.empty()) {
        std::fprintf(stderr, "fleethost: %s\n", why.c_str());
        return 1;
    }
    if (c.haveDuration) c.window.closeAfterSeconds = std::max(1.0, c.o.durationSeconds);
    fleethost::Summary s;
    const int code = fleethost::RunWindow(c.o, c.window, argc, argv, stdout, &s);
    return Finish(code, s, c.o, true);
}

int RunInTerminal(const fleethost::CommandLine& c) {
    fleethost::Summary s;
    const int code = fleethost::Run(c.o, stdout, &s);
    const bool command =
        c.o.records.kind != fleethost::RecordCommand::None || c.o.media.kind != fleethost::MediaCommand::None;
    return Finish(code, s, c.o, !command);
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write fails (and is reported as such) instead
    // of the signal ending the program without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    // Live records are taken in on the server client's threads and handled and
    // freed on the host's; with an allocator arena per thread the freed memory
    // stays scattered over the arenas and the resident size creeps up for as
    // long as records come (some 5 MB a second at 100,000 vehicles). One arena
    // keeps it flat, at no measurable cost in CPU.
    mallopt(M_ARENA_MAX, 1);
    fleethost::CommandLine c;
    if (const int code = fleethost::ParseCommandLine(argc, argv, c, stdout, stderr); code >= 0) return code;
    if (const std::string why = fleethost::CheckCommandLine(c); !why.empty()) {
        std::fprintf(stderr, "fleethost: %s\n", why.c_str());
        return 64;
    }
    HidePassword(argc, argv);
    c.o.stopSignal = &g_stopSignal;
    CatchStopSignals();
    return c.gui ? RunWithWindow(c, argc, argv) : RunInTerminal(c);
}
