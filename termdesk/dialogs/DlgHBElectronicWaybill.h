// CDlgHBElectronicWaybill: the command dialog of the electronic waybill (0x8900), template 4051. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgHBElectronicWaybill : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4051;

    CDlgHBElectronicWaybill();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
