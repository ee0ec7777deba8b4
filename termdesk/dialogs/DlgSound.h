// CDlgSound: the command dialog of the start-recording command (0x8804), template 4034. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSound : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4034;

    CDlgSound();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
