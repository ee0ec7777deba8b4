// CPlatformAckDlg: what the three dialogs that answer the upper platform
// (supervision, handling report, check post) share. Each sends a 596-byte
// _tag809PlatformAck through hubwire's inter-platform answer (7/2) and shows
// the outcome: result 0, tip 11008 and the request to close the window
// (WM_CLOSE_COMMAND_WINDOW to the command window); any other result, the error
// tip; then the inputs come back. Confirm is button 4000 (or a WM_COMMAND of
// it), close button 3032; Enter and Escape do nothing. A confirm while an
// answer is on its way is ignored. No tree, no result list, no JSON command.
//
// UI thread only; the answer's message arrives posted by hubwire's callback
// (CMngCmdSlot) as the dialog's result message, wParam the _tagMngCmdMsg*.
#pragma once

#include "termdesk/frame/BaseDlg.h"
#include "termdesk/frame/manage/MngCmdSlot.h"
#include "termdesk/frame/manage/MngRecords.h"

class TERMDESK_API CPlatformAckDlg : public CBaseDlg {
public:
    static constexpr int kConfirmId = 4000;
    static constexpr int kCancelId = 3032;

    void OnOK() override {}
    void OnCancel() override {}
    Json::Value BuildParam() override { return Json::Value(); }
    virtual void OnConfirm() = 0;
    bool IsSending() const { return m_bSending; }

protected:
    CPlatformAckDlg(int templateId, uint32_t resultMsg, QWidget* parent);
    // Disables the inputs and sends; a refusal by hubwire ends at once (error tip).
    void SendAck(const _tag809PlatformAck& ack);
    // The answer's result code (only for the answer sent last).
    virtual void OnAckResult(int code) = 0;
    // Tip and close request, or error tip; the inputs come back.
    void FinishAck(int code);
    intptr_t OnWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool* handled) override;

    CMngCmdSlot m_hCommand;
    bool m_bSending = false;

private:
    uint32_t m_resultMsg;
};
