// CDlgSendQuition: the command dialog of the question (0x8302), template 4021. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSendQuition : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4021;

    CDlgSendQuition();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
