/*
 * Forwards the end of input in the combo to the list as messages, until DetachList clears the
 * pointer.
 */
#include "termdesk/controls/XCombo.h"

#include <QFocusEvent>

#include "platform/ui/Message.h"
#include "termdesk/controls/EditMessages.h"

CXCombo::CXCombo(QWidget* list) : CAdvComboBox(list, list), m_pList(list) {}

void CXCombo::OnComboEscape() {
    if (m_pList != nullptr) platform::ui::SendWindowMessage(m_pList, WM_XCOMBOLIST_VK_ESCAPE, 0, 0);
}

void CXCombo::OnComboComplete() {
    if (m_pList != nullptr) platform::ui::SendWindowMessage(m_pList, WM_XCOMBOLIST_COMPLETE, 0, 0);
}

void CXCombo::focusOutEvent(QFocusEvent* event) {
    CAdvComboBox::focusOutEvent(event);
    // A popup taking the focus, such as the drop-down, must not end the input.
    if (event->reason() != Qt::PopupFocusReason && m_pList != nullptr)
        platform::ui::SendWindowMessage(m_pList, WM_XCOMBOLIST_COMPLETE, 0, 0);
}
