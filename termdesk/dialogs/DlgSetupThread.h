// CDlgSetupThread: the command dialog of the route setting (0x8606), template 4003. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSetupThread : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4003;

    CDlgSetupThread();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
