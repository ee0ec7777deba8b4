// CDlgEquipmentPromote: the command dialog of the equipment upgrade (file upload, then 0x8300), template 4047. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgEquipmentPromote : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4047;

    CDlgEquipmentPromote();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
