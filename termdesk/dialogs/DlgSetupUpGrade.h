// CDlgSetupUpGrade: the command dialog of the terminal upgrade control (0x8105), template 4016. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSetupUpGrade : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4016;

    CDlgSetupUpGrade();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
