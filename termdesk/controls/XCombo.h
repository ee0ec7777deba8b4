// CXCombo: the in-cell chooser of the multi-column list: an advanced combo whose
// owner is the list, and which tells the list when the user is done
// (WM_XCOMBOLIST_COMPLETE) or cancels (WM_XCOMBOLIST_VK_ESCAPE), sent at once. A focus
// loss to any window but its own drop-down sends both, escape first. UI thread only.
#pragma once

#include "termdesk/controls/AdvComboBox.h"

class TERMDESK_API CXCombo : public CAdvComboBox {
public:
    // The list is the parent, the owner of the notifications and the receiver.
    explicit CXCombo(QWidget* list);

    void OnComboEscape() override;
    void OnComboComplete() override;
    // Clears the list; nothing more is sent.
    void DetachList() { m_pList = nullptr; }

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    QWidget* m_pList;
};
