// A program's command line as one table: the parse reads the arguments through
// it and --help prints it, so an option is written in one place. A row is an
// option ("--port", with the name of the value it takes, or none for a switch)
// or, when its name has no leading '-', a positional argument ("PORT"):
// required, in the table's order, before, between or after the options. Each
// row has its help text, the default --help shows after it, and what its value
// sets (or why the value is refused).
//
// Every program also takes --help (also -h) and --version: when the parse
// reaches one, it prints the help or "PROGRAM VERSION" on stdout and ends with
// 0. Anything else wrong with the line ends it with kExitUsage (64), told on
// stderr as "PROGRAM: REASON (see PROGRAM --help)": an unknown option, a
// missing value (none, or the next "--" option in its place), a missing or an
// unexpected argument, a value its row refuses. The parse goes in order: what
// it meets first decides.
//
//   usage: PROGRAM PORT [options]
//   The paragraph about the program, wrapped.
//
//   arguments:
//     PORT                what the argument is
//
//   options:
//     --name VALUE        what the option does, wrapped to the width beside
//                         the column of names (default: the default)
//     --help              print this help on stdout and end (also -h)
//     --version           print "PROGRAM <version>" on stdout and end
//
//   exit codes: each line of the tail wrapped, under the text after its
//               label when it opens with one
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Export.h"

namespace platform {

constexpr int kExitUsage = 64;

// What --help says around the table, and what --version prints.
struct ProgramText {
    std::string name;     // "fleetdevice"
    std::string version;  // the project's version
    std::string about;    // a paragraph under the usage line; may be empty
    std::string tail;     // lines after the table (environment, exit codes); may be empty
};

// A row as the help and the parse read it.
struct OptionHelp {
    const char* name;       // "--port", or "PORT" for a positional argument
    const char* value;      // the value's name ("N"); null for a switch or an argument
    const char* text;       // what it does; may hold '\n' to start a new line
    const char* byDefault;  // the default as --help shows it; null or empty: none is shown
};

// The whole --help text of `count` rows.
PLATFORM_CORE_API std::string FormatOptionHelp(const ProgramText& program, const OptionHelp* rows, size_t count);

// Takes the value of row `row` (empty for a switch): why it is refused, or empty.
using OptionApply = std::function<std::string(size_t row, const std::string& value)>;

// Reads argv[1..argc-1] through the rows: -1 to go on, else the exit code (0
// after --help or --version, printed to `out`; kExitUsage, the reason printed
// to `err`).
PLATFORM_CORE_API int ParseArguments(int argc, char** argv, const ProgramText& program, const OptionHelp* rows,
                                     size_t count, const OptionApply& apply, std::FILE* out = stdout,
                                     std::FILE* err = stderr);

// A whole decimal number lo..hi, the whole text: digits with an optional
// leading '-' (no sign '+', no spaces); false otherwise, *out untouched.
PLATFORM_CORE_API bool ParseWholeNumber(const std::string& text, long lo, long hi, long* out);
// The same for a row's value: empty when taken, else "NAME must be a whole number LO..HI".
PLATFORM_CORE_API std::string OptionNumber(const char* name, const std::string& text, long lo, long hi, long* out);
PLATFORM_CORE_API std::string OptionNumber(const char* name, const std::string& text, long lo, long hi, int* out);
// Any text but an empty one: empty when taken, else "NAME must not be empty".
PLATFORM_CORE_API std::string OptionText(const char* name, const std::string& text, std::string* out);

template <class Settings>
struct OptionRule {
    const char* name;       // "--port", or "PORT" for a positional argument
    const char* value;      // the value's name; null for a switch or an argument
    std::string help;       // what it does
    std::string byDefault;  // the default as --help shows it; empty: none is shown
    // Takes the value (empty for a switch): why it is refused, or empty.
    std::string (*apply)(Settings& s, const std::string& value);
};

template <class Settings>
std::vector<OptionHelp> OptionRows(const std::vector<OptionRule<Settings>>& table) {
    std::vector<OptionHelp> rows;
    for (const OptionRule<Settings>& r : table) rows.push_back({r.name, r.value, r.help.c_str(), r.byDefault.c_str()});
    return rows;
}

template <class Settings>
std::string HelpOf(const ProgramText& program, const std::vector<OptionRule<Settings>>& table) {
    const std::vector<OptionHelp> rows = OptionRows(table);
    return FormatOptionHelp(program, rows.data(), rows.size());
}

// Reads argv through the table into `s`: -1 to go on, else the exit code.
template <class Settings>
int ParseOptions(int argc, char** argv, const std::vector<OptionRule<Settings>>& table, Settings& s,
                 const ProgramText& program, std::FILE* out = stdout, std::FILE* err = stderr) {
    const std::vector<OptionHelp> rows = OptionRows(table);
    return ParseArguments(
        argc, argv, program, rows.data(), rows.size(),
        [&](size_t row, const std::string& value) { return table[row].apply(s, value); }, out, err);
}

}  // namespace platform
