// CDlgNightdrive: the command dialog of the night-driving setting (0xa040, 0xa042), template 4037. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgNightdrive : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4037;

    CDlgNightdrive();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
