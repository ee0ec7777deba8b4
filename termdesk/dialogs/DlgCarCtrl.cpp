#include "termdesk/dialogs/DlgCarCtrl.h"

CDlgCarCtrl::CDlgCarCtrl() : CBaseDlg(kTemplateId) {}
