// Access to the desktop's visual styles. This desktop has no visual-styles library,
// so both holders keep only their fall-backs: every theme handle is null, drawing
// and colour queries fail with kThemeFail, IsAppThemed is false and
// IsStandardXpScheme is 0. They stand so that the controls that ask (group boxes,
// the advanced combo box, the drop-down window) take their classic paths.
//   GroupBoxTheme  the group boxes' shared holder (one for the plug-in).
//   CThemeApi      the general wrapper (one for the plug-in, GetThemeApi()).
#pragma once

#include <cstdint>

#include "termdesk/controls/TermdeskExport.h"

class QPainter;
class QRect;
class QWidget;

constexpr int32_t kThemeFail = static_cast<int32_t>(0x80004005);  // E_FAIL

class TERMDESK_API GroupBoxTheme {
public:
    bool IsThemeActive() const { return false; }
    bool IsAppThemed() const { return false; }
    void* OpenThemeData(QWidget*, const wchar_t*) { return nullptr; }
    int32_t DrawThemeBackground(void*, QPainter*, int, int, const QRect*) { return kThemeFail; }
    void* Theme() const { return nullptr; }
};

class TERMDESK_API CThemeApi {
public:
    void* OpenThemeData(QWidget*, const wchar_t*) { return nullptr; }
    int32_t CloseThemeData(void*) { return kThemeFail; }
    int32_t DrawThemeBackground(void*, QPainter*, int, int, const QRect*, const QRect*) { return kThemeFail; }
    int32_t GetThemeColor(void*, int, int, int, uint32_t*) { return kThemeFail; }
    bool IsAppThemed() { return false; }
    int32_t GetCurrentThemeName(wchar_t*, int, wchar_t*, int, wchar_t*, int) { return kThemeFail; }
    // Whether the desktop shows one of the standard XP colour schemes: never here.
    int IsStandardXpScheme() { return 0; }
};

TERMDESK_API GroupBoxTheme* GetGroupBoxTheme();
TERMDESK_API CThemeApi* GetThemeApi();
