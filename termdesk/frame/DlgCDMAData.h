// CDlgCDMAData: the command dialog of the downlink transparent data (0x8900), template 4036. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgCDMAData : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4036;

    CDlgCDMAData();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
