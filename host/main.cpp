// fleethost: see HostApp.h. Command line:
//   fleethost --simulate [--vehicles N] [--duration S] [--quiet] [--hostile] [--live VEHICLE:CHANNEL]
//   fleethost --server ADDRESS[:PORT] --user NAME [--company NAME] [--password P] [--duration S] [--quiet]
//   fleethost ... --search VEHICLE:DATE
//   fleethost ... --download VEHICLE:FILE --to PATH [--date DATE]
//   fleethost ... --talk VEHICLE --from IN.wav --to OUT.wav
//   fleethost ... --snapshot VEHICLE:CHANNEL --to FILE
//   fleethost ... --playback VEHICLE:CHANNEL:DATE [--save FILE]
//   fleethost --gui [--simulate ...] [--live VEHICLE:CHANNEL]... [--duration S [--screenshot FILE.png]]
// The password may come from the environment (FLEETHOST_PASSWORD) instead of the
// command line, where other users of the machine could read it.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/HostApp.h"
#include "host/PlaybackCommand.h"
#include "host/gui/WindowRun.h"

namespace {

void Usage(std::FILE* f) {
    std::fprintf(f,
                 "usage: fleethost [--simulate] [--vehicles N] [--hostile]\n"
                 "                 [--server ADDRESS[:PORT]] [--port PORT] [--company NAME] [--user NAME]\n"
                 "                 [--password P] [--duration SECONDS] [--quiet] [--data-dir FOLDER]\n"
                 "                 [--live VEHICLE:CHANNEL] [--gui [--screenshot FILE.png]]\n"
                 "  --simulate        start the built-in simulator on 127.0.0.1 and log in to it (the default\n"
                 "                    when no --server is given)\n"
                 "  --server A[:P]    log in to the directory server A, port P (default 6605)\n"
                 "  --password P      the password; FLEETHOST_PASSWORD in the environment is read when it is\n"
                 "                    not given\n"
                 "  --duration S      seconds to run after the login (default 20)\n"
                 "  --quiet           print only the summary\n"
                 "  --vehicles N      simulated vehicles (default 50)\n"
                 "  --live V:C        open live video of channel C (0..15) of vehicle V (vehicle or device\n"
                 "                    number), decode it without a window and count it in the summary\n"
                 "  --gui             show the window: vehicle tree, 1/4/9 live video panes (a double click on a\n"
                 "                    channel opens it), alarm list, status bar, terminal command windows;\n"
                 "                    it runs until closed, or for --duration S when given. --live V:C (may be\n"
                 "                    repeated) opens those channels at the start; --screenshot FILE saves a\n"
                 "                    picture of the window before --duration closes it\n"
                 "  --search V:DATE   print the recordings of vehicle (or device) V on DATE (YYYY-MM-DD)\n"
                 "  --download V:FILE download the recording FILE of V (as --search prints it) to --to PATH,\n"
                 "                    a file or a folder; a partial file is resumed. --date DATE names the\n"
                 "                    day to look in (default: the last 31 days)\n"
                 "  --talk V          talk with vehicle (or device) V: --from IN.wav (16-bit 8 kHz mono) is\n"
                 "                    sent, what comes back is saved to --to OUT.wav\n"
                 "  --snapshot V:C    take a picture of channel C (0..15) of V and write it to --to FILE\n"
                 "  --playback V:C:DATE play back the first recording of channel C (0..15) of V on DATE\n"
                 "                    without a window and print its frames, duration and GPS points;\n"
                 "                    with --save FILE save it to FILE instead\n"
                 "exit codes: 0 success, 1 other failure, 2 login refused, 3 server unreachable or silent,\n"
                 "            64 bad command line\n");
}

bool ParseInt(const char* text, long lo, long hi, long* out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// A password for this run only, shared by the host and its built-in simulator,
// so that no password is built into the program.
std::string RandomPassword() {
    unsigned char bytes[12] = {};
    if (std::FILE* f = std::fopen("/dev/urandom", "rb")) {
        if (std::fread(bytes, 1, sizeof(bytes), f) != sizeof(bytes)) std::memset(bytes, 0, sizeof(bytes));
        std::fclose(f);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string p;
    for (unsigned char b : bytes) {
        p += kHex[b >> 4];
        p += kHex[b & 15];
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    fleethost::Options o;
    bool haveServer = false, simulate = false, havePassword = false, gui = false, haveDuration = false;
    fleethost::WindowOptions window;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "fleethost: %s needs a value\n", name);
                std::exit(64);
            }
            return argv[++i];
        };
        long n = 0;
        if (a == "--simulate") {
            simulate = true;
        } else if (a == "--gui") {
            gui = true;
        } else if (a == "--screenshot") {
            window.screenshot = value("--screenshot");
        } else if (a == "--hostile") {
            o.hostile = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--server") {
            std::string v = value("--server");
            size_t colon = v.rfind(':');
            if (colon != std::string::npos) {
                if (!ParseInt(v.c_str() + colon + 1, 1, 65535, &n)) {
                    std::fprintf(stderr, "fleethost: bad port in --server %s\n", v.c_str());
                    return 64;
                }
                o.port = int(n);
                v.resize(colon);
            }
            if (v.empty()) {
                std::fprintf(stderr, "fleethost: --server needs an address\n");
                return 64;
            }
            o.server = v;
            haveServer = true;
        } else if (a == "--port") {
            if (!ParseInt(value("--port"), 1, 65535, &n)) {
                std::fprintf(stderr, "fleethost: --port must be 1..65535\n");
                return 64;
            }
            o.port = int(n);
        } else if (a == "--company") {
            o.company = value("--company");
        } else if (a == "--user") {
            o.user = value("--user");
        } else if (a == "--password") {
            o.password = value("--password");
            havePassword = true;
        } else if (a == "--duration") {
            if (!ParseInt(value("--duration"), 0, 86400 * 365, &n)) {
                std::fprintf(stderr, "fleethost: --duration must be a whole number of seconds\n");
                return 64;
            }
            o.durationSeconds = double(n);
            haveDuration = true;
        } else if (a == "--vehicles") {
            if (!ParseInt(value("--vehicles"), 1, 100000, &n)) {
                std::fprintf(stderr, "fleethost: --vehicles must be 1..100000\n");
                return 64;
            }
            o.vehicles = int(n);
        } else if (a == "--live") {
            const std::string v = value("--live");
            const size_t colon = v.rfind(':');
            if (colon == std::string::npos || colon == 0 || !ParseInt(v.substr(colon + 1).c_str(), 0, 15, &n)) {
                std::fprintf(stderr, "fleethost: --live needs VEHICLE:CHANNEL with a channel 0..15\n");
                return 64;
            }
            o.liveVehicle = v.substr(0, colon);
            o.liveChannel = n;
            window.live.emplace_back(o.liveVehicle, int(n));
        } else if (a == "--data-dir") {
            o.dataDir = value("--data-dir");
        } else if (a == "--search" || a == "--download") {
            const bool search = a == "--search";
            if (!fleethost::SplitVehicleArg(value(a.c_str()), &o.records.vehicle,
                                            search ? &o.records.date : &o.records.file)) {
                std::fprintf(stderr, "fleethost: %s needs VEHICLE:%s\n", a.c_str(), search ? "DATE" : "FILE");
                return 64;
            }
            int y, m, d;
            if (search && !fleethost::ParseDate(o.records.date, &y, &m, &d)) {
                std::fprintf(stderr, "fleethost: the date must be YYYY-MM-DD\n");
                return 64;
            }
            o.records.kind = search ? fleethost::RecordCommand::Search : fleethost::RecordCommand::Download;
        } else if (a == "--talk") {
            o.media.kind = fleethost::MediaCommand::Talk;
            o.media.vehicle = value("--talk");
            if (o.media.vehicle.empty()) {
                std::fprintf(stderr, "fleethost: --talk needs VEHICLE\n");
                return 64;
            }
        } else if (a == "--snapshot") {
            const std::string v = value("--snapshot");
            const size_t colon = v.rfind(':');
            if (colon == std::string::npos || colon == 0 || !ParseInt(v.substr(colon + 1).c_str(), 0, 15, &n)) {
                std::fprintf(stderr, "fleethost: --snapshot needs VEHICLE:CHANNEL with a channel 0..15\n");
                return 64;
            }
            o.media.kind = fleethost::MediaCommand::Snapshot;
            o.media.vehicle = v.substr(0, colon);
            o.media.channel = int(n);
        } else if (a == "--from") {
            o.media.from = value("--from");
        } else if (a == "--playback") {
            if (!fleethost::ParsePlaybackArg(value("--playback"), &o.records)) {
                std::fprintf(stderr, "fleethost: --playback needs VEHICLE:CHANNEL:DATE with a channel 0..15 and a "
                                     "date YYYY-MM-DD\n");
                return 64;
            }
        } else if (a == "--save") {
            o.records.save = value("--save");
        } else if (a == "--to") {
            o.records.to = value("--to");
            o.media.to = o.records.to;
        } else if (a == "--date") {
            o.records.date = value("--date");
            int y, m, d;
            if (!fleethost::ParseDate(o.records.date, &y, &m, &d)) {
                std::fprintf(stderr, "fleethost: the date must be YYYY-MM-DD\n");
                return 64;
            }
        } else if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "fleethost: unknown option %s\n", a.c_str());
            Usage(stderr);
            return 64;
        }
    }
    if (o.records.kind == fleethost::RecordCommand::Download && o.records.to.empty()) {
        std::fprintf(stderr, "fleethost: --download needs --to PATH\n");
        return 64;
    }
    if (o.media.kind != fleethost::MediaCommand::None && o.records.kind != fleethost::RecordCommand::None) {
        std::fprintf(stderr, "fleethost: one of --search, --download, --playback, --talk and --snapshot at a time\n");
        return 64;
    }
    if (o.media.kind != fleethost::MediaCommand::None && o.media.to.empty()) {
        std::fprintf(stderr, "fleethost: --talk and --snapshot need --to FILE\n");
        return 64;
    }
    if (o.media.kind == fleethost::MediaCommand::Talk && o.media.from.empty()) {
        std::fprintf(stderr, "fleethost: --talk needs --from IN.wav\n");
        return 64;
    }
    if (!o.records.save.empty() && o.records.kind != fleethost::RecordCommand::Playback) {
        std::fprintf(stderr, "fleethost: --save goes with --playback\n");
        return 64;
    }
    if (haveServer && simulate) {
        std::fprintf(stderr, "fleethost: --server and --simulate exclude each other\n");
        return 64;
    }
    o.simulate = !haveServer;
    if (!havePassword) {
        if (const char* env = std::getenv("FLEETHOST_PASSWORD")) o.password = env;
        else if (o.simulate) o.password = RandomPassword();  // the built-in simulator is given the same one
    }
    if (o.hostile && !o.simulate) {
        std::fprintf(stderr, "fleethost: --hostile needs the built-in simulator\n");
        return 64;
    }
    // The password is no longer needed in argv, where it would show in process lists.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc) std::memset(argv[i + 1], 'x', std::strlen(argv[i + 1]));

    if (gui && (o.records.kind != fleethost::RecordCommand::None || o.media.kind != fleethost::MediaCommand::None)) {
        std::fprintf(stderr, "fleethost: --gui excludes --search, --download, --talk and --snapshot\n");
        return 64;
    }
    if (!window.screenshot.empty() && !(gui && haveDuration)) {
        std::fprintf(stderr, "fleethost: --screenshot needs --gui and --duration\n");
        return 64;
    }
    if (gui) {
        if (const std::string why = fleethost::DisplayProblem(); !why.empty()) {
            std::fprintf(stderr, "fleethost: %s\n", why.c_str());
            return 1;
        }
        if (haveDuration) window.closeAfterSeconds = std::max(1.0, o.durationSeconds);
        fleethost::Summary s;
        const int code = fleethost::RunWindow(o, window, argc, argv, stdout, &s);
        std::fflush(stdout);
        if (code != 0) {
            std::fprintf(stderr, "fleethost: %s\n", s.error.c_str());
            return code;
        }
        fleethost::PrintSummary(s, o, stdout);
        return s.errors == 0 ? 0 : 1;
    }
    fleethost::Summary s;
    const int code = fleethost::Run(o, stdout, &s);
    std::fflush(stdout);
    if (code != 0) {
        std::fprintf(stderr, "fleethost: %s\n", s.error.c_str());
        return code;
    }
    if (o.records.kind != fleethost::RecordCommand::None || o.media.kind != fleethost::MediaCommand::None) return 0;
    fleethost::PrintSummary(s, o, stdout);
    return s.errors == 0 ? 0 : 1;
}
