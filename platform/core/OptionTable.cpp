/*
 * Checks a command line against a caller's table of rows and builds the help text from the same
 * rows. ParseArguments walks argv in order, finds the row an argument belongs to and passes the
 * row's index and value to the apply callback, stopping at the first refusal or at a request for
 * help or version. FormatOptionHelp grows one string from the usage line to the tail, with the
 * wrapping left to AppendWrapped. The value helpers follow the callback's convention: an empty
 * string means the value was taken, other text is the reason it was refused.
 */
#include "platform/core/OptionTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

constexpr size_t kWidth = 100;  // columns of the whole text
constexpr size_t kIndent = 2;
constexpr size_t kNameColumns = 24;  // a longer name and value puts its text on the next line

// The two rows every program has, after its own.
std::vector<OptionHelp> WithBuiltIns(const OptionHelp* rows, size_t count, const std::string& versionText) {
    std::vector<OptionHelp> all(rows, rows + count);
    all.push_back({"--help", nullptr, "print this help on stdout and end (also -h)", nullptr});
    // The row keeps only the pointer, so versionText must outlive the returned rows.
    all.push_back({"--version", nullptr, versionText.c_str(), nullptr});
    return all;
}

std::string VersionText(const ProgramText& program) {
    return "print \"" + program.name + " <version>\" on stdout and end";
}

bool IsArgument(const OptionHelp& row) { return row.name[0] != '-'; }

// Appends `text` wrapped at word boundaries into lines that start at `column`
// (the caller has filled the first line up to it).
void AppendWrapped(std::string& out, std::string_view text, size_t column) {
    // The first test also keeps the unsigned subtraction from wrapping round: column 28 leaves 72
    // columns, column 85 falls back to 20.
    const size_t room = kWidth > column + 20 ? kWidth - column : 20;
    bool lineStart = true;
    size_t used = 0;
    while (!text.empty()) {
        if (text.front() == '\n') {
            out += '\n';
            out.append(column, ' ');
            used = 0;
            lineStart = true;
            text.remove_prefix(1);
            continue;
        }
        // The last word has no separator after it, so the search gives npos and min cuts it to
        // what is left.
        const size_t end = std::min(text.find_first_of(" \n"), text.size());
        const std::string_view word = text.substr(0, end);
        // The 1 is the space before the word. A word longer than the room is not split: at the
        // start of a line this test is skipped, so it runs past the width instead of leaving an
        // empty line first.
        if (!lineStart && used + 1 + word.size() > room) {
            out += '\n';
            out.append(column, ' ');
            used = 0;
            lineStart = true;
        }
        if (!lineStart) {
            out += ' ';
            ++used;
        }
        out.append(word);
        used += word.size();
        lineStart = false;
        text.remove_prefix(end);
        // The separator is dropped here because it is written again before the next word. With two
        // spaces in a row the second yields an empty word, and this removal is what moves the loop
        // on. A '\n' stays for the branch at the top.
        if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    out += '\n';
}

// The left part of a row: "--port" with value "N" gives "  --port N", 10 characters with the
// indent.
std::string Head(const OptionHelp& row) {
    std::string head(kIndent, ' ');
    head += row.name;
    if (row.value) head += std::string(" ") + row.value;
    return head;
}

void AppendRow(std::string& out, const OptionHelp& row, size_t column) {
    const std::string head = Head(row);
    out += head;
    // At least two spaces must separate the head from its text: at column 28 a head of 26 still
    // fits, one of 27 does not.
    if (head.size() + 2 > column) {  // a long name: its text on the next line
        out += '\n';
        out.append(column, ' ');
    } else {
        out.append(column - head.size(), ' ');
    }
    std::string text = row.text ? row.text : "";
    if (row.byDefault && *row.byDefault) text += std::string(" (default: ") + row.byDefault + ")";
    AppendWrapped(out, text, column);
}

// Each line of the tail wrapped; a line that opens with a label ("exit codes: ")
// goes on under the text after it.
void AppendTail(std::string& out, std::string_view tail) {
    while (!tail.empty()) {
        const size_t end = std::min(tail.find('\n'), tail.size());
        const std::string_view line = tail.substr(0, end);
        const size_t label = line.find(": ");
        // "exit codes: 0" has its label at 10, so the text starts and wraps at column 12. Without
        // a label, or with one that ends past kNameColumns, the line wraps from column 0.
        const size_t column = label != std::string_view::npos && label + 2 <= kNameColumns ? label + 2 : 0;
        out.append(line.substr(0, column));
        AppendWrapped(out, line.substr(column), column);
        // The last line may lack a '\n', and remove_prefix must not go past the end.
        tail.remove_prefix(std::min(end + 1, tail.size()));
    }
}

}  // namespace

