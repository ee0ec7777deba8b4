// CDlgInfoOnDemand: the command dialog of the information on-demand menu (0x8303), template 4014. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgInfoOnDemand : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4014;

    CDlgInfoOnDemand();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
