// CWndChildBase: a plain child window whose drag with the left mouse button moves
// its direct parent (the popup title bar is one). UI thread only.
#pragma once

#include <cstdint>

#include <QWidget>

#include "termdesk/controls/DragMove.h"
#include "termdesk/controls/TermdeskExport.h"

class TERMDESK_API CWndChildBase : public QWidget {
public:
    explicit CWndChildBase(QWidget* parent = nullptr);

    bool IsDragging() const { return m_drag.IsDragging(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    DragMove m_drag;
};
