// CDlgSingleMediaUpload: the command dialog of the upload of one stored media item (0x8805), template 4068. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSingleMediaUpload : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4068;

    CDlgSingleMediaUpload();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
