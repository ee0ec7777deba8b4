/*
 * Turns mouse events into window moves from the steps between global pointer positions, which,
 * unlike local ones, do not shift with the moving window.
 */
#include "termdesk/controls/DragMove.h"

#include <QMouseEvent>
#include <QWidget>

bool DragMove::Press(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_bDragging) return false;
    m_bDragging = true;
    m_ptLast = event->globalPosition().toPoint();
    return false;
}

bool DragMove::MoveTo(const QPoint& current, QWidget* target) {
    const QPoint delta = current - m_ptLast;
    m_ptLast = current;
    if (target == nullptr || delta.isNull()) return false;
    // A pointer step from (100, 100) to (105, 98) takes a window at (20, 30) to (25, 28).
    target->move(target->pos() + delta);
    return true;
}

bool DragMove::Move(QMouseEvent* event, QWidget* target) {
    if (!m_bDragging) return false;
    // A refused move leaves m_ptLast as it was, so the next accepted move or the release covers
    // the whole distance at once.
    if (event->buttons() != Qt::LeftButton || event->modifiers() != Qt::NoModifier) return false;
    return MoveTo(event->globalPosition().toPoint(), target);
}

bool DragMove::Release(QMouseEvent* event, QWidget* target) {
    if (event->button() != Qt::LeftButton || !m_bDragging) return false;
    const bool moved = MoveTo(event->globalPosition().toPoint(), target);
    m_bDragging = false;
    return moved;
}
