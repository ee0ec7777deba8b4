// CDlgHBDemoLight: the regional command that sends the text of a vehicle's roof
// light (template 4054, window kind 44): the external-screen dialog with
// "SCTYPE" 199 and the label "顶灯信息". The main window owns it; UI thread only.
#pragma once

#include "termdesk/dialogs/DlgHBExternalScreen.h"

class TERMDESK_API CDlgHBDemoLight : public CDlgHBExternalScreen {
public:
    static constexpr int kTemplateId = 4054;

    CDlgHBDemoLight();
};
