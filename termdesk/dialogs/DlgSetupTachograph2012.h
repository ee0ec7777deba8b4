// CDlgSetupTachograph2012: the command dialog of the recorder pages of the 2012 recorders (0x8700, 0x8701), template 4058. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSetupTachograph2012 : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4058;

    CDlgSetupTachograph2012();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
