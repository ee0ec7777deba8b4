// CDlgChildBase: the base of dialogs that live inside another window (the main
// window, every command dialog). It is a child widget, not a window of its own;
// dragging an empty spot of it with the left mouse button moves the top-level window
// that contains it (however deep it is nested). UI thread only.
#pragma once

#include "termdesk/controls/DialogBase.h"
#include "termdesk/controls/DragMove.h"

class TERMDESK_API CDlgChildBase : public CDialogBase {
public:
    CDlgChildBase(int templateId, QWidget* parent);

    bool IsDragging() const { return m_drag.IsDragging(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    DragMove m_drag;
};
