#include "termdesk/dialogs/DlgSetupStatusSignal.h"

CDlgSetupStatusSignal::CDlgSetupStatusSignal() : CBaseDlg(kTemplateId) {}
