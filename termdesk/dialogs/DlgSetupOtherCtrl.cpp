#include "termdesk/dialogs/DlgSetupOtherCtrl.h"

CDlgSetupOtherCtrl::CDlgSetupOtherCtrl() : CBaseDlg(kTemplateId) {}
