// CDlgCallPhone: the command dialog of the call-back (0x8400), template 4023:
// a call kind (normal call or listen in) and the number the terminal calls. A
// listen-in needs the user's audio-monitoring right.
// The main window owns it; UI thread only.
#pragma once

#include <string>

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgCallPhone : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4023;
    static constexpr int kMsgId = 0x8400;

    CDlgCallPhone();

    bool OnInitDialog() override;
    void OnBtnSet();

    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;

private:
    int m_nKind = 0;            // item data of the call kind: 0 normal, 1 listen in
    std::wstring m_strPhone;
};
