// termdesk's load-time objects of its helper-library build, in the order they
// depend on each other: the log writer, the DPI value, the theme paths (files only)
// and the shared fonts (made lazily once a GUI application exists). Compiled into
// the hidden helper archive, so these accessors are termdesk's own.
#include "basekit/foundation/core/LogWriter.h"
#include "basekit/foundation/theme/DpiValue.h"
#include "basekit/foundation/theme/GlobalFont.h"
#include "basekit/foundation/theme/PathManager.h"

namespace {
CLogWriter g_logWriter;
CDpiValue g_dpiValue;
CPathManager g_pathManager;
CGlobalFont g_globalFont;
}  // namespace

CLogWriter* GetLogWriter() { return &g_logWriter; }
CDpiValue* GetDpiValue() { return &g_dpiValue; }
CPathManager* GetPathManager() { return &g_pathManager; }
CGlobalFont* GetGlobalFont() { return &g_globalFont; }
