#include "host/BasekitCallbacks.h"

#include <atomic>
#include <cstdio>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/core/UserNotices.h"
#include "basekit/foundation/text/Language.h"
#include "host/AlarmPlugins.h"
#include "host/HostView.h"
#include "host/ShownText.h"
#include "platform/core/Codec.h"
#include "platform/core/Ini.h"
#include "platform/core/Text.h"

namespace fleethost {

namespace {

// The host's own settings file, which basekit reads and writes through the
// profile callbacks. Set before the callbacks are registered, read-only after.
std::wstring g_profileFile;

std::wstring ReadProfile(const wchar_t* section, const wchar_t* key, const wchar_t* def) {
    return platform::ReadProfileString(section ? section : L"", key ? key : L"", def ? def : L"", g_profileFile);
}
int WriteProfile(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    return platform::WriteProfileString(section, key, value, g_profileFile.c_str()) ? 1 : 0;
}
// There is nobody to click a button: tips are written to stderr and answered OK.
// The window that asks the operator, while Run has one (set and cleared on the
// thread that runs Run).
std::atomic<HostView*> g_tipView{nullptr};

int ShowTip(const wchar_t* text, const wchar_t* caption, unsigned int flags) {
    if (HostView* view = g_tipView.load()) {
        const int answer = view->ShowTip(text ? text : L"", caption ? caption : L"", flags);
        if (answer >= 0) return answer;
    }
    std::fprintf(stderr, "fleethost: %s%s%s\n", caption ? Shown(platform::WideToUtf8(caption)).c_str() : "",
                 caption ? ": " : "", text ? Shown(platform::WideToUtf8(text)).c_str() : "");
    return 1;
}
// The language files a tip's text id is looked up in after the language table:
// the terminal plug-in's (its dialogs ask by the ids of its own file) and the
// host's. Set before the callbacks are registered, read-only after.
std::vector<std::wstring> g_tipLangFiles;

// A tip asked by text id shows the id's text, followed by the caller's text
// when it gives one. The id is looked up in the language table (which holds the
// file of the library that loaded its language last), then in the files above.
std::wstring TipTextOfId(int textId, const wchar_t* text) {
    std::wstring t = CLanguage::GetInstance()->GetString(textId);
    const std::wstring key = std::to_wstring(textId);
    for (size_t i = 0; t.empty() && i < g_tipLangFiles.size(); ++i)
        t = platform::ReadProfileString(L"STRING", key, L"", g_tipLangFiles[i]);
    if (t.empty()) t = L"message " + key;  // no file knows the id: never an empty box
    if (text && *text) t += std::wstring(L" ") + text;
    return t;
}
int ShowTipId(int textId, const wchar_t* text, unsigned int flags) {
    const std::wstring t = TipTextOfId(textId, text);
    return ShowTip(t.c_str(), nullptr, flags);
}
// basekit's status texts name an alarm through the plug-ins once they are
// started; before that, and for codes no plug-in claims, by its code.
std::atomic<const AlarmPlugins*> g_alarmPlugins{nullptr};
std::wstring AlarmName(int, int alarmCode, int info) {
    const AlarmPlugins* plugins = g_alarmPlugins.load();
    return plugins ? plugins->NameOfCode(alarmCode, info) : platform::Format(L"alarm %d", alarmCode);
}

}  // namespace

void RegisterBasekitCallbacks(const std::wstring& profileFile, const std::vector<std::wstring>& tipLangFiles,
                              HostView* view) {
    g_profileFile = profileFile;
    SetRegistryCB(&ReadProfile, &WriteProfile);
    g_tipLangFiles = tipLangFiles;
    g_tipView.store(view);
    SetShowMsgTipCB(&ShowTip, &ShowTipId);
    SetFormatAlarmString(&AlarmName);
}

void NameAlarmsBy(const AlarmPlugins* plugins) { g_alarmPlugins.store(plugins); }

void UnregisterBasekitCallbacks() {
    g_alarmPlugins.store(nullptr);
    SetFormatAlarmString(nullptr);
    SetShowMsgTipCB(nullptr, nullptr);
    g_tipView.store(nullptr);
    SetRegistryCB(nullptr, nullptr);
}

void PrintUserNotices() {
    for (const std::wstring& text : TakeUserNotices())
        std::fprintf(stderr, "fleethost: %s\n", platform::WideToUtf8(text).c_str());
}

void CheckLanguageFile(const std::wstring& file) {
    const std::wstring problem = CLanguage::FileProblem(file);
    if (problem.empty()) return;
    // The table keeps the file it had when this one cannot be opened.
    const std::wstring current = CLanguage::GetInstance()->GetCurrentFile();
    const bool other = !current.empty() && current != file && CLanguage::FileProblem(current).empty();
    TellUser(L"language file " + problem + L"; " +
             (other ? L"the texts of " + current + L" are used"
                    : std::wstring(L"status, alarm and unit texts are shown without its texts")));
}

}  // namespace fleethost
