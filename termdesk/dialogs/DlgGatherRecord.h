// CDlgGatherRecord: the command dialog of the collection of recorder data (0x8700), template 4025. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgGatherRecord : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4025;

    CDlgGatherRecord();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
