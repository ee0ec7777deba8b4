// CGlobalFont: the shared fonts. Load-time object of basekit (not exported as data),
// reached through GetGlobalFont(). Fonts are made lazily, at the first request after
// a Qt GUI application exists, and kept until that application is destroyed:
//   normal      "Tahoma", height 11 pixels, the application font's weight
//   bold        "Tahoma", height 11, weight 700
//   large bold  "Tahoma", height 18, weight 700
// Heights follow the DPI value (ScaleByDpi) at the time the fonts are made. When the
// font database lacks Tahoma, the application's general font family is used. A
// request before any GUI application exists gets a font made on the spot (not kept).
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include <QFont>

#include "basekit/foundation/core/BasekitExport.h"

class BASEKIT_API CGlobalFont {
public:
    CGlobalFont();
    virtual ~CGlobalFont();
    CGlobalFont(const CGlobalFont&) = delete;
    CGlobalFont& operator=(const CGlobalFont&) = delete;

    QFont GetNormalFont();
    QFont GetBoldFont();
    QFont GetLargeBoldFont();
    // The second shared font (bold, 11 pixels) as kept: made at the first request
    // once a GUI application exists; nothing before one exists, as no font is
    // kept then.
    std::optional<QFont> GetSecondFontHandle();

    // Drops the kept fonts (the next request makes them again).
    void Reset();
    // Called when the GUI application is destroyed.
    void AppGone();

private:
    struct Fonts;
    enum Which { Normal, Bold, LargeBold };
    QFont Get(Which which);
    static Fonts Make();

    std::mutex m_lock;
    std::unique_ptr<Fonts> m_fonts;
    bool m_bToldApp = false;
};

BASEKIT_API CGlobalFont* GetGlobalFont();
