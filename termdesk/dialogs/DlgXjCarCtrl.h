// CDlgXjCarCtrl: the vehicle restriction command (0x8F00), template 4055
// (window kind 46): restrict (radio 4374, control byte 1) or release (4375,
// byte 2), sent through the transparent run. A reply counts as done only when
// it is exactly 4 bytes with the fourth 0 (else 6); a failed call gives 22.
// The main window owns the dialog; UI thread only.
#pragma once

#include "termdesk/dialogs/control/TransparentRunDlg.h"

class TERMDESK_API CDlgXjCarCtrl : public CTransparentRunDlg {
public:
    static constexpr int kTemplateId = 4055;
    static constexpr int kMessageId = 0x8F00;

    CDlgXjCarCtrl();

    bool OnInitDialog() override;
    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
    std::wstring DescribeParam() override;
    void OnSend();

private:
    void SendToTarget(const std::string& dev);
    uint8_t m_control = 1;
};
