// CDlgPosTrack: the command dialog of the position tracking (0x8202), template 4026. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgPosTrack : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4026;

    CDlgPosTrack();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
