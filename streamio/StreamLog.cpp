#include "streamio/StreamLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/core/Debug.h"

namespace streamio {

namespace {
std::atomic<int> g_level{0};
}

void SetStreamLogLevel(int level) { g_level = level; }

void StreamLog(int level, const char* fmt, ...) {
    if (level < g_level.load()) return;
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    // The texts are ASCII apart from outside names, which pass byte by byte.
    std::wstring w;
    for (const char* p = buf; *p; ++p) w.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    platform::DebugTraceText(w);
}

}  // namespace streamio
