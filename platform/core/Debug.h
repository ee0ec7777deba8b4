// Debug trace: the place of the debugger output. Every line goes to an in-process
// ring (the last 2,000 lines) that tests read with DebugTraceLines(), and to
// stderr when the environment variable FLEET_DEBUG_TRACE is 1.
// DebugTrace(fmt, ...) formats with platform::Format (MFC semantics, C locale);
// pass outside text as an argument ("%s"), never as the format.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Export.h"

namespace platform {

PLATFORM_CORE_API void DebugTraceText(const std::wstring& text);
PLATFORM_CORE_API void DebugTrace(const wchar_t* fmt, ...);
PLATFORM_CORE_API std::vector<std::wstring> DebugTraceLines();
PLATFORM_CORE_API void DebugTraceClear();
// True when some trace line contains `part`.
PLATFORM_CORE_API bool DebugTraceContains(const std::wstring& part);

}  // namespace platform
