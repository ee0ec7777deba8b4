// CDlgLimitdrive: the driving ban on the terminals, template 4038 (window kind
// 37): set or cancel (0xA041) and query (0xA043) a ban period, a driving time
// typed in minutes (edit 4332, sent as "SEC" = minutes x 60) and a driving
// speed in km/h ("SPD", edit 4333). The period, its boxes and the answer are
// CDrivingRuleDlg's. The main window owns the dialog; UI thread only.
#pragma once

#include "termdesk/dialogs/DrivingRuleDlg.h"

class TERMDESK_API CDlgLimitdrive : public CDrivingRuleDlg {
public:
    static constexpr int kTemplateId = 4038;

    CDlgLimitdrive();
};
