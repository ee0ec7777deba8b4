// CDlgLimitdrive: the command dialog of the driving-limit setting (0xa041, 0xa043), template 4038. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgLimitdrive : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4038;

    CDlgLimitdrive();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
