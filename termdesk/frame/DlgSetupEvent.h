// CDlgSetupEvent: the command dialog of the event setting (0x8301), template 4013. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSetupEvent : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4013;

    CDlgSetupEvent();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
