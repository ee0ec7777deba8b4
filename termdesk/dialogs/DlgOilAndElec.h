// CDlgOilAndElec: oil and electricity control (0xA006), template 4043 (window
// kind 39): restore (radio 4363, control byte 0x00), normal cut-off (4364,
// 0x01) or immediate cut-off (4365, 0x55), valid until the date of picker 4362
// and the time of picker 4361, sent through the transparent run. The answer's
// data is not examined: a call that returns 0 is done, any other gives 22.
// The main window owns the dialog; UI thread only.
#pragma once

#include <vector>

#include "basekit/foundation/core/TimeUtils.h"
#include "termdesk/dialogs/control/TransparentRunDlg.h"

class TERMDESK_API CDlgOilAndElec : public CTransparentRunDlg {
public:
    static constexpr int kTemplateId = 4043;
    static constexpr int kMessageId = 0xA006;

    CDlgOilAndElec();

    bool OnInitDialog() override;
    void EnableControls(bool enable) override;
    Json::Value BuildParam() override { return Json::Value(); }
    std::wstring DescribeParam() override;
    void OnSend();

private:
    void SendToTarget(const std::string& dev);
    uint8_t m_control = 0;
    SYSTEMTIME m_validUntil{};
    std::vector<uint8_t> m_body;
};
