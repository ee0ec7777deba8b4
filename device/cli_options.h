// The command lines of the device-side programs (fleetdevice, devicelink_sim)
// from one table per program: the same rows read the arguments and write the
// help, so an option is added in one place.  --help and --version are rows of
// every table.
//
// --help and --version print on stdout and end with 0; a bad command line is
// told on stderr and ends with kExitUsage (64).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace fleetcli {

constexpr int kExitUsage = 64;

// Takes an option's value (empty for a switch); returns why it is refused, or "".
using Setter = std::function<std::string(const std::string &value)>;

struct Argument {
    std::string name;  // "PORT"
    std::string help;
    Setter apply;
};

struct Option {
    std::string name;       // "--id"
    std::string value;      // "IDNO"; empty for a switch
    std::string help;       // what it does
    std::string byDefault;  // the default as the help shows it; empty: none is shown
    Setter apply;
};

struct Program {
    std::string name;                 // "fleetdevice"
    std::string about;                // a paragraph under the usage line
    std::vector<Argument> arguments;  // required, in this order, before or between the options
    std::vector<Option> options;
    std::string trailer;              // the last paragraph (exit codes)
};

// The whole help text: usage line, about, arguments, options with their
// defaults, trailer.
std::string HelpText(const Program &program);

// Reads argv[1..argc-1].  Returns -1 when the program goes on; otherwise the
// exit code: 0 after --help or --version, kExitUsage after an error.
int Parse(const Program &program, int argc, char **argv);

// Setters for the table.
Setter Whole(int *out, long lo, long hi);  // a whole number lo..hi
Setter Text(std::string *out);             // any text but an empty one
Setter Switch(bool *out);                  // sets *out to true

}  // namespace fleetcli
