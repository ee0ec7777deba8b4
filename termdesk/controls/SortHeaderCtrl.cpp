/*
 * Paints a table header by itself: gradient cells, frame lines, titles and a sort triangle.
 * SetSortArrow stores the column and direction and asks for a repaint; it sorts nothing.
 * paintEvent draws every visible section into a pixmap and copies it to the viewport in one step,
 * so half-drawn sections don't flicker.
 */
#include "termdesk/controls/SortHeaderCtrl.h"

#include <QPainter>
#include <QPixmap>

#include "platform/ui/Text.h"
#include "termdesk/controls/Foundation.h"

namespace {
constexpr COLORREF kArrow = RGB(74, 76, 78);
constexpr COLORREF kFrame = RGB(166, 166, 166);
constexpr COLORREF kCellTop = RGB(255, 255, 255);
constexpr COLORREF kCellBottom = RGB(255, 255, 255);
constexpr COLORREF kSortedTop = RGB(171, 173, 178);
constexpr COLORREF kSortedBottom = RGB(230, 233, 239);
constexpr COLORREF kText = RGB(0, 0, 0);

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
}  // namespace

CSortHeaderCtrl::CSortHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // A QHeaderView created directly ignores section clicks until this is set.
    setSectionsClickable(true);
    setHighlightSections(false);
}

void CSortHeaderCtrl::SetSortArrow(int column, int ascending) {
    m_sortColumn = column;
    m_ascending = ascending;
    viewport()->update();
}

std::wstring CSortHeaderCtrl::GetColumnTitle(int column) const {
    // The negative test comes before the cast, which would turn -1 into a huge index. A section
    // without a stored title is painted with empty text.
    if (column < 0 || static_cast<size_t>(column) >= m_titles.size()) return {};
    return m_titles[static_cast<size_t>(column)];
}

void CSortHeaderCtrl::paintEvent(QPaintEvent*) {
    QWidget* port = viewport();
    QPixmap buffer(port->size());
    buffer.fill(Qt::white);
    QPainter dc(&buffer);
    const int n = count();
    int lastRight = 0;
    int lastBottom = port->height();
    QFont font = GetGlobalFont()->GetNormalFont();
    dc.setFont(font);
    const int fontHeight = QFontMetrics(font).height();
    for (int i = 0; i < n; ++i) {
        if (isSectionHidden(i)) continue;
        const int left = sectionViewportPosition(i);
        platform::ui::Rect r{left, 0, left + sectionSize(i), port->height()};
        GradientFillRectV(&dc, r, kCellTop, kCellBottom);
        // A sort column that matches no section, such as -1, draws no triangle.
        if (i == m_sortColumn) {
            GradientFillRectV(&dc, r, kSortedTop, kSortedBottom);
            // With R = 80 and T = 0, ascending gives (70,11), (76,11), (73,6), pointing up;
            // descending has its tip at (73,11), pointing down.
            const int R = r.right, T = r.top;
            QPolygon tri;
            if (m_ascending)
                tri << QPoint(R - 10, T + 11) << QPoint(R - 4, T + 11) << QPoint(R - 7, T + 6);
            else
                tri << QPoint(R - 10, T + 6) << QPoint(R - 4, T + 6) << QPoint(R - 7, T + 11);
            dc.setPen(Qt::NoPen);
            dc.setBrush(Q(kArrow));
            dc.drawPolygon(tri, Qt::OddEvenFill);
            // Without this reset the frame's drawRect below would fill the cell with the arrow
            // colour.
            dc.setBrush(Qt::NoBrush);
        }
        lastRight = r.right;
        lastBottom = r.bottom;
        platform::ui::Rect f = r;
        if (i == 0) {
            f.left -= 1;
            f.right += 1;
        } else if (i < n - 1) {
            f.right += 2;
        }
        // Moves the horizontal frame lines just outside the viewport, at -1 and at its height, so
        // only the vertical ones show.
        f.top -= 1;
        f.bottom += 1;
        dc.setPen(Q(kFrame));
        dc.drawRect(f.left, f.top, f.Width() - 1, f.Height() - 1);
        platform::ui::Rect t = r;
        t.left += 6;
        // Lowers the centred title slightly: height 24 and font height 16 give (24 - 16) / 4 = 2
        // pixels.
        const int down = (t.Height() - fontHeight) / 4;
        t.left += 1;
        t.right += 1;
        t.top += down;
        t.bottom += down;
        dc.setPen(Q(kText));
        dc.drawText(QRect(t.left, t.top, t.Width(), t.Height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    platform::ui::ToQString(GetColumnTitle(i)));
    }
    // Fills the strip right of the last painted section; with no visible section lastRight is
    // still 0, so the whole header is filled.
    if (lastRight < port->width())
        GradientFillRectV(&dc, platform::ui::Rect{lastRight, 0, port->width(), lastBottom}, RGB(225, 225, 225),
                          RGB(255, 255, 255));
    dc.end();
    QPainter out(port);
    out.drawPixmap(0, 0, buffer);
}
