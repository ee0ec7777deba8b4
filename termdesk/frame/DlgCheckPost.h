// CDlgCheckPost: the command dialog of the check-post answer to an upper platform, template 4067. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgCheckPost : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4067;

    CDlgCheckPost();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
