// CDlgDeleteArea: the command dialog that deletes areas or routes, template
// 4004, for window kinds 4 to 7. Only its construction and its delete message
// stand yet: an empty command dialog without controls that sends nothing. The
// main window owns it; UI thread only.
#pragma once

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgDeleteArea : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4004;

    CDlgDeleteArea();

    // The delete message of a window kind: 4 -> 0x8601 (circles), 5 -> 0x8603
    // (rectangles), 6 -> 0x8605 (polygons), 7 -> 0x8607 (routes); other kinds
    // leave it as it is.
    void SetAreaKind(int kind);
    int DeleteMessage() const { return m_nMsgId; }

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
};
