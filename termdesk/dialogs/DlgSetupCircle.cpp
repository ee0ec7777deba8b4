#include "termdesk/dialogs/DlgSetupCircle.h"

CDlgSetupCircle::CDlgSetupCircle() : CBaseDlg(kTemplateId) {}
