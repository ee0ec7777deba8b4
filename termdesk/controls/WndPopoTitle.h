// CWndPopoTitle: the title bar of a popup (CDlgPopupBase makes it, control id 300):
// a vertical gradient from m_dwRGBWndPopoTitle[0] to [1], the popup's window title in
// the normal shared font and m_dwRGBWndPopoTitle[2] from x = 10 (clipped before the
// close button), and a skinned close button (CCxButton, control id 2000,
// "dlg_btn_exit.jpg" / "dlg_btn_exit_over.jpg") at 5 pixels from the right and 4
// from the top, which sends WM_CLOSE to the popup (without those pictures: a
// square platform button of the bar's height - 8 with a close mark "×").
// Dragging the bar moves the popup.
// Without a flat theme its top corners are rounded like the popup's. UI thread only.
#pragma once

#include "termdesk/controls/CxButton.h"
#include "termdesk/controls/WndChildBase.h"

class TERMDESK_API CWndPopoTitle : public CWndChildBase {
public:
    static constexpr int kCloseId = 2000;

    explicit CWndPopoTitle(QWidget* parent);

    int Height() const { return m_nHeight; }
    void SetHeight(int height) { m_nHeight = height; }
    CCxButton* CloseButton() { return &m_btnClose; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CCxButton m_btnClose;
    int m_nHeight;
};
