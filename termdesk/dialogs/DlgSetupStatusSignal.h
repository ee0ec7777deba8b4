// CDlgSetupStatusSignal: the command dialog of the status-signal names (0x8701), template 4062. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSetupStatusSignal : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4062;

    CDlgSetupStatusSignal();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
