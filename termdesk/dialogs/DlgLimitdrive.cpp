#include "termdesk/dialogs/DlgLimitdrive.h"

CDlgLimitdrive::CDlgLimitdrive() : CBaseDlg(kTemplateId) {}
