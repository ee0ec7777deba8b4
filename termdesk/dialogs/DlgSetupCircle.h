// CDlgSetupCircle: the command dialog of the circle-area setting (0x8600), template 3000. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSetupCircle : public CBaseDlg {
public:
    static constexpr int kTemplateId = 3000;

    CDlgSetupCircle();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
