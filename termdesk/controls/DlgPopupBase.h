// CDlgPopupBase: the base of the borderless popup dialogs (pickers). It paints a
// body with a 1-pixel frame (m_dwRGBDlgPopupBase around m_dwRGBDlgPopupBaseBK)
// through a CMemDCEx, owns a title bar (CWndPopoTitle, control id 300, at (1, 1),
// width - 2 wide and DpiScaleDamped(30) high) and a drop shadow (CWndShadow,
// attached in OnInitDialog), and is dragged by any spot of its body that is not a
// control. Without a flat theme its corners are rounded (6 x 6).
// Hooks for derived popups: OnCreateBody (at creation, after the title bar),
// OnPaintBody (the off-screen painter, client coordinates), OnSizeBody (after the
// title bar is laid out), MoveChildTo. UI thread only.
#pragma once

#include "termdesk/controls/DialogBase.h"
#include "termdesk/controls/DragMove.h"
#include "termdesk/controls/WndShadow.h"

class CWndPopoTitle;
class QPainter;

class TERMDESK_API CDlgPopupBase : public CDialogBase {
public:
    static constexpr int kTitleId = 300;

    CDlgPopupBase(int templateId, QWidget* parent);
    ~CDlgPopupBase() override;

    bool OnInitDialog() override;
    void SetTitle(const QString& text);
    int TitleHeight() const { return m_nTitleHeight; }
    CWndPopoTitle* TitleBar() const { return m_pTitle; }
    CWndShadow* Shadow() { return &m_shadow; }

    virtual int OnCreateBody() { return 0; }
    virtual void OnPaintBody(QPainter*) {}
    virtual void OnSizeBody(int, int, int) {}
    virtual void MoveChildTo(int x, int y, QWidget* child);

protected:
    int OnCreate() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CWndPopoTitle* m_pTitle = nullptr;
    CWndShadow m_shadow;
    int m_nTitleHeight;
    DragMove m_drag;
};
