/*
 * Paints the whole header itself in place of the style's sections. The setters fill maps keyed by
 * section, and PaintAll gathers those values with the model's title into an Item for
 * DrawHeaderItem, which a subclass can override. PaintAll adds the separators and the raised frame
 * around the items. The button colours are cached by ReadSysColors and used until it is called
 * again.
 */
#include "termdesk/controls/XHeaderCtrl.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "platform/ui/ImageList.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "termdesk/controls/ControlHelpers.h"
#include "termdesk/controls/Foundation.h"

namespace {
// COLORREF holds red in its lowest byte, while QColor's integer form expects blue there, so the
// parts are passed one by one.
QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
}  // namespace

CXHeaderCtrl::CXHeaderCtrl(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_textColor(platform::ui::SysColor(platform::ui::kColorBtnText)) {
    // QHeaderView reports clicks on its sections only when they are clickable, which is off by
    // default.
    setSectionsClickable(true);
    ReadSysColors();
}

// Leaves the title colour alone, since SetTextColor may have changed it, and does not ask for a
// repaint.
void CXHeaderCtrl::ReadSysColors() {
    using namespace platform::ui;
    m_highlight = SysColor(kColorBtnHighlight);
    m_shadow = SysColor(kColorBtnShadow);
    m_face = SysColor(kColorBtnFace);
    m_btnText = SysColor(kColorBtnText);
}

// Only the pointer is kept, so the list must outlive its use here. A null or empty list leaves the
// last image size in place.
void CXHeaderCtrl::SetImageList(const platform::ui::ImageList* images) {
    m_images = images;
    if (images != nullptr && images->GetImageCount() > 0) m_imageSize = images->ImageSize();
    viewport()->update();
}

void CXHeaderCtrl::SetItemImage(int section, int image) {
    m_itemImages[section] = image;
    viewport()->update();
}

// A section without an entry gives 0, the index for which DrawImagePart draws nothing.
int CXHeaderCtrl::GetItemImage(int section) const {
    const auto it = m_itemImages.find(section);
    return it == m_itemImages.end() ? 0 : it->second;
}

void CXHeaderCtrl::SetItemBitmap(int section, const QPixmap& bitmap) {
    m_bitmaps[section] = bitmap;
    viewport()->update();
}

void CXHeaderCtrl::SetItemFormat(int section, int format) {
    m_formats[section] = format;
    viewport()->update();
}

// The base handler is not called, so its double-click signals are not sent. With the release that
// follows, the second click of a fast pair counts as a full click.
void CXHeaderCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    // One more press (and no auto-size on a divider).
    QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(), event->globalPosition(),
                      event->button(), event->buttons(), event->modifiers());
    mousePressEvent(&press);
}

void CXHeaderCtrl::paintEvent(QPaintEvent* event) {
    QWidget* port = viewport();
    const QRect clip = event->rect();
    if (m_doubleBuffer) {
        // The pixmap starts with undefined content and only the clip area is painted. That is
        // enough, because painting on the viewport is clipped to the area being updated.
        QPixmap buffer(port->size());
        QPainter dc(&buffer);
        PaintAll(&dc, clip);
        dc.end();
        QPainter out(port);
        out.drawPixmap(0, 0, buffer);
    } else {
        QPainter dc(port);
        PaintAll(&dc, clip);
    }
}

void CXHeaderCtrl::PaintAll(QPainter* dc, const QRect& clip) {
    dc->fillRect(clip, Q(m_face));
    dc->setFont(font());
    const int n = count();
    int total = 0;
    for (int p = 0; p < n; ++p) {
        // Goes by position on screen, while images, bitmaps and formats are keyed by logical
        // index, so they stay with a section that is moved.
        const int i = logicalIndex(p);
        if (isSectionHidden(i)) continue;
        QRect r(sectionViewportPosition(i), 0, sectionSize(i), viewport()->height());
        // Added before the clip test, because the frame below needs the width of all shown
        // sections even in a partial repaint.
        total += sectionSize(i);
        if (r.right() < clip.left() || r.left() > clip.right()) continue;
        Item item;
        item.index = i;
        if (model() != nullptr) item.text = platform::ui::FromQString(model()->headerData(i, orientation()).toString());
        const auto f = m_formats.find(i);
        item.format = f == m_formats.end() ? 0 : f->second;
        item.image = GetItemImage(i);
        const auto b = m_bitmaps.find(i);
        item.bitmap = b == m_bitmaps.end() ? nullptr : &b->second;
        // With the default spacing of 6, a section 100 wide leaves 88 for its contents.
        QRect inner = r.adjusted(m_nSpacing, 0, -m_nSpacing, 0);
        DrawHeaderItem(dc, inner, item);
        if (p < n - 1 && m_separators) {
            // For a section from 0 to 100 the shadow line is at 99 and the highlight at 100, the
            // first column of the next section.
            const int x = r.left() + r.width();  // the item's right edge (exclusive)
            dc->setPen(Q(m_shadow));
            dc->drawLine(x - 1, r.top() + 2, x - 1, r.bottom() - 2);
            dc->setPen(Q(m_highlight));
            dc->drawLine(x, r.top() + 2, x, r.bottom() - 2);
        }
    }
    if (total > 0) {
        const QRect frame(0, 0, std::min(total, viewport()->width()), viewport()->height());
        dc->setPen(Q(m_highlight));
        dc->drawLine(frame.left(), frame.top(), frame.right(), frame.top());
        dc->drawLine(frame.left(), frame.top(), frame.left(), frame.bottom());
        dc->setPen(Q(m_shadow));
        dc->drawLine(frame.left(), frame.bottom(), frame.right(), frame.bottom());
        dc->drawLine(frame.right(), frame.top(), frame.right(), frame.bottom());
    }
}

