// CDlgMediaUpload: the command dialog of the upload of stored media (0x8803), template 4033. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgMediaUpload : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4033;

    CDlgMediaUpload();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
