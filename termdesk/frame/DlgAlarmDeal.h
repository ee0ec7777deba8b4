// CDlgAlarmDeal: the alarm-handling dialog of window kinds 100 and 101,
// template 4019, without vehicle tree and result list. Only what the main
// window hands it stands yet: the handling text (shown in the handling-content
// edit 4161), the keep-open flag of kind 101, and the confirm button (control
// 4000) that a posted click reaches; it sends nothing. The main window owns it;
// UI thread only.
#pragma once

#include <string>

#include "termdesk/frame/BaseDlg.h"

class QPlainTextEdit;

class TERMDESK_API CDlgAlarmDeal : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4019;
    static constexpr int kConfirmId = 4000;
    static constexpr int kHandleTextId = 4161;

    CDlgAlarmDeal();

    // The text of the handling content, copied.
    void SetHandleText(const std::wstring& text);
    const std::wstring& HandleText() const { return m_strHandleText; }
    // How often the confirm button was pressed (a click or a posted WM_COMMAND).
    int ConfirmCount() const { return m_nConfirms; }

    bool m_bKeepOpen = false;

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }

protected:
    int OnCreate() override;
    intptr_t OnWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool* handled) override;

private:
    std::wstring m_strHandleText;
    QPlainTextEdit* m_editHandle = nullptr;
    int m_nConfirms = 0;
};
