#include "platform/core/OptionTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

constexpr size_t kWidth = 100;  // columns of the whole text
constexpr size_t kIndent = 2;

// Appends `text` wrapped at word boundaries into lines that start at `column`
// (the caller has filled the first line up to it).
void AppendWrapped(std::string& out, std::string_view text, size_t column) {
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
        const size_t end = std::min(text.find_first_of(" \n"), text.size());
        const std::string_view word = text.substr(0, end);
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
        if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    out += '\n';
}

}  // namespace

bool ParseWholeNumber(const std::string& text, long lo, long hi, long* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

std::string OptionNumber(const char* name, const std::string& text, long lo, long hi, long* out) {
    if (ParseWholeNumber(text, lo, hi, out)) return "";
    return std::string(name) + " must be " + std::to_string(lo) + ".." + std::to_string(hi);
}

std::string FormatOptionHelp(const char* program, const OptionHelp* options, size_t count, const char* tail) {
    std::string out = std::string("usage: ") + program + " [options]\n";
    // The column of texts: after the longest name and value, within bounds.
    size_t column = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t w = std::string_view(options[i].name).size();
        if (options[i].value) w += 1 + std::string_view(options[i].value).size();
        column = std::max(column, w);
    }
    column = std::min<size_t>(column, 24) + kIndent + 2;
    for (size_t i = 0; i < count; ++i) {
        std::string head(kIndent, ' ');
        head += options[i].name;
        if (options[i].value) head += std::string(" ") + options[i].value;
        out += head;
        if (head.size() + 2 > column) {  // a long name: its text on the next line
            out += '\n';
            out.append(column, ' ');
        } else {
            out.append(column - head.size(), ' ');
        }
        AppendWrapped(out, options[i].text ? options[i].text : "", column);
    }
    out += tail;
    return out;
}

}  // namespace platform
