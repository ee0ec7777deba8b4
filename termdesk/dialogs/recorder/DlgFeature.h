// CDlgFeature: the characteristic-coefficient page (template 4031) of the 2003
// recorder host: one coefficient (4241, 0 to 16777215, "0" at first); Get reads
// word 04H ("FEA"), Set sends word C3H with "VER" 2003 and "FEA". A value
// outside the range is brought into it when the edit is left and again on Set.
// The host owns the page; UI thread only.
#pragma once

#include "termdesk/dialogs/recorder/RecorderPage.h"

class CEditBounds;

class TERMDESK_API CDlgFeature : public CRecorderPage {
public:
    static constexpr int kTemplateId = 4031;
    static constexpr int kReadWord = 0x04;
    static constexpr int kCoefficientId = 4241;
    static constexpr int kMaxCoefficient = 16777215;

    CDlgFeature();

    bool OnInitDialog() override;
    void OnSet() override;
    std::wstring DescribeParam() override;

protected:
    Json::Value SetParam() override;
    void ClearAnswer() override { m_strAnswer.clear(); }
    void ReadAnswer(const Json::Value& answer) override;
    std::vector<int> InputIds() const override { return {kCoefficientId}; }

private:
    CEditBounds* m_editCoefficient = nullptr;
    std::wstring m_strSend = L"0";
    std::wstring m_strAnswer;
};
