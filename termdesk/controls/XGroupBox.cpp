/*
 * Paints a captioned frame in layers: the caption band, a band that wipes the inside of the
 * previous frame, the new frame, then the caption block over it. The order matters because each
 * layer covers part of the one before. The setters only store a value and ask for a repaint;
 * paintEvent does the layout and keeps the caption size and the last frame for the next paint.
 */
#include "termdesk/controls/XGroupBox.h"

#include <QFontMetrics>
#include <QPainter>

#include "platform/ui/Screen.h"
#include "termdesk/controls/ControlHelpers.h"
#include "termdesk/controls/ThemeApi.h"

using platform::ui::Rect;

namespace {
bool g_painting = false;  // shared by all group boxes: a nested paint does nothing
}

CXGroupBox::CXGroupBox(QWidget* parent)
    : QWidget(parent),
      m_crText(ThemeColor(CPathManager::GroupText)),
      m_crBack(ThemeColor(CPathManager::GroupBK)),
      m_crBorder(ThemeColor(CPathManager::Border)) {
    if (GetPathManager()->GetBorderStyle() == 0) m_bEtched = false;
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void CXGroupBox::SetText(const QString& text) {
    m_strText = text;
    update();
}
// kNoBorder is not drawn as a colour: it makes DrawFrame use the theme's frame, or the button
// shadow colour without a theme.
void CXGroupBox::SetBorderColor(COLORREF color) {
    m_crBorder = color;
    update();
}
void CXGroupBox::SetColors(COLORREF text, COLORREF background) {
    m_crText = text;
    m_crBack = background;
    update();
}
void CXGroupBox::SetEtched(bool etched) {
    m_bEtched = etched;
    update();
}
void CXGroupBox::SetGreyWhenDisabled(bool grey) {
    m_bGreyDisabled = grey;
    update();
}
void CXGroupBox::SetCaptionMargin(int margin) {
    m_nMargin = margin;
    update();
}

// The frame is a copy, so shrinking it here leaves the caller's rectangle alone. Etched, a frame
// of 100 by 50 becomes 99 by 49, and the light rings start one pixel further right and down. A
// disabled box uses the shadow colour whatever colour is passed.
void CXGroupBox::DrawRectFrame(QPainter* p, Rect frame, COLORREF color) {
    const COLORREF pen = isEnabled() ? color : platform::ui::SysColor(platform::ui::kColorBtnShadow);
    if (m_bEtched) {
        frame.right -= 1;
        frame.bottom -= 1;
        const COLORREF light = platform::ui::SysColor(platform::ui::kColorBtnHighlight);
        const Rect moved{frame.left + 1, frame.top + 1, frame.right + 1, frame.bottom + 1};
        FrameRect(p, moved, light);  // the 2-pixel pen: the ring and the one inside it
        FrameRect(p, Rect{moved.left + 1, moved.top + 1, moved.right - 1, moved.bottom - 1}, light);
    }
    // Drawn last so that the coloured ring wins where it meets the light ones.
    FrameRect(p, frame, pen);
}

void CXGroupBox::DrawFrame(QPainter* p, const Rect& frame) {
    if (m_crBorder != kNoBorder) {
        DrawRectFrame(p, frame, m_crBorder);
    } else if (GetGroupBoxTheme()->Theme() != nullptr && m_bUseTheme) {
        QRect r(frame.left, frame.top, frame.Width(), frame.Height());
        GetGroupBoxTheme()->DrawThemeBackground(GetGroupBoxTheme()->Theme(), p, 4, 1, &r);
    } else {
        DrawRectFrame(p, frame, platform::ui::SysColor(platform::ui::kColorBtnShadow));
    }
}

void CXGroupBox::paintEvent(QPaintEvent*) {
    // A nested paint is dropped, not queued. The flag is cleared only at the end of this method,
    // so an early return added in between would stop all group boxes from painting.
    if (g_painting) return;
    g_painting = true;
    QPainter p(this);
    const Rect r{0, 0, width(), height()};
    if (m_nTextWidth == 0 && !m_strText.isEmpty()) {
        const QFontMetrics fm(font());
        m_nTextWidth = fm.horizontalAdvance(m_strText);
        m_nTextHeight = fm.height();
    }
    // A caption height of 16 gives a band of 17 and a half of 8: the frame starts at y = 8 and the
    // fill is 16 high. Before a caption is measured the height is 0, and the frame starts at 0.
    const int band = m_nTextHeight + 1;
    m_nHalfCaption = band / 2;
    const Rect frame{r.left, r.top + m_nHalfCaption, r.right, r.bottom};
    // The caption band; below it the parent's picture shows through.
    FillRectColor(&p, Rect{0, 0, r.right, 2 * m_nHalfCaption}, m_crBack);
    if (!m_rcPrevFrame.IsEmpty()) {
        const Rect in{m_rcPrevFrame.left, m_rcPrevFrame.top, m_rcPrevFrame.right, m_rcPrevFrame.bottom};
        for (int i = 0; i < 5; ++i)
            FrameRect(&p, Rect{in.left + i, in.top + i, in.right - i, in.bottom - i}, m_crBack);
    }
    // Replaced only after the wipe has used the old value. In an unchanged size the wipe also
    // covers the frame's own ring, so DrawFrame has to follow it.
    m_rcPrevFrame = frame;
    DrawFrame(&p, frame);
    // A caption 40 wide gives a block from 8 to 54 and text from 11 to 51, with 3 pixels spare on
    // each side.
    const Rect block{m_nMargin, r.top + m_nDrop, m_nMargin + m_nTextWidth + 6, r.top + band + m_nDrop};
    if (!m_strText.isEmpty()) {
        FillRectColor(&p, block, m_crBack);  // an empty caption leaves the frame unbroken
        const COLORREF color = !isEnabled() && m_bGreyDisabled ? platform::ui::SysColor(platform::ui::kColorGrayText)
                                                               : m_crText;
        const Rect textRect{block.left + 3, block.top, block.left + 3 + m_nTextWidth, block.bottom};
        platform::ui::DrawTextLine(&p, textRect, m_strText, font(), color, platform::ui::AlignLeft);
    }
    g_painting = false;
}
