#include "termdesk/controls/DlgChildBase.h"

#include <QMouseEvent>

CDlgChildBase::CDlgChildBase(int templateId, QWidget* parent) : CDialogBase(templateId, parent) {
    setWindowFlags(Qt::Widget);
}

void CDlgChildBase::mousePressEvent(QMouseEvent* event) {
    m_drag.Press(event);
    event->accept();  // not passed on: an enclosing window would move as well
}

void CDlgChildBase::mouseMoveEvent(QMouseEvent* event) {
    m_drag.Move(event, window());
    event->accept();  // not passed on: an enclosing window would move as well
}

void CDlgChildBase::mouseReleaseEvent(QMouseEvent* event) {
    if (m_drag.IsDragging()) {
        m_drag.Release(event, window());
        setFocus(Qt::MouseFocusReason);
    }
    event->accept();  // not passed on: an enclosing window would move as well
}
