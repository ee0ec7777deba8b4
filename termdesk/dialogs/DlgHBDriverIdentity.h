// CDlgHBDriverIdentity: the command dialog of the driver identity (0x8900), template 4053. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgHBDriverIdentity : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4053;

    CDlgHBDriverIdentity();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
