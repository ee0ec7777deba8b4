// CDlgSetupOtherCtrl: the command dialog of the other terminal controls (0x8105), template 4018. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSetupOtherCtrl : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4018;

    CDlgSetupOtherCtrl();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
