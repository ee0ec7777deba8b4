#include "termdesk/dialogs/DlgSetupTachograph.h"

CDlgSetupTachograph::CDlgSetupTachograph() : CBaseDlg(kTemplateId) {}
