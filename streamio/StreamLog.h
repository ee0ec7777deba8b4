// Log lines of the media library: written through the library's 8-bit log
// writer (LOG.INI decides which levels reach the file) and mirrored to the
// debug trace. The format is printf-style in the C locale; outside text goes
// in as "%s".
#pragma once

namespace streamio {

void StreamLog(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Lines below this level are not mirrored to the trace (default 0: all are).
void SetStreamLogLevel(int level);

}  // namespace streamio
