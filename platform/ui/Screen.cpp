/*
 * Answers questions about screen resolution and colours afresh at each call; the only state kept
 * is one atomic override. The DPI and palette readers ask GuiApp() before touching Qt's GUI
 * classes and take a constant when it returns null. SysColor reads neither Qt nor that state.
 */
#include "platform/ui/Screen.h"

#include <atomic>
#include <cmath>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

namespace platform::ui {

namespace {
// Zero means that no override is set; being atomic, it can be stored and read from different
// threads.
std::atomic<int> g_dpiOverride{0};

// A GUI application that is ours to ask: created and on the calling thread.
QGuiApplication* GuiApp() {
    // The cast yields null for a plain QCoreApplication too, so a console host gets the fallbacks.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app;
}
}  // namespace

bool HasGuiApplication() { return GuiApp() != nullptr; }

int ScreenDpiX() {
    const int injected = g_dpiOverride.load();
    // An injected 600 therefore gives 96, not the screen's own value.
    if (injected > 0) return SaneDpi(injected);
    if (GuiApp() == nullptr) return kDefaultDpi;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return kDefaultDpi;
    const double dpi = screen->logicalDotsPerInchX();
    // The negated test also catches NaN, and the upper bound keeps the rounded value within int.
    if (!(dpi > 0.0) || dpi > 10000.0) return kDefaultDpi;
    return SaneDpi(static_cast<int>(std::lround(dpi)));
}

int SaneDpi(int dpi) { return dpi >= kMinSaneDpi && dpi <= kMaxSaneDpi ? dpi : kDefaultDpi; }

ColorRef SysColor(int index) {
    switch (index) {
        case kColorActiveCaption: return Rgb(153, 180, 209);
        case kColorInactiveCaption: return Rgb(191, 205, 219);
        case kColorMenu: return Rgb(240, 240, 240);
        case kColorWindow: return Rgb(255, 255, 255);
        case kColorWindowText: return Rgb(0, 0, 0);
        case kColorHighlight: return Rgb(0, 120, 215);
        case kColorHighlightText: return Rgb(255, 255, 255);
        case kColorBtnFace: return Rgb(240, 240, 240);
        case kColorBtnShadow: return Rgb(160, 160, 160);
        case kColorGrayText: return Rgb(109, 109, 109);
        case kColorBtnText: return Rgb(0, 0, 0);
        case kColorInactiveCaptionText: return Rgb(0, 0, 0);
        case kColorBtnHighlight: return Rgb(255, 255, 255);
        case kColor3dDkShadow: return Rgb(105, 105, 105);
        case kColor3dLight: return Rgb(227, 227, 227);
        case kColorInfoText: return Rgb(0, 0, 0);
        case kColorInfoBk: return Rgb(255, 255, 225);
        default: return 0;
    }
}

void SetScreenDpiOverride(int dpi) { g_dpiOverride.store(dpi > 0 ? dpi : 0); }

ColorRef ButtonTextColor() {
    if (GuiApp() == nullptr) return kDefaultButtonText;
    // Naming the Active group keeps the answer independent of the palette's current group.
    return FromQColor(QGuiApplication::palette().color(QPalette::Active, QPalette::ButtonText));
}

ColorRef ButtonFaceColor() {
    if (GuiApp() == nullptr) return kDefaultButtonFace;
    return FromQColor(QGuiApplication::palette().color(QPalette::Active, QPalette::Button));
}

}  // namespace platform::ui
