/*
 * Runs one answer at a time. SendAck locks the inputs and starts the command; the posted result
 * comes back through OnWindowMessage to the derived class's OnAckResult, while a refused start
 * goes straight to FinishAck. m_bSending guards both ends: no confirm gets in while it is set, and
 * no result is passed on once it is cleared.
 */
#include "termdesk/frame/manage/PlatformAckDlg.h"

#include "basekit/foundation/text/ErrorString.h"
#include "platform/ui/Message.h"
#include "termdesk/frame/WindowMessages.h"
#include "termdesk/frame/manage/ManageCommon.h"

CPlatformAckDlg::CPlatformAckDlg(int templateId, uint32_t resultMsg, QWidget* parent)
    : CBaseDlg(templateId, parent), m_hCommand(this, resultMsg), m_resultMsg(resultMsg) {
    m_bNoResultList = true;
    m_btnOk = new CCxTextButton(this);
    platform::ui::SetControlId(m_btnOk, kConfirmId);
    m_btnCancel = new CCxTextButton(this);
    platform::ui::SetControlId(m_btnCancel, kCancelId);
    connect(m_btnOk, &QAbstractButton::clicked, this, [this] {
        if (!m_bSending) OnConfirm();
    });
    connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
}

void CPlatformAckDlg::SendAck(const _tag809PlatformAck& ack) {
    EnableControls(false);
    m_bSending = true;
    int r = m_hCommand.Start(&HUBWIRE_MCAck809Platform, &ack);
    if (r != 0) FinishAck(r);  // no answer will come
}

void CPlatformAckDlg::FinishAck(int code) {
    m_bSending = false;
    // With the handle gone, a message of this command still in the queue no longer passes
    // IsCurrent.
    m_hCommand.Release();
    if (code == 0) {
        manage::ShowTip(manage::LangText(11008));
        RequestClose();
    } else {
        manage::ShowTip(IDIRErrorString(code));
    }
    EnableControls(true);
}

intptr_t CPlatformAckDlg::OnWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool* handled) {
    // A stale result is marked handled too, but never reaches OnAckResult.
    if (msg == m_resultMsg) {
        *handled = true;
        auto* message = reinterpret_cast<_tagMngCmdMsg*>(wParam);
        // Released by the window layer after this returns.
        if (m_bSending && m_hCommand.IsCurrent(message)) OnAckResult(int(message->nMsgCode));
        return 0;
    }
    // This path bypasses the button, so it needs its own check for an answer on its way.
    if (msg == WM_COMMAND_MSG && LowWord(wParam) == kConfirmId) {
        *handled = true;
        if (!m_bSending) OnConfirm();
        return 0;
    }
    return CBaseDlg::OnWindowMessage(msg, wParam, lParam, handled);
}
