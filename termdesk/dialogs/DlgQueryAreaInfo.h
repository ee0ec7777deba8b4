// CDlgQueryAreaInfo: the command dialog of the area query (0x86fe), template 4057. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgQueryAreaInfo : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4057;

    CDlgQueryAreaInfo();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
