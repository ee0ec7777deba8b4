// DragMove: the drag state shared by the window bases whose drag with the left
// mouse button moves a window (CDlgChildBase, CWndChildBase, CDlgPopupBase). The
// owner feeds its mouse events; the window to move is given with each event.
//   Press (left, not dragging): dragging starts at the event's global position.
//   Move: only with exactly the left button held and no modifier key, the target
//         moves by (current - last) and last becomes current.
//   Release (left, dragging): the same move, then dragging ends.
// The drag ends only at a release. UI thread only.
#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

class DragMove {
public:
    // Each returns true when it moved the target.
    bool Press(QMouseEvent* event);
    bool Move(QMouseEvent* event, QWidget* target);
    bool Release(QMouseEvent* event, QWidget* target);
    bool IsDragging() const { return m_bDragging; }

private:
    bool MoveTo(const QPoint& current, QWidget* target);

    bool m_bDragging = false;
    QPoint m_ptLast;
};
