// CDlgAlarmHandleReport: the command dialog of the alarm-handling report to an upper platform, template 4042. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgAlarmHandleReport : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4042;

    CDlgAlarmHandleReport();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
