// CDlgCDMAData: the command dialog of the downlink transparent data (0x8900),
// template 4036: a message type (0 to 255) and a content of at most 1,024
// characters passed through to the terminal.
// The main window owns it; UI thread only.
#pragma once

#include <string>

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgCDMAData : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4036;
    static constexpr int kMsgId = 0x8900;

    CDlgCDMAData();

    bool OnInitDialog() override;
    void OnBtnSet();

    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;

private:
    std::wstring m_strType;
    std::wstring m_strContent;
};
