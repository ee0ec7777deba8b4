#include "termdesk/controls/WndChildBase.h"

#include <QMouseEvent>

CWndChildBase::CWndChildBase(QWidget* parent) : QWidget(parent) {}

void CWndChildBase::mousePressEvent(QMouseEvent* event) {
    m_drag.Press(event);
    event->accept();  // not passed on: the parent would move as well
}

void CWndChildBase::mouseMoveEvent(QMouseEvent* event) {
    m_drag.Move(event, parentWidget());
    event->accept();  // not passed on: the parent would move as well
}

void CWndChildBase::mouseReleaseEvent(QMouseEvent* event) {
    if (m_drag.IsDragging()) {
        m_drag.Release(event, parentWidget());
        setFocus(Qt::MouseFocusReason);
    }
    event->accept();  // not passed on: the parent would move as well
}
