// The parts of the foundation that termdesk's controls use, in one place:
//   termdesk's own build of the helper library (hidden inside libtermdesk.so):
//     CPathManager (GetPathManager), CGlobalFont (GetGlobalFont), CDpiValue and
//     ScaleByDpi, CLanguage, CLogWriter (GetLogWriter), the COLORREF helpers;
//   basekit's exports: ShowMsgTipEx (the host's message tips).
#pragma once

#include "ColorText.h"
#include "DpiValue.h"
#include "DrawHelpers.h"
#include "GlobalFont.h"
#include "HostCallbacks.h"
#include "Language.h"
#include "LogWriter.h"
#include "PathManager.h"
