// CDlgRSA: the command dialog of the platform RSA public key (0x8a00), template 4027. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgRSA : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4027;

    CDlgRSA();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
