// CDlgSetupSnapShot: the command dialog of the capture command (0x8801), template 4032. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSetupSnapShot : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4032;

    CDlgSetupSnapShot();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
