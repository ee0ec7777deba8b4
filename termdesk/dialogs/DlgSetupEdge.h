// CDlgSetupEdge: the command dialog of the rectangle-area setting (0x8602), template 4002. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSetupEdge : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4002;

    CDlgSetupEdge();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
