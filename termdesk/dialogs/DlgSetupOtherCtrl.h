// CDlgSetupOtherCtrl: the JT/T 808 terminal control (0x8105), template 4018
// (window kind 10): one of five command words picked by radio (3 power off at
// start, 4 reset, 5 factory settings, 6 close data communication, 7 close all
// wireless communication), sent as {"Command": word} on the paced road. The
// main window owns the dialog; UI thread only.
#pragma once

#include "termdesk/dialogs/control/TransparentRunDlg.h"

class TERMDESK_API CDlgSetupOtherCtrl : public CTransparentRunDlg {
public:
    static constexpr int kTemplateId = 4018;
    static constexpr int kMessageId = 0x8105;

    CDlgSetupOtherCtrl();

    bool OnInitDialog() override;
    void EnableControls(bool enable) override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;
    void OnPickCommand(int word);
    void OnSend();

private:
    int m_nCommand = 3;
};
