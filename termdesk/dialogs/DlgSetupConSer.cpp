#include "termdesk/dialogs/DlgSetupConSer.h"

CDlgSetupConSer::CDlgSetupConSer() : CBaseDlg(kTemplateId) {}
