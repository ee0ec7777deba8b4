// CDlgSound: tells terminals to start or stop recording sound (0x8804;
// template 4034, window kind 28): recording time, record command, save flag and
// sampling rate, on the paced road with the answer flag 0.
//
// The send button (3031) takes the values from the controls (they stay until
// the next press). Refused: an empty recording time (13440 + 12703) and one
// outside 0..65535 (13440 + 12702 + range), which the terminal's field cannot
// hold. Controls: recording time 4282 (at most 5 characters, "0"), record
// command 4283, save flag 4256, sampling rate 4285, send 3031, close 3032.
// Nothing is remembered. The main window owns the dialog; UI thread only.
#pragma once

#include "termdesk/dialogs/bodies/MediaBodies.h"
#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSound : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4034;
    static constexpr int kMsgId = 0x8804;

    CDlgSound();

    bool OnInitDialog() override;
    void OnSet();

    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;

private:
    SoundValues m_values;  // at the press of 3031
};
