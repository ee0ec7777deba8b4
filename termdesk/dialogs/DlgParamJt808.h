// CDlgParamJt808: the command dialog of the terminal parameters (transparent kinds 0 and 1), template 4040. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgParamJt808 : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4040;

    CDlgParamJt808();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
