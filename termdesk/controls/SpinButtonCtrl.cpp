/*
 * Arrow clicks and the buddy's Up and Down keys, caught by an event filter, meet in Propose, which
 * passes the step to the owner's handler. The filter sits on one buddy at a time, and the stored
 * range is not applied to a step here.
 */
#include "termdesk/controls/SpinButtonCtrl.h"

#include <QKeyEvent>
#include <QToolButton>

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* parent) : QWidget(parent) {
    m_up = new QToolButton(this);
    m_down = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    QObject::connect(m_up, &QToolButton::clicked, this, [this] { Propose(1); });
    QObject::connect(m_down, &QToolButton::clicked, this, [this] { Propose(-1); });
}

CSpinButtonCtrl::~CSpinButtonCtrl() {
    if (m_buddy) m_buddy->removeEventFilter(this);
}

void CSpinButtonCtrl::SetBuddy(QWidget* buddy) {
    if (m_buddy) m_buddy->removeEventFilter(this);
    m_buddy = buddy;
    if (m_buddy) m_buddy->installEventFilter(this);
}

void CSpinButtonCtrl::SetRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
}

void CSpinButtonCtrl::Propose(int delta) {
    if (isEnabled() && m_onDelta) m_onDelta(delta);
}

bool CSpinButtonCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Propose(key == Qt::Key_Up ? 1 : -1);
            // The key is swallowed even when Propose does nothing, as for a disabled control, so
            // the buddy does not act on Up or Down itself.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CSpinButtonCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // An odd pixel goes to the lower button: height 21 gives 10 and 11.
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}
