// CDlgXjCarCtrl: the command dialog of the regional vehicle control (transparent 0x8f00), template 4055. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgXjCarCtrl : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4055;

    CDlgXjCarCtrl();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
