// CDlgAlarmSupervise: the command dialog of the alarm-supervision answer to an upper platform, template 4069. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgAlarmSupervise : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4069;

    CDlgAlarmSupervise();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
