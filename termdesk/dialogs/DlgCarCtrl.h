// CDlgCarCtrl: the command dialog of the vehicle control (0x8500), template 4024. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgCarCtrl : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4024;

    CDlgCarCtrl();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
