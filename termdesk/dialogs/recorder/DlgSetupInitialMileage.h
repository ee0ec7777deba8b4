// CDlgSetupInitialMileage: the initial-mileage page (template 4061) of the 2012
// recorder host: the mileage in units of 0.1 km (4388, digits, at most eight:
// 0 to 99999999). Get reads word 03H and takes the integer "INITMILE" of a
// 2012 answer; Set sends word C4H with the typed digits as the text
// "INITMILE". The edit stays enabled while a command runs. The host owns the
// page; UI thread only.
#pragma once

#include "termdesk/dialogs/recorder/RecorderPage.h"

class TERMDESK_API CDlgSetupInitialMileage : public CRecorderPage {
public:
    static constexpr int kTemplateId = 4061;
    static constexpr int kReadWord = 0x03;
    static constexpr int kMileageId = 4388;

    CDlgSetupInitialMileage();

    bool OnInitDialog() override;
    void OnSet() override;
    std::wstring DescribeParam() override;

protected:
    Json::Value SetParam() override;
    void ClearAnswer() override { m_strAnswer.clear(); }
    void ReadAnswer(const Json::Value& answer) override;
    std::vector<int> InputIds() const override { return {}; }

private:
    std::wstring m_strSend;
    std::wstring m_strAnswer;
};
