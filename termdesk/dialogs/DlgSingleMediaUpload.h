// CDlgSingleMediaUpload: has terminals upload one stored multimedia item by its
// id (0x8805; template 4068, window kind 33), keeping or deleting it afterwards,
// on the paced road with the answer flag 0.
//
// The send button (3031) takes the id as typed (described as typed: "042") and
// the delete flag. Refused: an empty id or one of 0 (12702 + ">0"), and one
// beyond 999999999 (12702 + "1~999999999"), which a 32-bit read would turn
// into another item. With the delete flag 1 the user confirms first.
//
// Controls: media id 4322 (digits only, focused at the start), delete flag
// 4277, send 3031, close 3032. Nothing is remembered.
// The main window owns the dialog; UI thread only.
#pragma once

#include "termdesk/dialogs/bodies/MediaBodies.h"
#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgSingleMediaUpload : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4068;
    static constexpr int kMsgId = 0x8805;

    CDlgSingleMediaUpload();

    // False: the focus stays on the media id.
    bool OnInitDialog() override;
    void OnSet();

    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;

private:
    SingleMediaUploadValues m_values;  // at the press of 3031
};
