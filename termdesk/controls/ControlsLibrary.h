// libtermdesk.so's own state for hosts and tests: its theme (its build of
// CPathManager) and the message tips of the UI layer.
//   TD_SetAppFolder(folder)  reads termdesk's theme (UIStyle.ini, Theme/<style>/ and
//       its color_config.ini) again from the given application folder.
//   TD_GetThemePath()        termdesk's theme folder (trailing "/").
//   TD_LoadLanguageFile(f)   termdesk's language table reads file f from now on
//       (CLanguage::LoadLangFile: 1 when it changed, else 0).
// When the library loads it hands the UI layer's message tips
// (platform::ui::ShowMessageTip) to basekit's host callback (ShowMsgTipEx).
#pragma once

#include <string>

#include "termdesk/controls/TermdeskExport.h"

TERMDESK_API void TD_SetAppFolder(const wchar_t* folder);
TERMDESK_API std::wstring TD_GetThemePath();
TERMDESK_API int TD_LoadLanguageFile(const wchar_t* file);
