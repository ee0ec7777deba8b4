// The programs' options tables (platform/core/OptionTable.h): the help made
// from a table, the parse through it (every output: the exit code, stdout,
// stderr and what the rows set), and the strict whole numbers the rows read.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/OptionTable.h"

namespace {

struct Settings {
    std::string where, name;
    int count = 7;
    bool flag = false;
};

// A text of exactly `n` characters in two words.
std::string Words(size_t n) { return std::string(30, 'a') + " " + std::string(n - 31, 'b'); }

const std::vector<platform::OptionRule<Settings>>& Table() {
    static const std::vector<platform::OptionRule<Settings>> table = {
        {"WHERE", nullptr, "where it goes", "",
         [](Settings& s, const std::string& v) { return platform::OptionText("WHERE", v, &s.where); }},
        {"--count", "N", "how many, 1..9", "7",
         [](Settings& s, const std::string& v) { return platform::OptionNumber("--count", v, 1, 9, &s.count); }},
        // Beside the column of 28: 72 characters fill the line to the width of
        // 100, 73 put the last word on the next line.
        {"--name", "TEXT", Words(73), "",
         [](Settings& s, const std::string& v) { return platform::OptionText("--name", v, &s.name); }},
        {"--flag", nullptr, Words(72), "",
         [](Settings& s, const std::string&) {
             s.flag = true;
             return std::string();
         }},
        // Longer than the column of names: its text on the next line.
        {"--a-rather-long-option", "VALUE", "its text\nand a line of its own", "none",
         [](Settings&, const std::string&) { return std::string(); }},
    };
    return table;
}

const platform::ProgramText kProgram = {
    "prog", "9.9", "What it does.",
    "environment: PROG_HOME, where it keeps its files\n"
    "exit codes: 0 it ran, 64 bad command line, and a tail long enough to go on over the width of the whole text "
    "under its label"};

const char kHelp[] =
    "usage: prog WHERE [options]\n"
    "What it does.\n"
    "\n"
    "arguments:\n"
    "  WHERE                     where it goes\n"
    "\n"
    "options:\n"
    "  --count N                 how many, 1..9 (default: 7)\n"
    "  --name TEXT               aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n"
    "                            bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n"
    "  --flag                    aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n"
    "  --a-rather-long-option VALUE\n"
    "                            its text\n"
    "                            and a line of its own (default: none)\n"
    "  --help                    print this help on stdout and end (also -h)\n"
    "  --version                 print \"prog <version>\" on stdout and end\n"
    "\n"
    "environment: PROG_HOME, where it keeps its files\n"
    "exit codes: 0 it ran, 64 bad command line, and a tail long enough to go on over the width of the\n"
    "            whole text under its label\n";

TEST(OptionTable, HelpComesFromTheTable) {
    EXPECT_EQ(platform::HelpOf(kProgram, Table()), kHelp);
    // Without arguments, about and tail: the usage line and the options alone.
    const std::vector<platform::OptionRule<Settings>> one = {Table()[3]};
    EXPECT_EQ(platform::HelpOf({"p", "1", "", ""}, one),
              "usage: p [options]\n"
              "\n"
              "options:\n"
              "  --flag     aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n"
              "  --help     print this help on stdout and end (also -h)\n"
              "  --version  print \"p <version>\" on stdout and end\n");
}

struct Outcome {
    int code;
    std::string out, err;
    Settings settings;
};

std::string ReadBack(std::FILE* f) {
    std::string text;
    std::rewind(f);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    return text;
}

Outcome Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Outcome o;
    o.code = platform::ParseOptions(int(argv.size()), argv.data(), Table(), o.settings, kProgram, out, err);
    o.out = ReadBack(out);
    o.err = ReadBack(err);
    return o;
}

