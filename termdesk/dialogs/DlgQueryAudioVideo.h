// CDlgQueryAudioVideo: the audio and video attribute query (0x9003, answer
// 0x1003), template 4045 (window kind 40). Button 4000 asks each checked
// device through the transparent run; each 10-byte answer becomes ten lines
// appended to the read-only edit 4368 and the description of its result row.
// Any other length, or a failed call, gives the failure text and 22. The paced
// road is never used (CheckInput refuses). The main window owns the dialog; UI
// thread only.
#pragma once

#include "termdesk/dialogs/control/TransparentQueryDlg.h"

class TERMDESK_API CDlgQueryAudioVideo : public CTransparentQueryDlg {
public:
    static constexpr int kTemplateId = 4045;
    static constexpr int kMessageId = 0x9003;

    CDlgQueryAudioVideo() : CTransparentQueryDlg(kTemplateId, kMessageId) {}

    bool OnInitDialog() override;
    bool CheckInput() override { return false; }
    void OnQuery() override;

private:
    void QueryTarget(const std::string& dev);
};
