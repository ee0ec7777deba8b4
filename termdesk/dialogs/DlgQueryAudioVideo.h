// CDlgQueryAudioVideo: the command dialog of the audio and video attribute query (transparent 0x9003), template 4045. Only its
// construction stands yet: an empty command dialog of its template, without
// controls, that sends nothing. The main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgQueryAudioVideo : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4045;

    CDlgQueryAudioVideo();

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
