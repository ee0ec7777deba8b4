/*
 * Paints a check box by hand and keeps its own checked, pressed and hovered flags, apart from the
 * checked state of QAbstractButton. The mouse handlers change these flags and repaint only the
 * strip around the box, while setters that move or restyle the caption redraw the whole control.
 * Press, move and release events are also passed to QAbstractButton, which emits clicked; the flag
 * is toggled before that, so a slot reads the new state from GetCheck.
 */
#include "termdesk/controls/GuiCheckBox.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/Screen.h"
#include "termdesk/controls/ControlHelpers.h"

using platform::ui::Rect;

CGuiCheckBox::CGuiCheckBox(QWidget* parent)
    : QAbstractButton(parent),
      m_crFrame(platform::ui::SysColor(platform::ui::kColorHighlight)),
      m_crCheck(ThemeColor(CPathManager::CheckState)),
      m_crText(ThemeColor(CPathManager::TextColor)),
      m_crBack(ThemeColor(CPathManager::DlgPopupBaseCtrlBK)) {
    // Without tracking, Qt sends move events only while a button is held, and the hover look would
    // not start.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void CGuiCheckBox::SetCheck(bool checked) {
    m_bChecked = checked;
    // During a press the repaint is left to the release, which redraws the box anyway.
    if (!m_bPressed) RepaintCheckArea();
}

void CGuiCheckBox::SetLeftText(bool left) {
    m_bLeftText = left;
    update();
}

void CGuiCheckBox::SetTextAlign(int align) {
    m_nAlign = align;
    update();
}

void CGuiCheckBox::SetTransparent(bool transparent) {
    m_bTransparent = transparent;
    update();
}

Rect CGuiCheckBox::BoxRect() const {
    const int b = TdScaleByDpi(13);
    const int h = height(), w = width();
    Rect box{0, 0, b, h};
    // Centres the square when there is room: with b = 13 and a height of 20, top is 3 and bottom
    // 16. A lower control gets a box of its full height.
    if (b < h) {
        box.top = (h - b) / 2;
        box.bottom = box.top + b;
    }
    if (m_bLeftText) {
        box.left = w - b;
        box.right = w;
    }
    return box;
}

void CGuiCheckBox::RepaintCheckArea() {
    const int b = TdScaleByDpi(13);
    // The 4 extra pixels are the gap that paintEvent leaves between a box on the left and its
    // caption.
    const int strip = b + 4;
    if (m_bLeftText)
        repaint(width() - strip, 0, strip, height());
    else
        repaint(0, 0, strip, height());
}

void CGuiCheckBox::DrawHoverLook(QPainter* p, const Rect& in) {
    FrameRect(p, in, 0x79CBFF);
    FrameRect(p, Rect{in.left + 1, in.top + 1, in.right - 1, in.bottom - 1}, 0x7ACCFF);
    const int x = in.left, y = in.top;
    // Sets one pixel, counted from the top left corner of the interior. Pixels past the right or
    // bottom edge are dropped, so the fixed offsets below cannot leave a small box.
    auto px = [&](int dx, int dy, COLORREF c) {
        if (x + dx < in.right && y + dy < in.bottom) FillRectColor(p, Rect{x + dx, y + dy, x + dx + 1, y + dy + 1}, c);
    };
    // The order of these lines matters because later pixels overwrite earlier ones: (0, 0) ends as
    // 0xFFFFFE, not 0x9EE1FE, and (2, 0) to (5, 0) end as 0xD9F3FF.
    px(1, 2, platform::ui::SysColor(platform::ui::kColorBtnHighlight));
    for (int i = 3; i <= 6; ++i) px(1, i, 0xB9DCFF);
    for (int i = 2; i <= 5; ++i) px(i, 0, 0xB9DCFF);
    px(0, 0, 0x9EE1FE);
    px(0, 1, 0xFFFFFF);
    for (int i = 2; i <= 9; ++i) px(0, i, 0xD9F3FF);
    px(0, 0, 0xFFFFFE);
    for (int i = 1; i <= 7; ++i) px(i, 0, 0xD9F3FF);
    px(0, 1, 0xFFFFFE);
    for (int i = 1; i <= 7; ++i) px(i, 1, 0x8BDCFE);
}

void CGuiCheckBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Rect box = BoxRect();
    Rect textRect{0, 0, width(), height()};
    if (!m_bLeftText) textRect.left = box.right + 4;
    const bool disabled = !isEnabled();
    const COLORREF frame = disabled ? RGB(160, 160, 160) : m_crFrame;
    const COLORREF textColor = disabled ? RGB(160, 160, 160) : m_crText;

    FrameRect(&p, box, frame);
    box = Rect{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    if (m_bHover)
        DrawHoverLook(&p, box);
    else
        FillRectColor(&p, box, m_crBack);
    // Leaves a margin for the check mark: a box of 13 pixels is 11 inside its frame and 9 here.
    box = Rect{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};

    const QString caption = text();
    if (!caption.isEmpty() && !textRect.IsEmpty()) {
        const QFontMetrics fm(font());
        const int tw = fm.horizontalAdvance(caption);
        platform::ui::TextAlign align = m_nAlign == 1 ? platform::ui::AlignCenter
                                        : m_nAlign == 2 ? platform::ui::AlignRight
                                                        : platform::ui::AlignLeft;
        // Centring or right-aligning a caption that is too wide would push its beginning out of
        // view.
        if (tw > textRect.Width()) align = platform::ui::AlignLeft;
        if (!m_bTransparent) {
            // The background covers only the text itself, so its left edge has to follow the
            // alignment: a caption 40 wide centred in 100 starts 30 pixels in.
            int left = textRect.left;
            if (align == platform::ui::AlignCenter) left = textRect.left + (textRect.Width() - tw) / 2;
            if (align == platform::ui::AlignRight) left = textRect.right - tw;
            const int top = textRect.top + (textRect.Height() - fm.height()) / 2;
            FillRectColor(&p, Rect{left, top, std::min(left + tw, textRect.right), top + fm.height()}, m_crBack);
        }
        platform::ui::DrawTextLine(&p, textRect, caption, font(), textColor, align);
    }
    if (m_bChecked) DrawCheckMark(&p, &box, m_crCheck);
}

void CGuiCheckBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) setFocus(Qt::MouseFocusReason);
    QAbstractButton::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    m_bPressed = true;
    RepaintCheckArea();
}

void CGuiCheckBox::mouseReleaseEvent(QMouseEvent* event) {
    // A release that no left press here preceded must not toggle the box.
    if (!m_bPressed || event->button() != Qt::LeftButton) {
        QAbstractButton::mouseReleaseEvent(event);
        return;
    }
    // Dragging off the control before letting go leaves the flag as it was.
    if (rect().contains(event->position().toPoint())) m_bChecked = !m_bChecked;
    m_bPressed = false;
    // The hover look returns with the next move inside the control.
    m_bHover = false;
    RepaintCheckArea();
    QAbstractButton::mouseReleaseEvent(event);
}

void CGuiCheckBox::mouseMoveEvent(QMouseEvent* event) {
    // The hover state is frozen during a press; the release clears it.
    if (!m_bPressed) {
        const bool inside = rect().contains(event->position().toPoint());
        if (m_bHover && !inside) {
            m_bHover = false;
            RepaintCheckArea();
        } else if (!m_bHover && inside) {
            m_bHover = true;
            RepaintCheckArea();
        }
    }
    QAbstractButton::mouseMoveEvent(event);
}

void CGuiCheckBox::leaveEvent(QEvent* event) {
    if (m_bHover && !m_bPressed) {
        m_bHover = false;
        RepaintCheckArea();
    }
    QAbstractButton::leaveEvent(event);
}

// Qt delivers the second press of a quick pair as this event, so it must set m_bPressed for the
// following release to toggle again.
void CGuiCheckBox::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }
