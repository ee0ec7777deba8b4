// CDlgInfoService: the command dialog of the information service (0x8304), template
// 4022: an information type (0 to 255) and a text of at most 127 characters.
// The main window owns it; UI thread only.
#pragma once

#include <string>

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgInfoService : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4022;
    static constexpr int kMsgId = 0x8304;

    CDlgInfoService();

    bool OnInitDialog() override;
    void OnBtnSet();

    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;

private:
    std::wstring m_strType;
    std::wstring m_strText;
};
