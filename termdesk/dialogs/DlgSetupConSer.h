// CDlgSetupConSer: the terminal control "connect to a given server" (0x8105,
// command word 2), template 4017 (window kind 9). Connection control 0
// (radio 4148, at start) switches the terminal to the server of the fields, every
// field required; 1 (radio 4154) switches it back to its former default server.
// The five text fields take ASCII only (CEditCheck): a refused character brings
// the error balloon (title text 12701, text 12709) on that field. The ports and
// the time limit are numbers of 0 to 65535 (CEditBounds). The access point, user
// name, address, ports and time limit are remembered between uses; the dial-up
// password and the authentication code never are, and the result row leaves
// their values out. The main window owns the dialog; UI thread only.
#pragma once

#include <cstdint>

#include "termdesk/dialogs/bodies/ControlBodies.h"
#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSetupConSer : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4017;
    static constexpr int kMessageId = 0x8105;
    // The notification the ASCII fields post when they refused a character.
    static constexpr uint32_t WM_EDIT_CHECK_REJECTED = 0x3401;

    CDlgSetupConSer();

    bool OnInitDialog() override;
    void OnSend();
    void OnSwitchToGiven() { m_byControl = 0; }
    void OnSwitchBack() { m_byControl = 1; }
    // Shows the error balloon on the refusing field (a CEditCheck of this dialog).
    intptr_t OnEditCheckRejected(intptr_t edit);

    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;

protected:
    intptr_t OnWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool* handled) override;

private:
    ServerConnectValues m_values;
    uint8_t m_byControl = 0;
};
