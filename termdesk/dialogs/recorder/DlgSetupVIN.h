// CDlgSetupVIN: the vehicle-identity page (template 4029) of both recorder
// hosts: VIN (4232, at most 17 characters), plate number (4227) and plate class
// (4229, at most 12 each), sent with word 82H as "VIN", "CARID" and "SORT".
// Its two forms differ in the read word and the title: the 2003 form (the
// default) reads word 06H under title 20140, the 2012 form (SetStandard(1))
// word 05H under title 20141. The host owns the page; UI thread only.
#pragma once

#include "termdesk/dialogs/recorder/RecorderPage.h"

class TERMDESK_API CDlgSetupVIN : public CRecorderPage {
public:
    static constexpr int kTemplateId = 4029;
    static constexpr int kReadWord2003 = 0x06;
    static constexpr int kReadWord2012 = 0x05;
    static constexpr int kVinId = 4232;
    static constexpr int kPlateId = 4227;
    static constexpr int kClassId = 4229;

    CDlgSetupVIN();

    bool OnInitDialog() override;
    // 1: the 2012 form, otherwise the 2003 form.
    void SetStandard(int flag);
    int Standard() const { return m_n2012; }
    void OnSet() override;
    std::wstring DescribeParam() override;

protected:
    Json::Value SetParam() override;
    void ClearAnswer() override;
    void ReadAnswer(const Json::Value& answer) override;
    std::vector<int> InputIds() const override { return {kVinId, kPlateId, kClassId}; }

private:
    struct Texts {
        std::wstring vin, plate, plateClass;
    };
    Texts m_send;
    Texts m_answer;
    int m_n2012 = 0;
};
