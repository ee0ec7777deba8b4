// CDlgSetupPulseCoefficient: the pulse-coefficient page (template 4060) of the
// 2012 recorder host: the recorder clock (date picker 4245, time picker 4246)
// and the pulse coefficient (4386, 0 to 65535). Get reads word 04H of a 2012
// answer ("DTM" into the pickers, "FEA" into the edit); Set sends word C3H
// with "VER" 2012, the clock as the twelve digits of "RDTM" and "FEA". A
// coefficient above 65535 is refused (the recorder keeps 16 bits). The host
// owns the page; UI thread only.
#pragma once

#include "termdesk/dialogs/recorder/RecorderPage.h"

class TERMDESK_API CDlgSetupPulseCoefficient : public CRecorderPage {
public:
    static constexpr int kTemplateId = 4060;
    static constexpr int kReadWord = 0x04;
    static constexpr int kDateId = 4245;
    static constexpr int kTimeId = 4246;
    static constexpr int kCoefficientId = 4386;
    static constexpr int kMaxCoefficient = 65535;

    CDlgSetupPulseCoefficient();

    bool OnInitDialog() override;
    void OnSet() override;
    bool CheckInput() override;
    std::wstring DescribeParam() override;

protected:
    Json::Value SetParam() override;
    void ClearAnswer() override;
    void ReadAnswer(const Json::Value& answer) override;
    std::vector<int> InputIds() const override { return {kDateId, kTimeId, kCoefficientId}; }

private:
    SYSTEMTIME m_timeSend{};
    SYSTEMTIME m_timeAnswer{};
    std::wstring m_strSend;
    std::wstring m_strAnswer;
};
