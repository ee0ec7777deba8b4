// CDlgCarCtrl: the JT/T 808 vehicle control (0x8500), template 4024 (window
// kind 19): the control flag picked in list 4207 (item data 0, or 1 = doors
// locked) goes out as {"CTLA": flag} on the paced road. The main window owns
// the dialog; UI thread only.
#pragma once

#include "termdesk/dialogs/control/TransparentRunDlg.h"

class TERMDESK_API CDlgCarCtrl : public CTransparentRunDlg {
public:
    static constexpr int kTemplateId = 4024;
    static constexpr int kMessageId = 0x8500;

    CDlgCarCtrl();

    bool OnInitDialog() override;
    void EnableControls(bool enable) override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;
    void OnSend();

private:
    int m_nFlag = 0;
};
