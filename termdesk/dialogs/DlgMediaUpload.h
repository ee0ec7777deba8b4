// CDlgMediaUpload: has terminals upload every stored multimedia item of one
// channel, media type and event code within a time span (0x8803; template
// 4033, window kind 29), keeping or deleting the items afterwards, on the paced
// road with the answer flag 0 (each reply gives its result row only).
//
// The send button (3031) takes the values from the controls (they stay until
// the next press). Refused: an empty channel (13450 + 12703), one outside
// 0..255, and a span whose begin is not earlier than its end (12411). With the
// delete flag 1 the user confirms first (flags 1), since the terminal then
// deletes what it uploads.
//
// Controls: channel 4247 (at most 3 characters, "1"), media type 4271, event
// 4272, delete flag 4277, begin 4273/4274 (today 00:00:00), end 4275/4276 (today
// 23:59:59), send 3031, close 3032. Nothing is remembered.
// The main window owns the dialog; UI thread only.
#pragma once

#include "termdesk/dialogs/bodies/MediaBodies.h"
#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgMediaUpload : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4033;
    static constexpr int kMsgId = 0x8803;

    CDlgMediaUpload();

    bool OnInitDialog() override;
    void OnSet();

    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;

private:
    MediaUploadValues m_values;  // at the press of 3031
};