// Returns the width taken; 0 tells DrawHeaderItem to leave no gap either.
int CXHeaderCtrl::DrawImagePart(QPainter* dc, const QRect& r, int image) {
    const int L = r.left(), T = r.top(), B = r.top() + r.height();
    const int w = r.width();
    if (image == 0) return 0;
    if (m_images != nullptr) {
        if (w <= 0) return 0;
        const QImage picture = m_images->Image(image);
        const int ih = m_images->ImageSize().height();
        const int iw = m_images->ImageSize().width();
        if (!picture.isNull())
            dc->drawImage(QPoint(L, (T + B) / 2 - (ih + 1) / 2), picture, QRect(0, 0, std::min(w, iw), ih));
        // The full width is reported even if the picture was cut to a narrow item: 16 for a
        // picture shown 10 wide, which leaves no room for the title.
        return iw;
    }
    if (w < 1) return 0;
    const int s = ScaleByDpi(13);
    const int top = T + (B - T - s) / 2;
    dc->fillRect(QRect(L, top, s, s), Q(platform::ui::SysColor(platform::ui::kColorWindow)));
    dc->setPen(QColor(153, 102, 51));
    dc->setBrush(Qt::NoBrush);
    // A one-pixel outline covers one pixel more than the size given, hence s - 1.
    dc->drawRect(L, top, s - 1, s - 1);
    if (image == 2) {
        const platform::ui::Rect box{L, top, L + s, top + s};
        DrawCheckMark(dc, &box, RGB(51, 153, 51));
    } else if (image == 3) {
        dc->setPen(QColor(51, 153, 51));
        for (int k = 0; k < 7; ++k) dc->drawLine(L + 2, top + 3 + k, L + 8, top + 3 + k);
    }
    return s;
}

int CXHeaderCtrl::DrawHeaderItem(QPainter* dc, const QRect& r, const Item& item) {
    // QRect::right() and bottom() lie one pixel inside, so the exclusive edges are computed from
    // the size.
    const int L = r.left(), T = r.top(), R = r.left() + r.width(), B = r.top() + r.height();
    const int w1 = DrawImagePart(dc, r, item.image);
    const int x = L + (w1 > 0 ? m_nSpacing + w1 : 0);
    int w2 = 0;
    if (item.bitmap != nullptr && !item.bitmap->isNull()) {
        const int bw = item.bitmap->width(), bh = item.bitmap->height();
        // A bitmap that does not fit whole is left out, and w2 stays 0 so the title gets its room.
        if (!(bw > R - x || R - x < 1)) {
            dc->drawPixmap(R - bw, (T + B) / 2 - bh / 2, *item.bitmap);
            w2 = bw;
        }
    }
    // With L = 6, R = 94, an image 16 wide and a bitmap 10 wide, the title runs from 28 to 78.
    const int right = R - (w2 > 0 ? m_nSpacing + w2 : 0);
    const int width = right - x;
    if (width < 1 || item.text.empty()) return 0;
    Qt::Alignment align = Qt::AlignLeft;
    // An alignment set for the whole header wins over the item's format; values other than 1 and 2
    // mean left.
    const int mode = m_textAlign >= 0 ? m_textAlign : item.format;
    if (mode == 2) align = Qt::AlignHCenter;
    if (mode == 1) align = Qt::AlignRight;
    const QFontMetrics fm(dc->font());
    const QString text = platform::ui::ToQString(item.text);
    const QString shown = fm.elidedText(text, Qt::ElideRight, width);
    dc->setPen(Q(m_textColor));
    dc->drawText(QRect(x, T, width, B - T), align | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    // Measures the full title, not the shortened one: 80 pixels of text in a width of 50 return
    // 50, 30 pixels return 30.
    return std::min(width, fm.horizontalAdvance(text));
}
