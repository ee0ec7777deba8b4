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
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <malloc.h>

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
                 "  --server A[:P]    log in to the directory server A (an IPv4 address or a host name), port P\n"
                 "                    (default 6605)\n"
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

// What the command line asked for: the host's options, the window's, and
// what the checks after the options need to know.
struct CommandLine {
    fleethost::Options o;
    fleethost::WindowOptions window;
    bool haveServer = false, simulate = false, havePassword = false, gui = false, haveDuration = false;
};

// An option of the command line: its name, whether a value follows it, and
// what it does with the value. A handler returns why the value is refused
// (empty: accepted).
struct OptionRule {
    const char* name;
    bool takesValue;
    std::string (*apply)(CommandLine& c, const std::string& value);
};

std::string SetServer(CommandLine& c, const std::string& value) {
    // "::1" would read as host ':' and port 1: IPv6 literals are refused as such.
    if ((!value.empty() && value.front() == '[') || std::count(value.begin(), value.end(), ':') > 1)
        return "--server " + value + ": IPv6 addresses are not supported (the system speaks IPv4)";
    std::string v = value;
    const size_t colon = v.rfind(':');
    if (colon != std::string::npos) {
        long n = 0;
        if (!ParseInt(v.c_str() + colon + 1, 1, 65535, &n)) return "bad port in --server " + value;
        c.o.port = int(n);
        v.resize(colon);
    }
    if (v.empty()) return "--server needs an address";
    c.o.server = v;
    c.haveServer = true;
    return "";
}

// VEHICLE:CHANNEL with a channel 0..15.
bool SplitChannel(const std::string& v, std::string* vehicle, int* channel) {
    const size_t colon = v.rfind(':');
    long n = 0;
    if (colon == std::string::npos || colon == 0 || !ParseInt(v.substr(colon + 1).c_str(), 0, 15, &n)) return false;
    *vehicle = v.substr(0, colon);
    *channel = int(n);
    return true;
}

std::string SetRecordCommand(CommandLine& c, const std::string& value, bool search) {
    if (!fleethost::SplitVehicleArg(value, &c.o.records.vehicle, search ? &c.o.records.date : &c.o.records.file))
        return std::string(search ? "--search needs VEHICLE:DATE" : "--download needs VEHICLE:FILE");
    int y, m, d;
    if (search && !fleethost::ParseDate(c.o.records.date, &y, &m, &d)) return "the date must be YYYY-MM-DD";
    c.o.records.kind = search ? fleethost::RecordCommand::Search : fleethost::RecordCommand::Download;
    return "";
}

const OptionRule kOptions[] = {
    {"--simulate", false, [](CommandLine& c, const std::string&) { c.simulate = true; return std::string(); }},
    {"--gui", false, [](CommandLine& c, const std::string&) { c.gui = true; return std::string(); }},
    {"--screenshot", true, [](CommandLine& c, const std::string& v) { c.window.screenshot = v; return std::string(); }},
    {"--hostile", false, [](CommandLine& c, const std::string&) { c.o.hostile = true; return std::string(); }},
    {"--quiet", false, [](CommandLine& c, const std::string&) { c.o.quiet = true; return std::string(); }},
    {"--server", true, &SetServer},
    {"--port", true,
     [](CommandLine& c, const std::string& v) {
         long n = 0;
         if (!ParseInt(v.c_str(), 1, 65535, &n)) return std::string("--port must be 1..65535");
         c.o.port = int(n);
         return std::string();
     }},
    {"--company", true, [](CommandLine& c, const std::string& v) { c.o.company = v; return std::string(); }},
    {"--user", true, [](CommandLine& c, const std::string& v) { c.o.user = v; return std::string(); }},
    {"--password", true,
     [](CommandLine& c, const std::string& v) {
         c.o.password = v;
         c.havePassword = true;
         return std::string();
     }},
    {"--duration", true,
     [](CommandLine& c, const std::string& v) {
         long n = 0;
         if (!ParseInt(v.c_str(), 0, 86400 * 365, &n))
             return std::string("--duration must be a whole number of seconds");
         c.o.durationSeconds = double(n);
         c.haveDuration = true;
         return std::string();
     }},
    {"--vehicles", true,
     [](CommandLine& c, const std::string& v) {
         long n = 0;
         if (!ParseInt(v.c_str(), 1, 100000, &n)) return std::string("--vehicles must be 1..100000");
         c.o.vehicles = int(n);
         return std::string();
     }},
    {"--live", true,
     [](CommandLine& c, const std::string& v) {
         if (!SplitChannel(v, &c.o.liveVehicle, &c.o.liveChannel))
             return std::string("--live needs VEHICLE:CHANNEL with a channel 0..15");
         c.window.live.emplace_back(c.o.liveVehicle, c.o.liveChannel);
         return std::string();
     }},
    {"--data-dir", true, [](CommandLine& c, const std::string& v) { c.o.dataDir = v; return std::string(); }},
    {"--search", true, [](CommandLine& c, const std::string& v) { return SetRecordCommand(c, v, true); }},
    {"--download", true, [](CommandLine& c, const std::string& v) { return SetRecordCommand(c, v, false); }},
    {"--talk", true,
     [](CommandLine& c, const std::string& v) {
         c.o.media.kind = fleethost::MediaCommand::Talk;
         c.o.media.vehicle = v;
         return v.empty() ? std::string("--talk needs VEHICLE") : std::string();
     }},
    {"--snapshot", true,
     [](CommandLine& c, const std::string& v) {
         if (!SplitChannel(v, &c.o.media.vehicle, &c.o.media.channel))
             return std::string("--snapshot needs VEHICLE:CHANNEL with a channel 0..15");
         c.o.media.kind = fleethost::MediaCommand::Snapshot;
         return std::string();
     }},
    {"--from", true, [](CommandLine& c, const std::string& v) { c.o.media.from = v; return std::string(); }},
    {"--playback", true,
     [](CommandLine& c, const std::string& v) {
         if (!fleethost::ParsePlaybackArg(v, &c.o.records))
             return std::string("--playback needs VEHICLE:CHANNEL:DATE with a channel 0..15 and a date YYYY-MM-DD");
         return std::string();
     }},
    {"--save", true, [](CommandLine& c, const std::string& v) { c.o.records.save = v; return std::string(); }},
    {"--to", true,
     [](CommandLine& c, const std::string& v) {
         c.o.records.to = v;
         c.o.media.to = v;
         return std::string();
     }},
    {"--date", true,
     [](CommandLine& c, const std::string& v) {
         c.o.records.date = v;
         int y, m, d;
         return fleethost::ParseDate(v, &y, &m, &d) ? std::string() : std::string("the date must be YYYY-MM-DD");
     }},
};

// Reads the options through the table. -1: go on; else the exit code (0 after --help).
int ParseOptions(int argc, char** argv, CommandLine& c) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        }
        const OptionRule* rule = nullptr;
        for (const OptionRule& r : kOptions)
            if (a == r.name) rule = &r;
        if (!rule) {
            std::fprintf(stderr, "fleethost: unknown option %s\n", a.c_str());
            Usage(stderr);
            return 64;
        }
        std::string value;
        if (rule->takesValue) {
            // A value that starts with "--" is the next option: the value is missing.
            if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) {
                std::fprintf(stderr, "fleethost: %s needs a value\n", rule->name);
                return 64;
            }
            value = argv[++i];
        }
        if (const std::string why = rule->apply(c, value); !why.empty()) {
            std::fprintf(stderr, "fleethost: %s\n", why.c_str());
            return 64;
        }
    }
    return -1;
}

// The options that go together, or exclude each other; empty when the
// command line holds.
std::string CheckCombinations(const CommandLine& c) {
    const fleethost::Options& o = c.o;
    const bool records = o.records.kind != fleethost::RecordCommand::None;
    const bool media = o.media.kind != fleethost::MediaCommand::None;
    if (o.records.kind == fleethost::RecordCommand::Download && o.records.to.empty())
        return "--download needs --to PATH";
    if (media && records) return "one of --search, --download, --playback, --talk and --snapshot at a time";
    if (media && o.media.to.empty()) return "--talk and --snapshot need --to FILE";
    if (o.media.kind == fleethost::MediaCommand::Talk && o.media.from.empty()) return "--talk needs --from IN.wav";
    if (!o.records.save.empty() && o.records.kind != fleethost::RecordCommand::Playback)
        return "--save goes with --playback";
    if (c.haveServer && c.simulate) return "--server and --simulate exclude each other";
    return "";
}

// Where the password comes from when not given: the environment, or with the
// built-in simulator a random one that both sides are given.
void TakePassword(CommandLine& c) {
    if (c.havePassword) return;
    if (const char* env = std::getenv("FLEETHOST_PASSWORD")) c.o.password = env;
    else if (c.o.simulate) c.o.password = RandomPassword();
}

// The password is no longer needed in argv, where it would show in process lists.
void HidePassword(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc)
            std::memset(argv[i + 1], 'x', std::strlen(argv[i + 1]));
}

std::string CheckWindowOptions(const CommandLine& c) {
    const bool command =
        c.o.records.kind != fleethost::RecordCommand::None || c.o.media.kind != fleethost::MediaCommand::None;
    if (c.gui && command) return "--gui excludes --search, --download, --talk and --snapshot";
    if (!c.window.screenshot.empty() && !(c.gui && c.haveDuration)) return "--screenshot needs --gui and --duration";
    return "";
}

// The run's end: a failure's message, or the summary.
int Finish(int code, const fleethost::Summary& s, const fleethost::Options& o, bool summary) {
    std::fflush(stdout);
    if (code != 0) {
        std::fprintf(stderr, "fleethost: %s\n", s.error.c_str());
        return code;
    }
    if (!summary) return 0;
    fleethost::PrintSummary(s, o, stdout);
    return s.errors == 0 ? 0 : 1;
}

int RunWithWindow(CommandLine& c, int argc, char** argv) {
    if (const std::string why = fleethost::DisplayProblem(); !why.empty()) {
        std::fprintf(stderr, "fleethost: %s\n", why.c_str());
        return 1;
    }
    if (c.haveDuration) c.window.closeAfterSeconds = std::max(1.0, c.o.durationSeconds);
    fleethost::Summary s;
    const int code = fleethost::RunWindow(c.o, c.window, argc, argv, stdout, &s);
    return Finish(code, s, c.o, true);
}

int RunInTerminal(const CommandLine& c) {
    fleethost::Summary s;
    const int code = fleethost::Run(c.o, stdout, &s);
    const bool command =
        c.o.records.kind != fleethost::RecordCommand::None || c.o.media.kind != fleethost::MediaCommand::None;
    return Finish(code, s, c.o, !command);
}

int Refuse(const std::string& why) {
    std::fprintf(stderr, "fleethost: %s\n", why.c_str());
    return 64;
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
    CommandLine c;
    if (const int code = ParseOptions(argc, argv, c); code >= 0) return code;
    if (const std::string why = CheckCombinations(c); !why.empty()) return Refuse(why);
    c.o.simulate = !c.haveServer;
    TakePassword(c);
    if (c.o.hostile && !c.o.simulate) return Refuse("--hostile needs the built-in simulator");
    HidePassword(argc, argv);
    if (const std::string why = CheckWindowOptions(c); !why.empty()) return Refuse(why);
    return c.gui ? RunWithWindow(c, argc, argv) : RunInTerminal(c);
}
