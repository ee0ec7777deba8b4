#include "streamio/StreamLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "hubwire/netcommon/LogWriter8.h"

namespace streamio {

namespace {
std::atomic<int> g_traceLevel{0};
}

void SetStreamLogLevel(int level) { g_traceLevel = level; }

void StreamLog(int level, const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    // The library's log file (LOG.INI decides what is kept), and the debug
    // trace, where diagnostics and tests read the lines.
    netcommon::GetLogWriter().Log(level, "%s", buf);
    if (level >= g_traceLevel.load()) netcommon::DebugTrace("%s", buf);
}

}  // namespace streamio
