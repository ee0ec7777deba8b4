// CDlgSetupPhone: the command dialog of the phone book (0x8401), template 4012. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSetupPhone : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4012;

    CDlgSetupPhone();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
