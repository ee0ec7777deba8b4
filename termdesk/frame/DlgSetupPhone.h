// CDlgSetupPhone: the command dialog of the phone book (0x8401), template 4012:
// a setting type (delete all, update, append, modify) and four rows of contact
// name, call flag (incoming, outgoing, both) and number. A row is used when its
// name is not empty; a used row needs a number, and two rows may not hold the
// same name. Nothing is remembered. The main window owns it; UI thread only.
#pragma once

#include <string>

#include "termdesk/frame/BaseDlg.h"

class CXGroupBox;
class QComboBox;
class QRadioButton;

class TERMDESK_API CDlgSetupPhone : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4012;
    static constexpr int kMsgId = 0x8401;

    CDlgSetupPhone();
    ~CDlgSetupPhone() override;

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
    void FillFlagCombo(QComboBox* list);

    CXGroupBox* m_grpType = nullptr;
    CXGroupBox* m_grpItems = nullptr;
    QRadioButton* m_btnType[4] = {};
    QComboBox* m_cboFlag[4] = {};
    uint8_t m_byType = 0;
    uint8_t m_byFlag[4] = {};
    std::wstring m_strContact[4];
    std::wstring m_strPhone[4];
};
