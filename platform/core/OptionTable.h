// A program's command line as one table of options: each option's name, the
// value it takes, its help text (what it does, with its default) and what it
// sets. The parse reads the table and --help prints it, so an option is
// written in one place. --help (also -h) and --version are entries of the
// table without a handler: they print to stdout and end with 0; an unknown
// option, a missing value (none, or the next option in its place) or a value
// the handler refuses is told on stderr and ends with 64.
//
//   usage: PROGRAM [options]
//     --name VALUE        what the option does, wrapped to the width beside
//                         the column of names
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Export.h"

namespace platform {

struct OptionHelp {
    const char* name;   // "--port"
    const char* value;  // the value's name ("N"), or null for a switch
    const char* text;   // what it does, with its default; may hold '\n' to start a new line
};

// The usage line, then one entry per option, then `tail` (environment, exit
// codes) as it stands.
PLATFORM_CORE_API std::string FormatOptionHelp(const char* program, const OptionHelp* options, size_t count,
                                               const char* tail = "");

// A whole decimal number lo..hi, the whole text; false otherwise.
PLATFORM_CORE_API bool ParseWholeNumber(const std::string& text, long lo, long hi, long* out);
// The same for an option's value: empty when taken, else "NAME must be LO..HI".
PLATFORM_CORE_API std::string OptionNumber(const char* name, const std::string& text, long lo, long hi, long* out);

template <class Settings>
struct OptionRule {
    const char* name;
    const char* value;  // the value's name, null for a switch
    std::string help;
    // Why the value is refused (empty: taken); null for --help and --version.
    std::string (*apply)(Settings& s, const std::string& value);
};

template <class Settings>
std::string HelpOf(const char* program, const std::vector<OptionRule<Settings>>& table, const char* tail) {
    std::vector<OptionHelp> help;
    for (const OptionRule<Settings>& r : table) help.push_back({r.name, r.value, r.help.c_str()});
    return FormatOptionHelp(program, help.data(), help.size(), tail);
}

// Reads argv through the table: -1 to go on, else the exit code.
template <class Settings>
int ParseOptions(int argc, char** argv, const std::vector<OptionRule<Settings>>& table, Settings& s,
                 const char* program, const char* version, const char* helpTail, std::FILE* out = stdout,
                 std::FILE* err = stderr) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const OptionRule<Settings>* rule = nullptr;
        for (const OptionRule<Settings>& r : table)
            if (std::strcmp(a, r.name) == 0 || (std::strcmp(a, "-h") == 0 && std::strcmp(r.name, "--help") == 0))
                rule = &r;
        if (!rule) {
            std::fprintf(err, "%s: unknown option %s (%s --help lists them)\n", program, a, program);
            return 64;
        }
        if (!rule->apply) {
            if (std::strcmp(rule->name, "--version") == 0) std::fprintf(out, "%s %s\n", program, version);
            else std::fputs(HelpOf(program, table, helpTail).c_str(), out);
            return 0;
        }
        std::string value;
        if (rule->value) {
            // A value that starts with "--" is the next option: the value is missing.
            if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) {
                std::fprintf(err, "%s: %s needs a value\n", program, rule->name);
                return 64;
            }
            value = argv[++i];
        }
        if (const std::string why = rule->apply(s, value); !why.empty()) {
            std::fprintf(err, "%s: %s\n", program, why.c_str());
            return 64;
        }
    }
    return -1;
}

}  // namespace platform
