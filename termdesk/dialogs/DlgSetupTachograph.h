// CDlgSetupTachograph: the command dialog of the recorder pages (0x8700, 0x8701), template 4070. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSetupTachograph : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4070;

    CDlgSetupTachograph();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
