/*
 * Thin entry points to the library's theme and language objects, plus a static object whose
 * constructor installs the message-tip callback.
 */
#include "termdesk/controls/ControlsLibrary.h"

#include "platform/ui/Interaction.h"
#include "termdesk/controls/Foundation.h"

namespace {

int TipThroughHost(const wchar_t* text, const wchar_t* caption, unsigned int flags) {
    return ShowMsgTipEx(text, caption, flags);
}

struct InstallTips {
    InstallTips() { platform::ui::SetMessageTipSink(&TipThroughHost); }
} g_installTips;

}  // namespace

void TD_SetAppFolder(const wchar_t* folder) {
    if (folder != nullptr) GetPathManager()->Load(folder);
}

std::wstring TD_GetThemePath() { return GetPathManager()->GetThemePath(); }

// A null name leaves the table alone and returns 0, like a load that changed nothing.
int TD_LoadLanguageFile(const wchar_t* file) { return file ? CLanguage::GetInstance()->LoadLangFile(file) : 0; }
