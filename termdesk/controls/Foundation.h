// The parts of the foundation that termdesk's controls use, in one place:
//   termdesk's own build of the helper library (hidden inside libtermdesk.so):
//     CPathManager (GetPathManager), CGlobalFont (GetGlobalFont), CDpiValue and
//     ScaleByDpi, CLanguage, CLogWriter (GetLogWriter), the COLORREF helpers;
//   basekit's exports: ShowMsgTipEx (the host's message tips).
#pragma once

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/core/LogWriter.h"
#include "basekit/foundation/text/Language.h"
#include "basekit/foundation/theme/ColorText.h"
#include "basekit/foundation/theme/DpiValue.h"
#include "basekit/foundation/theme/DrawHelpers.h"
#include "basekit/foundation/theme/GlobalFont.h"
#include "basekit/foundation/theme/PathManager.h"
