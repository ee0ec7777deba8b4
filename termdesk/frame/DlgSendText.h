// CDlgSendText: the command dialog of the text message (0x8300), template 4020:
// four flag boxes (urgent, terminal display, read aloud, advertising screen) and
// a text of at most 1,024 bytes once encoded. The text of edit 4167 is
// remembered between uses. The main window owns it; UI thread only.
#pragma once

#include <string>

#include "termdesk/frame/BaseDlg.h"

class CGuiCheckBox;
class CXGroupBox;

class TERMDESK_API CDlgSendText : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4020;
    static constexpr int kMsgId = 0x8300;
    static constexpr int kMaxBytes = 1024;

    CDlgSendText();

    bool OnInitDialog() override;
    void OnBtnSet();

    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;

private:
    CXGroupBox* m_grpFlag = nullptr;
    CXGroupBox* m_grpText = nullptr;
    CXGroupBox* m_grpList = nullptr;
    CGuiCheckBox* m_chkUrgent = nullptr;
    CGuiCheckBox* m_chkDisplay = nullptr;
    CGuiCheckBox* m_chkTts = nullptr;
    CGuiCheckBox* m_chkAdScreen = nullptr;
    uint8_t m_byFlag = 0;
    std::wstring m_strText;
};
