/*
 * Keeps recent trace lines in one mutex-guarded queue that writers and readers share. Formatted
 * text is built before the lock is taken, then follows the same path as ready-made text: appended,
 * trimmed from the oldest end and optionally echoed.
 */
#include "platform/core/Debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/core/Codec.h"
#include "platform/core/Text.h"

namespace platform {
namespace {

struct Sink {
    std::mutex mutex;
    std::deque<std::wstring> lines;
    bool toStderr = false;
    // Runs once, on first use of the sink, so changing the variable later has no effect; only the
    // exact value "1" turns the echo on.
    Sink() {
        const char* e = std::getenv("FLEET_DEBUG_TRACE");
        toStderr = e && std::strcmp(e, "1") == 0;
    }
};
Sink& GetSink() {
    static Sink* sink = new Sink();  // outlives every static destructor that traces
    return *sink;
}
const size_t kMaxLines = 2000;

}  // namespace

void DebugTraceText(const std::wstring& text) {
    Sink& s = GetSink();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.lines.push_back(text);
    while (s.lines.size() > kMaxLines) s.lines.pop_front();
    if (s.toStderr) {
        // Still under the lock, so echoed lines keep the order of the stored ones.
        std::string utf8 = WideToUtf8(text);
        std::fprintf(stderr, "%s\n", utf8.c_str());
    }
}

void DebugTrace(const wchar_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::wstring text = FormatV(fmt, args);
    va_end(args);
    DebugTraceText(text);
}

std::vector<std::wstring> DebugTraceLines() {
    Sink& s = GetSink();
    std::lock_guard<std::mutex> lock(s.mutex);
    return std::vector<std::wstring>(s.lines.begin(), s.lines.end());
}

void DebugTraceClear() {
    Sink& s = GetSink();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.lines.clear();
}

// A match must lie within one line; an empty part matches once any line is held.
bool DebugTraceContains(const std::wstring& part) {
    Sink& s = GetSink();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const auto& line : s.lines)
        if (line.find(part) != std::wstring::npos) return true;
    return false;
}

}  // namespace platform
