// CDlgSetupSnapShot: tells terminals to take pictures or record video now
// (0x8801; template 4032, window kind 27): channel, shoot command (pictures,
// 0 stop, 65535 record), interval, save flag, resolution and the image
// settings, on the paced road with the answer flag 0.
//
// The send button (3031) takes the values from the controls (they stay until
// the next press). Refused: the first empty field (its label + 12703; the
// channel only without item 644) and a number outside its edit's bounds (label
// + 12702 + range), so that nothing is sent cut to the terminal's field.
// With configuration item 644 (XinJiang) the save flag gets face capture (2),
// which switches the channel and the resolution off while it is chosen.
//
// Controls: channel 4247 (1..255, "1"), shoot command 4249 (0..65535, "0"),
// interval 4251 (0..65535, "0"), quality 4260 (1..10, "1"), brightness 4263
// (0..255), contrast 4265 (0..127), saturation 4271 (0..127), chroma 4274
// (0..255), save flag 4256, resolution 4258, send 3031, close 3032. Nothing is
// remembered. The main window owns the dialog; UI thread only.
#pragma once

#include "termdesk/dialogs/bodies/MediaBodies.h"
#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSetupSnapShot : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4032;
    static constexpr int kMsgId = 0x8801;

    CDlgSetupSnapShot();

    bool OnInitDialog() override;
    void OnSet();
    void OnSaveFlagChange();

    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;

private:
    bool m_bXinJiang = false;  // item 644, read at the start
    SnapShotValues m_values;   // at the press of 3031
};
