// fleethost's command line: one table of options, each with its name, the
// value it takes, its help text (meaning and default) and what it sets; the
// parse reads the table and --help prints it, so an option is written in one
// place. After the parse, the checks of what goes together.
#pragma once

#include <cstdio>
#include <string>

#include <vector>

#include "host/HostApp.h"
#include "host/gui/WindowRun.h"
#include "platform/core/OptionTable.h"

namespace fleethost {

// What the command line asked for: the host's options, the window's, and
// what the checks after the options need to know.
struct CommandLine {
    Options o;
    WindowOptions window;
    bool haveServer = false, simulate = false, havePassword = false, gui = false, haveDuration = false;
};

using OptionRule = platform::OptionRule<CommandLine>;

// The table, in the order --help lists it (--help and --version, which every
// program takes, follow it).
const std::vector<OptionRule>& OptionTable();
// The text --help prints.
std::string HelpText();

// Reads the options through the table: -1 to go on, else the exit code (0
// after --help or --version, printed to `out`; 64 for a bad option, the reason
// printed to `err`: platform/core/OptionTable.h).
int ParseCommandLine(int argc, char** argv, CommandLine& c, std::FILE* out = stdout, std::FILE* err = stderr);
// After the parse: settles the simulator and the password, and checks what
// goes together; empty when the command line holds, else why not (exit 64).
std::string CheckCommandLine(CommandLine& c);

}  // namespace fleethost
