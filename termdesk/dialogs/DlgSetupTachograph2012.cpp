/*
 * Replaces the page list of the base host with five pages for the 2012 standard. Creation,
 * stacking and ownership stay with the base.
 */
#include "termdesk/dialogs/DlgSetupTachograph2012.h"

#include "termdesk/dialogs/recorder/DlgSetupInitialMileage.h"
#include "termdesk/dialogs/recorder/DlgSetupInstallTime.h"
#include "termdesk/dialogs/recorder/DlgSetupPulseCoefficient.h"
#include "termdesk/dialogs/recorder/DlgSetupTime.h"
#include "termdesk/dialogs/recorder/DlgSetupVIN.h"

CDlgSetupTachograph2012::CDlgSetupTachograph2012() : CDlgSetupTachograph(kTemplateId) {}

// Called from the base's OnInitDialog, not its constructor, so this override takes effect.
void CDlgSetupTachograph2012::CreatePages() {
    auto vin = std::make_unique<CDlgSetupVIN>();
    // Ownership moves into CreatePage, which deletes a page whose window fails; the pointer is
    // used only once Pages() confirms it.
    CDlgSetupVIN* form = vin.get();
    CreatePage(std::move(vin));
    CreatePage(std::make_unique<CDlgSetupInstallTime>());
    CreatePage(std::make_unique<CDlgSetupTime>());
    CreatePage(std::make_unique<CDlgSetupPulseCoefficient>());
    CreatePage(std::make_unique<CDlgSetupInitialMileage>());
    // The 2012 form reads word 05H under its own title.
    for (CRecorderPage* p : Pages())
        if (p == form) form->SetStandard(1);
}
