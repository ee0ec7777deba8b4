// CDlgSetupPoligon: the command dialog of the polygon-area setting (0x8604), template 4011. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSetupPoligon : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4011;

    CDlgSetupPoligon();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
