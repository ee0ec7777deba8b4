#include "termdesk/dialogs/DlgNightdrive.h"

CDlgNightdrive::CDlgNightdrive() : CBaseDlg(kTemplateId) {}
