// CDlgQueryDeviceAttr: the command dialog of the terminal attribute query (transparent 0x8107), template 4056. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgQueryDeviceAttr : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4056;

    CDlgQueryDeviceAttr();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
