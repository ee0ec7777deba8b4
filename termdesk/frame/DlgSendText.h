// CDlgSendText: the command dialog of the text message (0x8300), template 4020. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSendText : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4020;

    CDlgSendText();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