// The parse goes in order through the line: what it meets first decides; a
// refusal names the program and where its help is.
TEST(OptionTable, ParseGoesThroughTheTableInOrder) {
    struct Case {
        std::vector<std::string> args;
        int code;          // -1: the program goes on
        int count;         // --count after the call
        const char* out;   // stdout: "help", or the text
        const char* err;   // stderr
    };
    const std::string hint = " (see prog --help)\n";
    const std::vector<Case> cases = {
        {{"here", "--count", "1"}, -1, 1, "", ""},
        {{"here", "--count", "9"}, -1, 9, "", ""},
        {{"--count", "3", "here"}, -1, 3, "", ""},
        {{"here", "--count", "0"}, 64, 7, "", "prog: --count must be a whole number 1..9"},
        {{"here", "--count", "10"}, 64, 7, "", "prog: --count must be a whole number 1..9"},
        {{"here", "--count", "3x"}, 64, 7, "", "prog: --count must be a whole number 1..9"},
        {{"here", "--count"}, 64, 7, "", "prog: --count needs a value"},
        // The next option is no value.
        {{"here", "--count", "--flag"}, 64, 7, "", "prog: --count needs a value"},
        {{"here", "--name", ""}, 64, 7, "", "prog: --name must not be empty"},
        {{"here", "--other"}, 64, 7, "", "prog: unknown option --other"},
        {{"here", "-x"}, 64, 7, "", "prog: unknown option -x"},
        {{}, 64, 7, "", "prog: missing WHERE"},
        {{"--count", "2"}, 64, 2, "", "prog: missing WHERE"},
        {{"here", "there"}, 64, 7, "", "prog: unexpected argument there"},
        {{"", "--count", "2"}, 64, 7, "", "prog: WHERE must not be empty"},
        {{"--help"}, 0, 7, "help", ""},
        {{"-h"}, 0, 7, "help", ""},
        {{"--version"}, 0, 7, "prog 9.9\n", ""},
        // --help and --version need no arguments, and end the parse where they stand.
        {{"--count", "2", "--help", "--count", "0"}, 0, 2, "help", ""},
        {{"--version", "--other"}, 0, 7, "prog 9.9\n", ""},
        {{"--count", "0", "--help"}, 64, 7, "", "prog: --count must be a whole number 1..9"},
        {{"--count", "--help"}, 64, 7, "", "prog: --count needs a value"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += " [" + a + "]";
        SCOPED_TRACE(line);
        const Outcome o = Parse(c.args);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.settings.count, c.count);
        EXPECT_EQ(o.out, std::string(c.out) == "help" ? std::string(kHelp) : std::string(c.out));
        EXPECT_EQ(o.err, *c.err ? c.err + hint : std::string());
    }
    // What each row sets, a value that starts with a single '-' among them.
    const Outcome o = Parse({"--name", "-n", "--flag", "there"});
    EXPECT_EQ(o.code, -1);
    EXPECT_EQ(o.settings.where, "there");
    EXPECT_EQ(o.settings.name, "-n");
    EXPECT_TRUE(o.settings.flag);
    EXPECT_EQ(Parse({"-"}).settings.where, "-");
}

// A whole number is decimal digits with an optional '-', the whole text, within
// its bounds; anything else leaves the target as it was.
TEST(OptionTable, WholeNumbersAreStrict) {
    struct Case {
        const char* text;
        long lo, hi;
        bool taken;
        long value;
    };
    const Case cases[] = {
        {"0", 0, 9, true, 0},
        {"9", 0, 9, true, 9},
        {"10", 0, 9, false, 0},
        {"-1", 0, 9, false, 0},
        {"-5", -5, 5, true, -5},
        {"-6", -5, 5, false, 0},
        {"007", 0, 9, true, 7},
        {"", 0, 9, false, 0},
        {"-", -5, 5, false, 0},
        {"+1", 0, 9, false, 0},
        {" 1", 0, 9, false, 0},
        {"1 ", 0, 9, false, 0},
        {"1x", 0, 9, false, 0},
        {"0x1", 0, 9, false, 0},
        {"1e0", 0, 9, false, 0},
        {"9223372036854775807", LONG_MIN, LONG_MAX, true, LONG_MAX},
        {"9223372036854775808", LONG_MIN, LONG_MAX, false, 0},
        {"-9223372036854775808", LONG_MIN, LONG_MAX, true, LONG_MIN},
        {"-9223372036854775809", LONG_MIN, LONG_MAX, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("[") + c.text + "]");
        long n = 42;
        EXPECT_EQ(platform::ParseWholeNumber(c.text, c.lo, c.hi, &n), c.taken);
        EXPECT_EQ(n, c.taken ? c.value : 42);
    }
    int n = 42;
    EXPECT_EQ(platform::OptionNumber("--n", "5", 1, 9, &n), "");
    EXPECT_EQ(n, 5);
    EXPECT_EQ(platform::OptionNumber("--n", "+6", 1, 9, &n), "--n must be a whole number 1..9");
    EXPECT_EQ(n, 5);
    std::string text = "kept";
    EXPECT_EQ(platform::OptionText("--t", "", &text), "--t must not be empty");
    EXPECT_EQ(text, "kept");
}

}  // namespace
