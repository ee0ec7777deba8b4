// See cli_options.h.
#include "cli_options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#ifndef FLEET_VERSION
#error "FLEET_VERSION comes from the fleet_version target"
#endif

namespace fleetcli {
namespace {

// Also decides where help text breaks: a line may hold exactly 100 characters.
constexpr size_t kWidth = 100;

// The rows every program has, after its own.
std::vector<Option> AllOptions(const Program &p) {
    // These two rows have no setter. Parse answers both names in its first pass, so the rows are
    // there for HelpText to list.
    std::vector<Option> all = p.options;
    all.push_back({"--help", "", "print this help on stdout and end", "", nullptr});
    all.push_back({"--version", "", "print \"" + p.name + " <version>\" on stdout and end", "", nullptr});
    return all;
}

// Appends `text` wrapped at kWidth, every line but the first indented by
// `indent` (the first continues where the caller left it, at `column`).
void AppendWrapped(std::string &out, const std::string &text, size_t indent, size_t column) {
    // A column equal to indent marks an empty line, so no space goes before its first word. With
    // indent 26 and column 90, a word of 9 letters ends at 100 and stays, while one of 10 moves to
    // the next line. A word too long for a whole line is put there unbroken.
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(pos, end - pos);
        if (column > indent && column + 1 + word.size() > kWidth) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > indent) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        pos = end + 1;
    }
    out += '\n';
}

void AppendRow(std::string &out, const std::string &left, const std::string &help, size_t indent) {
    std::string line = "  " + left;
    // Two blanks must remain between the name and its help. At indent 26 a name of up to 22
    // characters shares the line with its help; a longer one gets a line of its own.
    if (line.size() + 2 > indent) {
        out += line + "\n" + std::string(indent, ' ');
    } else {
        out += line + std::string(indent - line.size(), ' ');
    }
    AppendWrapped(out, help, indent, indent);
}

std::string Left(const Option &o) { return o.value.empty() ? o.name : o.name + " " + o.value; }

}  // namespace

std::string HelpText(const Program &p) {
    const std::vector<Option> options = AllOptions(p);
    size_t indent = 0;
    for (const Argument &a : p.arguments) indent = std::max(indent, a.name.size());
    for (const Option &o : options) indent = std::max(indent, Left(o).size());
    // The 4 covers two leading blanks and the two-blank gap. If the longest name is "--version"
    // (9), help starts at column 13; the cap of 26 keeps one long name from squeezing every help
    // text.
    indent = std::min<size_t>(indent + 4, 26);

    std::string out = "usage: " + p.name;
    for (const Argument &a : p.arguments) out += " " + a.name;
    out += " [options]\n";
    if (!p.about.empty()) AppendWrapped(out, p.about, 0, 0);
    if (!p.arguments.empty()) {
        out += "\narguments:\n";
        for (const Argument &a : p.arguments) AppendRow(out, a.name, a.help, indent);
    }
    out += "\noptions:\n";
    for (const Option &o : options)
        AppendRow(out, Left(o), o.byDefault.empty() ? o.help : o.help + " (default: " + o.byDefault + ")", indent);
    if (!p.trailer.empty()) {
        out += "\n";
        AppendWrapped(out, p.trailer, 0, 0);
    }
    return out;
}

// Works in two passes, then checks that no argument is missing. Setters run as their words are
// read, so after an error the values set by earlier words stay changed; the caller should end on
// any result but -1.
int Parse(const Program &p, int argc, char **argv) {
    const std::vector<Option> options = AllOptions(p);
    auto fail = [&](const std::string &why) {
        std::fprintf(stderr, "%s: %s (see %s --help)\n", p.name.c_str(), why.c_str(), p.name.c_str());
        return kExitUsage;
    };
    // --help and --version answer whatever else the line holds.
    for (int i = 1; i < argc; ++i) {
        // This pass does not know which words are option values, so "--id --help" prints the help
        // as well.
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(HelpText(p).c_str(), stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("%s %s\n", p.name.c_str(), FLEET_VERSION);
            return 0;
        }
    }
    size_t next = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A lone "-" counts as an argument, but "-5" is looked up as an option.
        if (a.size() > 1 && a[0] == '-') {
            const Option *o = nullptr;
            for (const Option &c : options)
                if (c.name == a) o = &c;
            if (!o || !o->apply) return fail("unknown option " + a);
            std::string value;
            if (!o->value.empty()) {
                // The next word is taken as the value even if it begins with a dash, so a negative
                // number reaches the setter.
                if (i + 1 >= argc) return fail(a + " needs " + o->value);
                value = argv[++i];
            }
            const std::string why = o->apply(value);
            if (!why.empty()) return fail(a + " " + value + ": " + why);
            continue;
        }
        if (next >= p.arguments.size()) return fail("unexpected argument " + a);
        const Argument &arg = p.arguments[next++];
        const std::string why = arg.apply(a);
        if (!why.empty()) return fail(arg.name + " " + a + ": " + why);
    }
    // Arguments fill in table order, so next points at the first one not given.
    if (next < p.arguments.size()) return fail("missing " + p.arguments[next].name);
    return -1;
}

// The pointer is kept in the returned setter and must stay valid until Parse is done. The bounds
// must lie within int, because the result is narrowed to it.
Setter Whole(int *out, long lo, long hi) {
    return [out, lo, hi](const std::string &v) {
        char *end = nullptr;
        errno = 0;
        const long n = v.empty() ? 0 : std::strtol(v.c_str(), &end, 10);
        // The empty test comes first because end is still null then and must not be read. "12x" is
        // refused since end stops at the x, and a number too big for long is caught through errno.
        if (v.empty() || errno != 0 || *end != 0 || n < lo || n > hi)
            return "must be a whole number " + std::to_string(lo) + ".." + std::to_string(hi);
        *out = int(n);
        return std::string();
    };
}

Setter Text(std::string *out) {
    return [out](const std::string &v) {
        if (v.empty()) return std::string("must not be empty");
        *out = v;
        return std::string();
    };
}

Setter Switch(bool *out) {
    return [out](const std::string &) {
        *out = true;
        return std::string();
    };
}

}  // namespace fleetcli