bool ParseWholeNumber(const std::string& text, long lo, long hi, long* out) {
    // The index of the first digit. An empty text and a lone "-" both have a size equal to it and
    // are refused below.
    const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos) return false;
    // strtol reports overflow only through errno and does not clear it on success, so an older
    // error would refuse a good number. A number too long for long is clamped, and errno refuses
    // it even when hi is the largest long.
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (errno || v < lo || v > hi) return false;
    *out = v;
    return true;
}

std::string OptionNumber(const char* name, const std::string& text, long lo, long hi, long* out) {
    if (ParseWholeNumber(text, lo, hi, out)) return "";
    return std::string(name) + " must be a whole number " + std::to_string(lo) + ".." + std::to_string(hi);
}

std::string OptionNumber(const char* name, const std::string& text, long lo, long hi, int* out) {
    long n = 0;
    std::string why = OptionNumber(name, text, lo, hi, &n);
    // The cast does not check, so lo..hi must lie within int. On refusal *out keeps its old value.
    if (why.empty()) *out = int(n);
    return why;
}

std::string OptionText(const char* name, const std::string& text, std::string* out) {
    if (text.empty()) return std::string(name) + " must not be empty";
    *out = text;
    return "";
}

std::string FormatOptionHelp(const ProgramText& program, const OptionHelp* rows, size_t count) {
    // Declared before the rows because the --version row points into it.
    const std::string versionText = VersionText(program);
    const std::vector<OptionHelp> all = WithBuiltIns(rows, count, versionText);
    std::string out = "usage: " + program.name;
    for (const OptionHelp& r : all)
        if (IsArgument(r)) out += std::string(" ") + r.name;
    out += " [options]\n";
    if (!program.about.empty()) AppendWrapped(out, program.about, 0);
    // The column of texts: after the longest name and value, within bounds.
    size_t column = 0;
    // The indent is taken off so that the cap below applies to name and value alone.
    for (const OptionHelp& r : all) column = std::max(column, Head(r).size() - kIndent);
    // A longest "--name VALUE" of 12 puts the texts at column 16. The built-in "--version" makes
    // 13 the least, and the cap makes 28 the most.
    column = std::min(column, kNameColumns) + kIndent + 2;
    if (std::any_of(all.begin(), all.end(), IsArgument)) {
        out += "\narguments:\n";
        for (const OptionHelp& r : all)
            if (IsArgument(r)) AppendRow(out, r, column);
    }
    out += "\noptions:\n";
    for (const OptionHelp& r : all)
        if (!IsArgument(r)) AppendRow(out, r, column);
    if (!program.tail.empty()) {
        out += '\n';
        AppendTail(out, program.tail);
    }
    return out;
}

int ParseArguments(int argc, char** argv, const ProgramText& program, const OptionHelp* rows, size_t count,
                   const OptionApply& apply, std::FILE* out, std::FILE* err) {
    const char* name = program.name.c_str();
    // Returns the exit code as well, so a caller can report and leave in one statement.
    auto fail = [&](const std::string& why) {
        std::fprintf(err, "%s: %s (see %s --help)\n", name, why.c_str(), name);
        return kExitUsage;
    };
    std::vector<size_t> arguments;  // the rows of the positional arguments, in order
    for (size_t r = 0; r < count; ++r)
        if (IsArgument(rows[r])) arguments.push_back(r);
    size_t nextArgument = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Tested before the table, so these names win over a row of the same name. Rows applied
        // earlier in the line stay applied.
        if (a == "--help" || a == "-h") {
            std::fputs(FormatOptionHelp(program, rows, count).c_str(), out);
            return 0;
        }
        if (a == "--version") {
            std::fprintf(out, "%s %s\n", name, program.version.c_str());
            return 0;
        }
        // count stands for "no row found yet".
        size_t row = count;
        std::string value;
        // A lone "-" counts as a positional argument. A negative number in a positional place is
        // looked up as an option.
        if (a.size() > 1 && a[0] == '-') {
            for (size_t r = 0; r < count; ++r)
                if (!IsArgument(rows[r]) && a == rows[r].name) row = r;
            if (row == count) return fail("unknown option " + a);
            if (rows[row].value) {
                // A value that starts with "--" is the next option: the value is missing.
                if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) return fail(a + " needs a value");
                // Taking the value moves i past it, so the loop does not read it again. Only "--"
                // is ruled out above: "-5" is a good value, and so is "-h" right after an option
                // that needs one.
                value = argv[++i];
            }
        } else {
            if (nextArgument == arguments.size()) return fail("unexpected argument " + a);
            row = arguments[nextArgument++];
            value = a;
        }
        // Applied at once, in command line order, so a repeated option reaches the callback again
        // and a later refusal does not undo earlier values.
        if (const std::string why = apply(row, value); !why.empty()) return fail(why);
    }
    // Positional arguments fill their rows in order, so the first unfilled row is the one to name.
    if (nextArgument < arguments.size()) return fail(std::string("missing ") + rows[arguments[nextArgument]].name);
    return -1;
}

}  // namespace platform
