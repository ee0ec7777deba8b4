// CDlgMulti: the modal multi-device picker. A popup (template 4041) with its own
// vehicle tree in multi-choice mode, filled at once, and a confirm button
// (control 1): confirming takes the tree's checked devices and ends with IDOK;
// the title bar's close button ends without any. CBaseDlg::SelectMultiDevices
// runs it on its stack; the popup owns its tree. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "termdesk/controls/DlgPopupBase.h"

class CCxButton;
class CDlgTree;

class TERMDESK_API CDlgMulti : public CDlgPopupBase {
public:
    static constexpr int kTemplateId = 4041;
    static constexpr int kConfirmId = 1;

    CDlgMulti();
    ~CDlgMulti() override;

    bool OnInitDialog() override;
    const std::vector<std::string>& ChosenDevices() const { return m_vecChosen; }
    CDlgTree* GetTree() const { return m_pTree; }
    CCxButton* GetConfirmButton() const { return m_btnConfirm; }

    void OnOK() override {}  // Enter does not confirm: only the button does

protected:
    int OnCreateBody() override;
    void OnSizeBody(int type, int cx, int cy) override;

private:
    void OnConfirm();

    CCxButton* m_btnConfirm = nullptr;
    CDlgTree* m_pTree = nullptr;
    std::vector<std::string> m_vecChosen;
    bool m_bSingleChoice = false;  // the picker's tree is always multi-choice
};
