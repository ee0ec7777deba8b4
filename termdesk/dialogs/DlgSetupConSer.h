// CDlgSetupConSer: the command dialog of the connect-to-server control (0x8105), template 4017. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSetupConSer : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4017;

    CDlgSetupConSer();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
