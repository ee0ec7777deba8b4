// Screen values read lazily: nothing here needs a display until it is asked, and
// every value has a fixed answer when no Qt GUI application or screen exists.
//   ScreenDpiX()        the injected value when one is set (SetScreenDpiOverride with
//                       a value > 0), else the primary screen's logical horizontal
//                       dots per inch (rounded), else 96. A value outside 48..480
//                       (SaneDpi) gives 96. Not cached: a host may create its
//                       application after a library loaded.
//   SetScreenDpiOverride(dpi)  injects a value; 0 or less goes back to the screen.
//   SaneDpi(dpi)        dpi when it lies in 48..480, else 96.
//   SysColor(index)     the desktop colours the controls paint with, by their classic
//                       index (kColor...), from a fixed table of the classic defaults,
//                       so that pictures do not depend on the Qt style; 0 for an
//                       unknown index.
//   ButtonTextColor()   the application palette's button text, else 0,0,0.
//   ButtonFaceColor()   the application palette's button face, else 240,240,240.
//   HasGuiApplication() true when a QGuiApplication (or QApplication) exists.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Export.h"

namespace platform::ui {

constexpr int kDefaultDpi = 96;
constexpr ColorRef kDefaultButtonText = Rgb(0, 0, 0);
constexpr ColorRef kDefaultButtonFace = Rgb(240, 240, 240);

constexpr int kMinSaneDpi = 48;
constexpr int kMaxSaneDpi = 480;

enum SysColorIndex {
    kColorActiveCaption = 2,
    kColorInactiveCaption = 3,
    kColorMenu = 4,
    kColorWindow = 5,
    kColorWindowText = 8,
    kColorHighlight = 13,
    kColorHighlightText = 14,
    kColorBtnFace = 15,
    kColorBtnShadow = 16,
    kColorGrayText = 17,
    kColorBtnText = 18,
    kColorInactiveCaptionText = 19,
    kColorBtnHighlight = 20,
    kColor3dDkShadow = 21,
    kColor3dLight = 22,
    kColorInfoText = 23,
    kColorInfoBk = 24,
};

PLATFORM_UI_API bool HasGuiApplication();
PLATFORM_UI_API int SaneDpi(int dpi);
PLATFORM_UI_API ColorRef SysColor(int index);
PLATFORM_UI_API int ScreenDpiX();
PLATFORM_UI_API void SetScreenDpiOverride(int dpi);
PLATFORM_UI_API ColorRef ButtonTextColor();
PLATFORM_UI_API ColorRef ButtonFaceColor();

}  // namespace platform::ui
