#include "termdesk/dialogs/DlgSetupUpGrade.h"

CDlgSetupUpGrade::CDlgSetupUpGrade() : CBaseDlg(kTemplateId) {}
