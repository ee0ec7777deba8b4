// CDlgCallPhone: the command dialog of the call back (0x8400), template 4023. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgCallPhone : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4023;

    CDlgCallPhone();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
