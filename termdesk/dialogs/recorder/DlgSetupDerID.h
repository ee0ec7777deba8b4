// CDlgSetupDerID: the driver page (template 4028) of the 2003 recorder host:
// the driver code (4224, 0 to 16777215, sent as the integer "GDI") and the
// driving-licence number (4226, at most 18 characters, sent as "GCP"). Get
// reads word 01H, Set sends word 81H; both fields must be filled for a Set.
// A driver code outside its range is brought into it when the edit is left
// and again on Set. The host owns the page; UI thread only.
#pragma once

#include "termdesk/dialogs/recorder/RecorderPage.h"

class CEditBounds;

class TERMDESK_API CDlgSetupDerID : public CRecorderPage {
public:
    static constexpr int kTemplateId = 4028;
    static constexpr int kReadWord = 0x01;
    static constexpr int kDriverId = 4224;
    static constexpr int kLicenceId = 4226;
    static constexpr int kMaxDriverCode = 16777215;
    static constexpr int kLicenceLength = 18;

    CDlgSetupDerID();

    bool OnInitDialog() override;
    void OnSet() override;
    bool CheckInput() override;
    std::wstring DescribeParam() override;

protected:
    Json::Value SetParam() override;
    void ClearAnswer() override;
    void ReadAnswer(const Json::Value& answer) override;
    std::vector<int> InputIds() const override { return {kDriverId, kLicenceId}; }

private:
    CEditBounds* m_editDriver = nullptr;
    std::wstring m_strDriver;
    std::wstring m_strLicence;
    std::wstring m_strDriverAnswer;
    std::wstring m_strLicenceAnswer;
};
