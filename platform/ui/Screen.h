// Screen values read lazily: nothing here needs a display until it is asked, and
// every value has a fixed answer when no Qt GUI application or screen exists.
//   ScreenDpiX()        the injected value when one is set (SetScreenDpiOverride with
//                       a value > 0), else the primary screen's logical horizontal
//                       dots per inch (rounded), else 96. Not cached: a host may
//                       create its application after a library loaded.
//   SetScreenDpiOverride(dpi)  injects a value; 0 or less goes back to the screen.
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

PLATFORM_UI_API bool HasGuiApplication();
PLATFORM_UI_API int ScreenDpiX();
PLATFORM_UI_API void SetScreenDpiOverride(int dpi);
PLATFORM_UI_API ColorRef ButtonTextColor();
PLATFORM_UI_API ColorRef ButtonFaceColor();

}  // namespace platform::ui
