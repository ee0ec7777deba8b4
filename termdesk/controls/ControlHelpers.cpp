/*
 * Shared painting, text-check, window-shape and DPI helpers for the controls. Colours are looked
 * up in the theme object on each call and not kept here. The two number checks share one trimming
 * step, window shaping and the check mark build on functions that only compute geometry, and both
 * scaling functions take their DPI from the same getter.
 */
#include "termdesk/controls/ControlHelpers.h"

#include <cwctype>
#include <string>

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QWidget>

#include "platform/ui/Screen.h"

using platform::ui::Rect;

COLORREF ThemeColor(CPathManager::SchemeColor which) { return GetPathManager()->GetSchemeColor(which); }

void DrawPopupGradient(QPainter* dc, Rect rect, bool bottom) {
    if (dc == nullptr || rect.IsEmpty()) return;
    if (!bottom)
        GradientFillRectV(dc, rect, ThemeColor(CPathManager::WndPopoTitle0), ThemeColor(CPathManager::WndPopoTitle1));
    else
        GradientFillRectV(dc, rect, ThemeColor(CPathManager::WndPopoBottom0), ThemeColor(CPathManager::WndPopoBottom1));
}

void DrawDialogBackground(QPainter* dc, Rect rect) {
    if (dc == nullptr) return;
    FillRectColor(dc, rect, ThemeColor(CPathManager::DlgPopupBase));
    // The second fill covers all but the outermost pixel ring of the first, and that ring is what
    // shows as the frame, so the order of the two fills matters.
    FillRectColor(dc, Rect{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1},
                  ThemeColor(CPathManager::DlgPopupBaseBK));
}

int IsFlatDesign() { return GetPathManager()->GetFlatDesign(); }

COLORREF GetTitleTextColor() { return ThemeColor(CPathManager::WndPopoTitle2); }

namespace {

// The text between its surrounding white space, after one leading sign.
bool Body(const wchar_t* text, std::wstring* body) {
    if (text == nullptr) return false;
    std::wstring t(text);
    size_t a = 0, b = t.size();
    while (a < b && std::iswspace(t[a])) ++a;
    while (b > a && std::iswspace(t[b - 1])) --b;
    t = t.substr(a, b - a);
    // One sign goes, and only after trimming: " +5 " becomes "5", while "--5" keeps "-5" and "- 5"
    // keeps its space, so both then fail the digit check.
    if (!t.empty() && (t[0] == L'-' || t[0] == L'+')) t.erase(0, 1);
    *body = t;
    return true;
}

}  // namespace

bool IsIntegerText(const wchar_t* text) {
    std::wstring body;
    if (!Body(text, &body)) return false;
    // The characters are looked at and never converted, so a run of digits too long for an int
    // passes as well; range is left to the caller.
    for (wchar_t c : body)
        if (c < L'0' || c > L'9') return false;
    return true;
}

bool IsDecimalText(const wchar_t* text) {
    std::wstring body;
    if (!Body(text, &body)) return false;
    int points = 0;
    for (wchar_t c : body) {
        if (c == L'.') {
            // The position of the point is free, so ".5" and "5." pass, while "1.2.3" fails at its
            // second point.
            if (++points > 1) return false;
        } else if (c < L'0' || c > L'9') {
            return false;
        }
    }
    return true;
}

QRegion RoundRectRegion(int width, int height) {
    // The pixels 0..width-1 x 0..height-1 with 6 x 6 corner ellipses (the classic
    // region call takes one more than the size for that): each row keeps the
    // pixels whose centre lies inside.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width, height), 3, 3);
    QRegion region;
    for (int y = 0; y < height; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x) {
            if (path.contains(QPointF(x + 0.5, y + 0.5))) {
                if (first < 0) first = x;
                last = x;
            }
        }
        // One run per row is enough because the shape has no gaps. In a 20-pixel row 0 the centre
        // (0.5, 0.5) lies outside the corner arc and (1.5, 0.5) inside, so first is 1, last is 18
        // and the run is 18 wide.
        if (first >= 0) region += QRect(first, y, last - first + 1, 1);
    }
    return region;
}

void SetRoundRectRegion(QWidget* window) {
    if (window == nullptr) return;
    window->setMask(RoundRectRegion(window->width(), window->height()));
    window->update();
}

std::array<QPoint, 6> CheckMarkPolygon(const Rect& r) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    int t, x1, x2, x3, y0, y1, y2;
    // One short side is enough for the small form, whose stroke is fixed at 3 pixels and whose tip
    // touches the right edge. A 12 x 12 box at the origin gives (1, 3), (4, 8), (12, 0); a 16 x 16
    // box gives stroke 4 and (2, 6), (6, 10), (14, 2).
    if (w < 16 || h < 16) {
        t = 3;
        x1 = r.left + w / 8;
        x2 = r.left + 3 * w / 8;
        x3 = r.right;
        y1 = r.top + 3 * h / 8 - 1;
        y2 = r.top + 6 * h / 8 - 1;
        y0 = r.top + h / 8 - 1;
    } else {
        t = 2 * h / 8;
        x1 = r.left + w / 8;
        x2 = r.left + 3 * w / 8;
        x3 = r.left + 7 * w / 8;
        y1 = r.top + 3 * h / 8;
        y2 = r.top + 5 * h / 8;
        y0 = r.top + h / 8;
    }
    // The first three points trace the upper edge from left to right, the last three return along
    // it t pixels lower, which closes the band.
    return {QPoint(x1, y1), QPoint(x2, y2), QPoint(x3, y0), QPoint(x3, y0 + t), QPoint(x2, y2 + t), QPoint(x1, y1 + t)};
}

void DrawCheckMark(QPainter* dc, const Rect* rect, COLORREF color) {
    if (dc == nullptr || rect == nullptr) return;
    const auto pts = CheckMarkPolygon(*rect);
    QPolygon polygon;
    for (const QPoint& p : pts) polygon << p;
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing, false);
    dc->setPen(Qt::NoPen);
    dc->setBrush(platform::ui::ToQColor(color));
    dc->drawPolygon(polygon, Qt::OddEvenFill);
    dc->restore();
}

void MoveWindowKeepSize(int x, int y, QWidget* window) {
    if (window == nullptr) return;
    window->move(x, y);
    window->update();
}

int GetCachedDpi() { return platform::ui::SaneDpi(GetDpiValue()->GetDpi()); }

int DpiScaleDamped(int value) {
    const int dpi = GetCachedDpi();
    if (dpi <= 96) return value;
    // Averages the plain and the fully scaled value, so half of the growth is applied: 20 at 144
    // dpi scales to 30 and returns 25.
    return (value + value * dpi / 96) / 2;
}

int TdScaleByDpi(int value) { return ScaleByDpiValue(value, GetCachedDpi()); }
