/*
 * Draws a popup's caption bar and closes the popup through a message to the parent widget;
 * dragging comes from the base class. The constructor settles the button's size, from its picture
 * or from the bar height, and resizeEvent then places it by that size and shapes the corners. The
 * caption is read from the parent at each paint, so a new title shows after the next repaint.
 */
#include "termdesk/controls/WndPopoTitle.h"

#include <QPainter>

#include <algorithm>

#include "platform/ui/Message.h"
#include "termdesk/controls/ControlHelpers.h"

CWndPopoTitle::CWndPopoTitle(QWidget* parent) : CWndChildBase(parent), m_btnClose(this), m_nHeight(DpiScaleDamped(30)) {
    platform::ui::SetControlId(&m_btnClose, kCloseId);
    // File names are appended directly, so the path has to end with a separator.
    const std::wstring skin = GetPathManager()->GetThemePath();
    m_btnClose.LoadSkin((skin + L"dlg_btn_exit.jpg").c_str(), (skin + L"dlg_btn_exit_over.jpg").c_str(), nullptr,
                        nullptr);
    m_btnClose.FitToImage(true);
    // Without the theme's pictures: a square platform button with a close mark
    // that keeps inside the bar.
    if (!m_btnClose.HasSkin()) {
        // A 30-pixel bar gives 22, which from y = 4 ends at 26.
        const int side = std::max(8, m_nHeight - 8);
        m_btnClose.resize(side, side);
        m_btnClose.SetText(L"\u00D7");
    }
    QObject::connect(&m_btnClose, &QAbstractButton::clicked, this, [this]() {
        if (QWidget* popup = parentWidget()) platform::ui::SendWindowMessage(popup, platform::ui::WM_CLOSE_MSG, 0, 0);
    });
}

void CWndPopoTitle::resizeEvent(QResizeEvent*) {
    m_btnClose.move(width() - 5 - m_btnClose.width(), 4);
    if (!IsFlatDesign()) {
        // Only the top corners: the lower rounded edge lies below the bar.
        setMask(RoundRectRegion(width(), height() + 5).intersected(QRect(0, 0, width(), height())));
    } else {
        clearMask();
    }
}

void CWndPopoTitle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const platform::ui::Rect client{0, 0, width(), height()};
    DrawPopupGradient(&p, client, false);
    const QString caption = parentWidget() ? parentWidget()->windowTitle() : QString();
    if (caption.isEmpty()) return;
    const platform::ui::Rect textRect{client.left + 10, client.top + 4, client.right - DpiScaleDamped(30),
                                      client.top + 26};
    platform::ui::DrawTextLine(&p, textRect, caption, GetGlobalFont()->GetNormalFont(), GetTitleTextColor(),
                               platform::ui::AlignLeft);
}
