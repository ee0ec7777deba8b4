/*
 * Turns argv into a CommandLine in two steps that must run in order. ParseCommandLine applies the
 * option table: a row's function stores the value and returns an empty string to accept it, or the
 * reason it is refused. CheckCommandLine then weighs the options against each other, settles
 * whether the built-in simulator runs and fills in the password, which needs the finished parse
 * because options may come in any order. All results live in the caller's CommandLine; its have...
 * flags record that an option was given, which a value equal to the default could not show.
 */
#include "host/CommandLine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/PlaybackCommand.h"

#ifndef FLEET_VERSION
#error "FLEET_VERSION comes from the fleet_version target"
#endif

namespace fleethost {

namespace {

using platform::ParseWholeNumber;

// A password for this run only, shared by the host and its built-in simulator,
// so that no password is built into the program.
std::string RandomPassword() {
    unsigned char bytes[12] = {};
    if (std::FILE* f = std::fopen("/dev/urandom", "rb")) {
        if (std::fread(bytes, 1, sizeof(bytes), f) != sizeof(bytes)) std::memset(bytes, 0, sizeof(bytes));
        std::fclose(f);
    }
    // Each byte becomes two lower-case hex digits, high half first, so 12 bytes make 24
    // characters: 0x3f gives "3f". The result is plain ASCII and holds no zero byte, so it passes
    // unchanged through the c_str() call of the login.
    static const char kHex[] = "0123456789abcdef";
    std::string p;
    for (unsigned char b : bytes) {
        p += kHex[b >> 4];
        p += kHex[b & 15];
    }
    return p;
}

// Splits A[:P] at its colon: "fleet.example:7000" sets the port to 7000 and the server to
// "fleet.example". Without a colon the port is left as it was. --port writes the same field, so of
// the two the one applied later decides.
std::string SetServer(CommandLine& c, const std::string& value) {
    // "::1" would read as host ':' and port 1: IPv6 literals are refused as such.
    if ((!value.empty() && value.front() == '[') || std::count(value.begin(), value.end(), ':') > 1)
        return "--server " + value + ": IPv6 addresses are not supported (the system speaks IPv4)";
    std::string v = value;
    const size_t colon = v.rfind(':');
    if (colon != std::string::npos) {
        long n = 0;
        if (!ParseWholeNumber(v.substr(colon + 1), 1, 65535, &n)) return "bad port in --server " + value;
        c.o.port = int(n);
        // Cuts the colon and the port off, leaving the address. A value such as ":7000" leaves
        // nothing here and is refused below, before haveServer is set.
        v.resize(colon);
    }
    if (v.empty()) return "--server needs an address";
    c.o.server = v;
    c.haveServer = true;
    return "";
}

// VEHICLE:CHANNEL with a channel 0..15.
bool SplitChannel(const std::string& v, std::string* vehicle, int* channel) {
    // Splits at the last colon, so a vehicle name may itself contain colons: "A:B:3" is vehicle
    // "A:B", channel 3. The outputs are written after all checks have passed; on false they keep
    // their old values.
    const size_t colon = v.rfind(':');
    long n = 0;
    if (colon == std::string::npos || colon == 0 || !ParseWholeNumber(v.substr(colon + 1), 0, 15, &n)) return false;
    *vehicle = v.substr(0, colon);
    *channel = int(n);
    return true;
}

// Serves both --search and --download, which differ in the second half of the value: a date or a
// file name. The kind is set last, so a refused value does not select a command.
std::string SetRecordCommand(CommandLine& c, const std::string& value, bool search) {
    if (!SplitVehicleArg(value, &c.o.records.vehicle, search ? &c.o.records.date : &c.o.records.file))
        return std::string(search ? "--search needs VEHICLE:DATE" : "--download needs VEHICLE:FILE");
    // The parsed year, month and day are thrown away; the call is a check, and the date travels on
    // as text.
    int y, m, d;
    if (search && !ParseDate(c.o.records.date, &y, &m, &d)) return "the date must be YYYY-MM-DD";
    c.o.records.kind = search ? RecordCommand::Search : RecordCommand::Download;
    return "";
}

// The success value of a row's function. It is a std::string rather than "" because a lambda with
// several returns must deduce one type for all of them; the refusals are wrapped in std::string
// for the same reason.
std::string Accept() { return std::string(); }

// The table; --help and --version are rows of every program's (OptionTable.h).
const std::vector<OptionRule>& Rules() {
    // A default-constructed Options supplies the defaults that the help text prints, so changing a
    // default in Options changes the help with it. It is declared before the table because the
    // table's initializer reads it.
    static const Options d;
    static const std::vector<OptionRule> rules = {
        {"--simulate", nullptr,
         "start the built-in simulator on 127.0.0.1 (an ephemeral port) and log in to it; the default when no --server "
         "is given",
         "", [](CommandLine& c, const std::string&) { c.simulate = true; return Accept(); }},
        {"--vehicles", "N", "simulated vehicles, 1..100000", std::to_string(d.vehicles),
         [](CommandLine& c, const std::string& v) {
             // OptionNumber is given the option's name, the limits and the target field. The
             // limits stand again in the help text beside it, so the two have to be changed
             // together.
             return platform::OptionNumber("--vehicles", v, 1, 100000, &c.o.vehicles);
         }},
        {"--hostile", nullptr, "the built-in simulator plays bad packets and faults (needs the built-in simulator)",
         "",
         [](CommandLine& c, const std::string&) { c.o.hostile = true; return Accept(); }},
        {"--server", "A[:P]",
         "log in to the directory server A (an IPv4 address or a host name), port P (default " +
             std::to_string(d.port) + "); excludes --simulate",
         "", &SetServer},
        {"--port", "P", "the directory server's port, 1..65535", std::to_string(d.port),
         [](CommandLine& c, const std::string& v) { return platform::OptionNumber("--port", v, 1, 65535, &c.o.port); }},
        {"--company", "NAME", "the company to log in to", "\"" + d.company + "\"",
         [](CommandLine& c, const std::string& v) { c.o.company = v; return Accept(); }},
        {"--user", "NAME", "the user to log in as", "\"" + d.user + "\"",
         [](CommandLine& c, const std::string& v) { c.o.user = v; return Accept(); }},
        {"--password", "P",
         "the password; when it is not given, FLEETHOST_PASSWORD in the environment is read (other users of the machine "
         "can read a command line); with the built-in simulator and neither, a random password for this run",
         "",
         [](CommandLine& c, const std::string& v) {
             c.o.password = v;
             // Set even for an empty password, so that an explicit --password "" still keeps
             // TakePassword from looking elsewhere.
             c.havePassword = true;
             return Accept();
         }},
        {"--duration", "S",
         "seconds to run after the login (default " + std::to_string(int(d.durationSeconds)) +
             "); with --gui the window stays until it is closed unless this is given",
         "",
         [](CommandLine& c, const std::string& v) {
             long n = 0;
             // The upper limit is 365 days, 86400 * 365 = 31536000 seconds. Zero is accepted and
             // makes the windowless run loop end at once.
             if (!ParseWholeNumber(v, 0, 86400 * 365, &n))
                 return std::string("--duration must be a whole number of seconds");
             c.o.durationSeconds = double(n);
             // durationSeconds has a default, so its value cannot tell whether the user chose it;
             // CheckWindowOptions needs to know that for --screenshot.
             c.haveDuration = true;
             return Accept();
         }},
        {"--quiet", nullptr, "print only the summary", "",
         [](CommandLine& c, const std::string&) { c.o.quiet = true; return Accept(); }},
        {"--data-dir", "FOLDER", "the application-data folder: settings, local databases, per-login folders",
         "$XDG_DATA_HOME/quelvo", [](CommandLine& c, const std::string& v) { c.o.dataDir = v; return Accept(); }},
        {"--live", "V:C",
         "open live video of channel C (0..15) of vehicle V (its vehicle or device number), decode it without a window "
         "and count it in the summary; with --gui open it in a pane (may be repeated)",
         "",
         [](CommandLine& c, const std::string& v) {
             if (!SplitChannel(v, &c.o.liveVehicle, &c.o.liveChannel))
                 return std::string("--live needs VEHICLE:CHANNEL with a channel 0..15");
             // The option may be repeated: window.live collects each pair in order, while
             // liveVehicle and liveChannel keep the last one. "--live A:0 --live B:2" leaves two
             // entries in the list and B, 2 in the single fields.
             c.window.live.emplace_back(c.o.liveVehicle, c.o.liveChannel);
             return Accept();
         }},
        {"--gui", nullptr,
         "show the window: vehicle tree, 1/4/9 live video panes (a double click on a channel opens it), alarm list, "
         "status bar, terminal command windows; it runs until it is closed, or for --duration S",
         "", [](CommandLine& c, const std::string&) { c.gui = true; return Accept(); }},
        {"--screenshot", "FILE.png", "with --gui and --duration: save a picture of the window just before it closes",
         "",
         [](CommandLine& c, const std::string& v) { c.window.screenshot = v; return Accept(); }},
        {"--search", "V:DATE",
         "print the recordings of vehicle V (its vehicle or device number) on DATE (YYYY-MM-DD), then end", "",
         [](CommandLine& c, const std::string& v) { return SetRecordCommand(c, v, true); }},
        {"--download", "V:FILE",
         "download the recording FILE of V (the name --search prints) to --to PATH, then end; an interrupted download "
         "resumes from its PATH.part",
         "", [](CommandLine& c, const std::string& v) { return SetRecordCommand(c, v, false); }},
        {"--date", "DATE", "with --download: the day to look in, YYYY-MM-DD", "the last 31 days",
         [](CommandLine& c, const std::string& v) {
             // Shares records.date with --search, and is held to the same date form.
             c.o.records.date = v;
             int y, m, d;
             return ParseDate(v, &y, &m, &d) ? Accept() : std::string("the date must be YYYY-MM-DD");
         }},
        {"--overwrite", nullptr, "with --download: replace a file at PATH that is there already", "refuse",
         [](CommandLine& c, const std::string&) { c.o.records.overwrite = true; return Accept(); }},
        {"--playback", "V:C:DATE",
         "play back the first recording of channel C (0..15) of V on DATE without a window and print its frames, "
         "duration and GPS points, then end",
         "",
         [](CommandLine& c, const std::string& v) {
             // The whole record command is handed over because the value fills several of its
             // fields. CheckCombinations later recognises playback by its kind.
             if (!ParsePlaybackArg(v, &c.o.records))
                 return std::string("--playback needs VEHICLE:CHANNEL:DATE with a channel 0..15 and a date YYYY-MM-DD");
             return Accept();
         }},
        {"--save", "FILE", "with --playback: save the recording to FILE instead of playing it", "",
         [](CommandLine& c, const std::string& v) { c.o.records.save = v; return Accept(); }},
        {"--talk", "V",
         "talk with vehicle V: --from IN.wav (16-bit 8 kHz mono) is sent, what comes back is saved to --to OUT.wav, "
         "then end",
         "",
         [](CommandLine& c, const std::string& v) {
             c.o.media.kind = MediaCommand::Talk;
             c.o.media.vehicle = v;
             return v.empty() ? std::string("--talk needs VEHICLE") : Accept();
         }},
        {"--snapshot", "V:C", "take a picture of channel C (0..15) of V and write it to --to FILE, then end", "",
         [](CommandLine& c, const std::string& v) {
             // The vehicle and channel go into the media command, apart from the live video
             // fields, so --snapshot does not ask for live video.
             if (!SplitChannel(v, &c.o.media.vehicle, &c.o.media.channel))
                 return std::string("--snapshot needs VEHICLE:CHANNEL with a channel 0..15");
             c.o.media.kind = MediaCommand::Snapshot;
             return Accept();
         }},
        {"--from", "IN.wav", "with --talk: the WAV file to send", "",
         [](CommandLine& c, const std::string& v) { c.o.media.from = v; return Accept(); }},
        {"--to", "PATH",
         "with --download: the file or existing folder to download to; with --talk: the WAV file of what came back; "
         "with --snapshot: the picture file",
         "",
         [](CommandLine& c, const std::string& v) {
             // Stored for both command families, because --to may come before the option that says
             // which one is meant. CheckCombinations refuses a record and a media command
             // together, so one of the two copies is used.
             c.o.records.to = v;
             c.o.media.to = v;
             return Accept();
         }},
    };
    return rules;
}

const platform::ProgramText& Program() {
    // The exit codes in this text are a promise to scripts: HostRun passes 1, 2 and 3 to Fail with
    // these meanings, and a change there has to be repeated here.
    static const platform::ProgramText program = {
        "fleethost", FLEET_VERSION, "",
        "exit codes: 0 success, 1 another failure, 2 login refused, 3 server unreachable or silent, or the link to "
        "it down at the end of the run, 64 bad command line, 130 and 143 stopped by SIGINT and SIGTERM"};
    return program;
}

// Where the password comes from when not given: the environment, or with the
// built-in simulator a random one that both sides are given.
void TakePassword(CommandLine& c) {
    // The order gives the precedence: the option, then the environment, then a random password. A
    // variable that is set but empty still counts as given. With an outside server and neither
    // source, the password keeps its Options default. c.o.simulate must already be settled.
    if (c.havePassword) return;
    if (const char* env = std::getenv("FLEETHOST_PASSWORD")) c.o.password = env;
    else if (c.o.simulate) c.o.password = RandomPassword();
}

// The options that go together, or exclude each other; empty when the
// command line holds.
std::string CheckCombinations(const CommandLine& c) {
    // The first rule broken gives the message. The checks read c.simulate, the option as typed,
    // and not c.o.simulate, which CheckCommandLine derives afterwards.
    const Options& o = c.o;
    const bool records = o.records.kind != RecordCommand::None;
    const bool media = o.media.kind != MediaCommand::None;
    if (o.records.kind == RecordCommand::Download && o.records.to.empty()) return "--download needs --to PATH";
    if (media && records) return "one of --search, --download, --playback, --talk and --snapshot at a time";
    // This and the next check can rely on a single command being meant, since a mix with a record
    // command was refused just above.
    if (media && o.media.to.empty()) return "--talk and --snapshot need --to FILE";
    if (o.media.kind == MediaCommand::Talk && o.media.from.empty()) return "--talk needs --from IN.wav";
    if (!o.records.save.empty() && o.records.kind != RecordCommand::Playback) return "--save goes with --playback";
    if (o.records.overwrite && o.records.kind != RecordCommand::Download) return "--overwrite goes with --download";
    if (c.haveServer && c.simulate) return "--server and --simulate exclude each other";
    return "";
}

// Kept apart from CheckCombinations so that it runs last: a broken rule about commands, server or
// simulator is reported before one about the window.
std::string CheckWindowOptions(const CommandLine& c) {
    const bool command = c.o.records.kind != RecordCommand::None || c.o.media.kind != MediaCommand::None;
    if (c.gui && command) return "--gui excludes --search, --download, --playback, --talk and --snapshot";
    // A picture is taken just before the window closes, so an end must have been chosen; the
    // default duration does not count, hence haveDuration. An empty file name is treated as no
    // screenshot asked for.
    if (!c.window.screenshot.empty() && !(c.gui && c.haveDuration)) return "--screenshot needs --gui and --duration";
    return "";
}

}  // namespace

const std::vector<OptionRule>& OptionTable() { return Rules(); }

std::string HelpText() { return platform::HelpOf(Program(), Rules()); }

int ParseCommandLine(int argc, char** argv, CommandLine& c, std::FILE* out, std::FILE* err) {
    return platform::ParseOptions(argc, argv, Rules(), c, Program(), out, err);
}

std::string CheckCommandLine(CommandLine& c) {
    // Runs before anything is derived, so a refused command line leaves the simulator choice and
    // the password untouched.
    if (std::string why = CheckCombinations(c); !why.empty()) return why;
    // The simulator is the default: it runs unless a server was named, whether or not --simulate
    // was typed. TakePassword and the --hostile check below read this value, so it must be set
    // first.
    c.o.simulate = !c.haveServer;
    TakePassword(c);
    if (c.o.hostile && !c.o.simulate) return "--hostile needs the built-in simulator";
    return CheckWindowOptions(c);
}

}  // namespace fleethost
