// CDlgPosTrack: the command dialog of the temporary position tracking (0x8202),
// template 4026: a reporting interval (0 to 1,800 s, 0 stops the tracking) and a
// validity period (0 to 65,535 s).
// The main window owns it; UI thread only.
#pragma once

#include <string>

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgPosTrack : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4026;
    static constexpr int kMsgId = 0x8202;

    CDlgPosTrack();

    bool OnInitDialog() override;
    void OnBtnSet();

    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;

private:
    std::wstring m_strInterval;
    std::wstring m_strValidity;
};
