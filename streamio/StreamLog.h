// Log lines of the media library. Every line goes to the debug trace, where
// tests read it; a line is kept when its level is at least the log level.
// The format is printf-style in the C locale; outside text goes in as "%s".
#pragma once

namespace streamio {

void StreamLog(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Lines below this level are dropped (default 0: the trace keeps everything).
void SetStreamLogLevel(int level);

}  // namespace streamio
