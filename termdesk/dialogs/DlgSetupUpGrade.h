// CDlgSetupUpGrade: the terminal control "wireless upgrade" (0x8105, command
// word 1), template 4016 (window kind 8): the upgrade server's URL, dial-up
// access, address and ports, maker id, hardware and firmware version and a time
// limit, every one optional, none holding ';'. The ports and the time limit are
// numbers of 0 to 65535 (CEditBounds). Every field but the dial-up password is
// remembered between uses; the result row leaves the password's value out. The
// main window owns the dialog; UI thread only.
#pragma once

#include "termdesk/dialogs/bodies/ControlBodies.h"
#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSetupUpGrade : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4016;
    static constexpr int kMessageId = 0x8105;

    CDlgSetupUpGrade();

    bool OnInitDialog() override;
    void OnSend();

    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;

private:
    WirelessUpgradeValues m_values;
};
