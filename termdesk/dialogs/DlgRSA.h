// CDlgRSA: the platform's RSA public key for the terminals (0x8A00), template
// 4027 (window kind 21): the public exponent e (digits, at most 9) and the
// modulus n as text (at most 128 characters), both required, sent as
// {"E": e, "N_S": n}. Nothing is remembered between uses. The main window owns
// the dialog; UI thread only.
#pragma once

#include "termdesk/dialogs/bodies/ControlBodies.h"
#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgRSA : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4027;
    static constexpr int kMessageId = 0x8A00;

    CDlgRSA();

    bool OnInitDialog() override;
    void OnSend();

    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;

private:
    RsaKeyValues m_values;
};
