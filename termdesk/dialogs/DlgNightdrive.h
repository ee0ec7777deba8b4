// CDlgNightdrive: night driving on the terminals, template 4037 (window kind
// 36): set or cancel (0xA040) and query (0xA042) a night period, the longest
// continuous driving at night in seconds ("LMT", edit 4344) and the overspeed
// percentage ("PCT", edit 4335 with its up-down 4334, kept within 0 to 100 as
// it is typed). The period, its boxes and the answer are CDrivingRuleDlg's. The
// main window owns the dialog; UI thread only.
#pragma once

#include "termdesk/dialogs/DrivingRuleDlg.h"

class CSpinButtonCtrl;

class TERMDESK_API CDlgNightdrive : public CDrivingRuleDlg {
public:
    static constexpr int kTemplateId = 4037;

    CDlgNightdrive();

    bool OnInitDialog() override;
    // Edit 4335 changed: a number below 0 becomes 0, above 100 becomes 100.
    void OnPercentChanged();

private:
    CSpinButtonCtrl* m_spinPercent = nullptr;  // 4334, steps 4335 within 0 to 100
};
