// CDlgSetupTachograph2012: the host of the setting pages of GB/T 19056-2012
// recorders (template 4058, window kind 48): vehicle identity (CDlgSetupVIN in
// its 2012 form), installation date (CDlgSetupInstallTime), clock
// (CDlgSetupTime), pulse coefficient (CDlgSetupPulseCoefficient) and initial
// mileage (CDlgSetupInitialMileage), stacked as the 2003 host stacks its pages.
// The main window owns it, it owns the pages; UI thread only.
#pragma once

#include "termdesk/dialogs/DlgSetupTachograph.h"

class TERMDESK_API CDlgSetupTachograph2012 : public CDlgSetupTachograph {
public:
    static constexpr int kTemplateId = 4058;

    CDlgSetupTachograph2012();

protected:
    void CreatePages() override;
};
