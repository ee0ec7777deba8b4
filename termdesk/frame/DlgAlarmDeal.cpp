#include "termdesk/frame/DlgAlarmDeal.h"

#include <QPlainTextEdit>

#include "platform/ui/Message.h"
#include "termdesk/frame/WindowMessages.h"

CDlgAlarmDeal::CDlgAlarmDeal() : CBaseDlg(kTemplateId) { m_bNoResultList = true; }

int CDlgAlarmDeal::OnCreate() {
    m_editHandle = new QPlainTextEdit(this);
    platform::ui::SetControlId(m_editHandle, kHandleTextId);
    m_editHandle->setPlainText(QString::fromStdWString(m_strHandleText));
    return CBaseDlg::OnCreate();
}

void CDlgAlarmDeal::SetHandleText(const std::wstring& text) {
    m_strHandleText = text;
    if (m_editHandle) m_editHandle->setPlainText(QString::fromStdWString(text));
}

intptr_t CDlgAlarmDeal::OnWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool* handled) {
    if (msg == WM_COMMAND_MSG && LowWord(wParam) == kConfirmId) {
        *handled = true;
        ++m_nConfirms;
        return 0;
    }
    return CBaseDlg::OnWindowMessage(msg, wParam, lParam, handled);
}
