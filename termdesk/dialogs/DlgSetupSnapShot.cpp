#include "termdesk/dialogs/DlgSetupSnapShot.h"

CDlgSetupSnapShot::CDlgSetupSnapShot() : CBaseDlg(kTemplateId) {}
