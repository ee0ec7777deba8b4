// CDlgMediaSearch: the command dialog of the search of stored media (0x8802), template 4035. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgMediaSearch : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4035;

    CDlgMediaSearch();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
