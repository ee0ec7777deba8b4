// CDlgSetupEvent: the command dialog of the event setting (0x8301), template
// 4013: a setting type (delete all, update, append, modify, delete listed) and
// four rows of event ID (0 to 255) and content. The contents go into
// configuration item 125 at their IDs for every reply that succeeded, so that
// the alarm plug-ins can show the text of a reported event.
// The main window owns it; UI thread only.
#pragma once

#include <string>

#include "termdesk/frame/BaseDlg.h"

class CEditBounds;
class CXGroupBox;
class QRadioButton;

class TERMDESK_API CDlgSetupEvent : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4013;
    static constexpr int kMsgId = 0x8301;

    CDlgSetupEvent();
    ~CDlgSetupEvent() override;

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
    QRadioButton* m_btnType[5] = {};
    CEditBounds* m_editId[4] = {};
    uint8_t m_byType = 0;
    std::wstring m_strId[4];
    std::wstring m_strContent[4];
};
