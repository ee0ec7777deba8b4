// CDlgOilAndElec: the command dialog of the oil and power control (transparent 0xa006), template 4043. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgOilAndElec : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4043;

    CDlgOilAndElec();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
