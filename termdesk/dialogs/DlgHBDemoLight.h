// CDlgHBDemoLight: the command dialog of the demonstration light (0x8900), template 4054. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgHBDemoLight : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4054;

    CDlgHBDemoLight();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
