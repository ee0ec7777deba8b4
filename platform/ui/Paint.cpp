/*
 * Draws lines, frames, gradients and text on a QPainter with pixel-exact edges. Shapes are built
 * from filled rectangles instead of pen strokes, so the code itself decides which pixels are
 * covered. Right and bottom edges are exclusive, as is the end point of a line. The drawing
 * functions ignore a null painter and restore the painter state they change.
 */
#include "platform/ui/Paint.h"

#include <cstdlib>

#include <QFont>
#include <QPainter>
#include <QWidget>

namespace platform::ui {

namespace {

// Saves the painter's state and switches antialiasing off for exact pixels.
class ExactPixels {
public:
    // The painter must not be null and must outlive this object, since the destructor restores the
    // state saved here.
    explicit ExactPixels(QPainter* p) : m_painter(p) {
        m_painter->save();
        m_painter->setRenderHint(QPainter::Antialiasing, false);
        m_painter->setRenderHint(QPainter::TextAntialiasing, true);
    }
    ~ExactPixels() { m_painter->restore(); }
    ExactPixels(const ExactPixels&) = delete;
    ExactPixels& operator=(const ExactPixels&) = delete;

private:
    QPainter* m_painter;
};

// On/off run lengths of the dashed pen styles, in pixels.
struct Pattern {
    // Even positions are drawn and odd ones are gaps; count says how many entries are in use.
    int runs[6];
    int count;
};
Pattern PatternOf(int style) {
    switch (style) {
        case PenDash: return {{18, 6}, 2};
        case PenDot: return {{3, 3}, 2};
        case PenDashDot: return {{9, 6, 3, 6}, 4};
        case PenDashDotDot: return {{9, 3, 3, 3, 3, 3}, 6};
        default: return {{1}, 1};
    }
}

}  // namespace

Rect ClientRect(const QWidget* window) {
    if (window == nullptr) return Rect{};
    return Rect{0, 0, window->width(), window->height()};
}

void FillRect(QPainter* painter, const Rect& rect, ColorRef color) {
    if (painter == nullptr || rect.IsEmpty()) return;
    ExactPixels guard(painter);
    painter->fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), ToQColor(color));
}

void DrawLine(QPainter* painter, int x1, int y1, int x2, int y2, ColorRef color, int penStyle) {
    if (painter == nullptr || penStyle == PenNull) return;
    if (x1 == x2 && y1 == y2) return;  // the end point is not drawn, so nothing is
    ExactPixels guard(painter);
    const QColor qc = ToQColor(color);
    // Styles outside the range PenDash to PenDashDotDot are drawn solid, so the range test relies
    // on the dashed styles being numbered consecutively.
    const bool solid = penStyle < PenDash || penStyle > PenDashDotDot;
    if (solid && (y1 == y2 || x1 == x2)) {
        // Straight runs as one rectangle: from the start up to, not including, the end.
        if (y1 == y2) {
            // Going left, the start pixel must stay in and the end pixel out: from 10 to 4 this
            // gives 5 and a width of 6, which covers 5 to 10.
            const int from = x1 < x2 ? x1 : x2 + 1;
            painter->fillRect(QRect(from, y1, std::abs(x2 - x1), 1), qc);
        } else {
            const int from = y1 < y2 ? y1 : y2 + 1;
            painter->fillRect(QRect(x1, from, 1, std::abs(y2 - y1)), qc);
        }
        return;
    }
    // Bresenham from the start point, stopping before the end point.
    const Pattern pattern = PatternOf(solid ? PenSolid : penStyle);
    int run = 0, inRun = 0;
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    // err holds the combined error of both axes, and one step may move along both. From (0,0) to
    // (3,1), dx is 3, dy is -1 and err starts at 2; the pixels are (0,0), (1,0) and (2,1).
    int err = dx + dy, x = x1, y = y1;
    painter->setPen(Qt::NoPen);
    while (x != x2 || y != y2) {
        if (solid || run % 2 == 0) painter->fillRect(QRect(x, y, 1, 1), qc);
        // Runs are counted in steps of the loop, gaps included, not in geometric length.
        // PenDashDot draws 9, skips 6, draws 3, skips 6 and repeats after 24 steps.
        if (!solid && ++inRun >= pattern.runs[run]) {
            inRun = 0;
            run = (run + 1) % pattern.count;
        }
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// The border lies wholly inside the rectangle: the last row is bottom - 1 and the last column
// right - 1.
void FrameRect(QPainter* painter, const Rect& rect, ColorRef color) {
    if (painter == nullptr || rect.IsEmpty()) return;
    ExactPixels guard(painter);
    const QColor qc = ToQColor(color);
    const int w = rect.Width(), h = rect.Height();
    painter->fillRect(QRect(rect.left, rect.top, w, 1), qc);
    painter->fillRect(QRect(rect.left, rect.bottom - 1, w, 1), qc);
    painter->fillRect(QRect(rect.left, rect.top, 1, h), qc);
    painter->fillRect(QRect(rect.right - 1, rect.top, 1, h), qc);
}

ColorRef GradientRowColor(ColorRef top, ColorRef bottom, int row, int height) {
    if (height <= 0) return top;
    auto mix = [&](int a, int b) {
        // Channels are scaled by 256 to keep fractions until the final shift. From 0 to 255 over 4
        // rows the values are 0, 63, 127 and 191, so the last row stops short of the bottom
        // colour.
        const long long a16 = static_cast<long long>(a) << 8, b16 = static_cast<long long>(b) << 8;
        return static_cast<int>((a16 + (b16 - a16) * row / height) >> 8);
    };
    return Rgb(mix(RedOf(top), RedOf(bottom)), mix(GreenOf(top), GreenOf(bottom)),
               mix(BlueOf(top), BlueOf(bottom)));
}

void GradientFillV(QPainter* painter, const Rect& rect, ColorRef top, ColorRef bottom) {
    if (painter == nullptr || rect.IsEmpty()) return;
    ExactPixels guard(painter);
    const int h = rect.Height();
    for (int row = 0; row < h; ++row)
        painter->fillRect(QRect(rect.left, rect.top + row, rect.Width(), 1),
                          ToQColor(GradientRowColor(top, bottom, row, h)));
}

// Alignments other than right and center fall back to left.
void DrawTextLine(QPainter* painter, const Rect& rect, const QString& text, const QFont& font, ColorRef color,
                  TextAlign align) {
    if (painter == nullptr || rect.IsEmpty() || text.isEmpty()) return;
    painter->save();
    painter->setFont(font);
    painter->setPen(ToQColor(color));
    painter->setBackgroundMode(Qt::TransparentMode);
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    flags |= align == AlignRight ? Qt::AlignRight : align == AlignCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    const QRect r(rect.left, rect.top, rect.Width(), rect.Height());
    // Intersecting keeps a clip the caller has already set; replacing it would let text appear
    // outside that area.
    painter->setClipRect(r, Qt::IntersectClip);
    QString line = text;
    // Line breaks become spaces one for one, so a CR LF pair leaves two spaces.
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    painter->drawText(r, flags, line);
    painter->restore();
}

}  // namespace platform::ui
