// CDlgInfoService: the command dialog of the information service (0x8304), template 4022. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgInfoService : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4022;

    CDlgInfoService();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
