/*
 * Builds three fonts together at the first request and hands out copies, with one mutex guarding
 * the kept set. Reset drops the set on demand, and a Qt post routine drops it when the application
 * goes.
 */
#include "basekit/foundation/theme/GlobalFont.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "basekit/foundation/theme/DpiValue.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"

struct CGlobalFont::Fonts {
    QFont normal, bold, largeBold;
};

namespace {
const QString kFace = QStringLiteral("Tahoma");
// Fonts must not outlive the GUI application: it is told to drop them when it goes.
void DropFontsAtAppExit() { GetGlobalFont()->AppGone(); }
}  // namespace

CGlobalFont::CGlobalFont() = default;
CGlobalFont::~CGlobalFont() = default;

// Sizes are fixed by the DPI at this moment, so a later DPI change shows only after the kept set
// is dropped.
CGlobalFont::Fonts CGlobalFont::Make() {
    int weight = 400;
    if (platform::ui::HasGuiApplication()) weight = QGuiApplication::font().weight();
    Fonts f;
    f.normal = platform::ui::MakeFont(kFace, ScaleByDpi(11), weight);
    f.bold = platform::ui::MakeFont(kFace, ScaleByDpi(11), 700);
    f.largeBold = platform::ui::MakeFont(kFace, ScaleByDpi(18), 700);
    return f;
}

QFont CGlobalFont::Get(Which which) {
    auto pick = [which](const Fonts& f) {
        return which == Normal ? f.normal : which == Bold ? f.bold : f.largeBold;
    };
    // Without an application the set is built for this call alone and m_fonts stays untouched.
    if (!platform::ui::HasGuiApplication()) return pick(Make());
    // Held while the set is built, so simultaneous first requests share one set, and until the
    // returned copy is made.
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_fonts) {
        m_fonts = std::make_unique<Fonts>(Make());
        if (!m_bToldApp) {  // once per application: Qt runs and clears its list when it goes
            qAddPostRoutine(DropFontsAtAppExit);
            m_bToldApp = true;
        }
    }
    return pick(*m_fonts);
}

QFont CGlobalFont::GetNormalFont() { return Get(Normal); }
QFont CGlobalFont::GetBoldFont() { return Get(Bold); }
QFont CGlobalFont::GetLargeBoldFont() { return Get(LargeBold); }

std::optional<QFont> CGlobalFont::GetSecondFontHandle() {
    if (!platform::ui::HasGuiApplication()) return std::nullopt;
    return Get(Bold);
}

void CGlobalFont::AppGone() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_fonts.reset();
    // Lets the next application register the routine again.
    m_bToldApp = false;
}

void CGlobalFont::Reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    // m_bToldApp stays set because the routine is still registered; clearing it would register it
    // twice.
    m_fonts.reset();
}
