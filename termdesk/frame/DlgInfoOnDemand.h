// CDlgInfoOnDemand: the command dialog of the information on-demand menu
// (0x8303), template 4014: a setting type (delete all, update, append, modify)
// and four rows of information type (0 to 255) and content. The contents go
// into configuration item 126 at their types for every reply that succeeded,
// so that the alarm plug-ins can show the text of a reported information type.
// The main window owns it; UI thread only.
#pragma once

#include <string>

#include "termdesk/frame/BaseDlg.h"

class CEditBounds;
class CXGroupBox;
class QRadioButton;

class TERMDESK_API CDlgInfoOnDemand : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4014;
    static constexpr int kMsgId = 0x8303;

    CDlgInfoOnDemand();
    ~CDlgInfoOnDemand() override;

    bool OnInitDialog() override;
    void OnTypeClicked(int type);
    void OnBtnSet();
    int SettingType() const { return m_byType; }

    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;

private:
    void InitLangTexts();
    void EnableRows(bool enable);
    void RememberRowTexts();

    CXGroupBox* m_grpType = nullptr;
    CXGroupBox* m_grpItems = nullptr;
    QRadioButton* m_btnType[4] = {};
    CEditBounds* m_editId[4] = {};
    uint8_t m_byType = 0;
    std::wstring m_strId[4];
    std::wstring m_strContent[4];
};
