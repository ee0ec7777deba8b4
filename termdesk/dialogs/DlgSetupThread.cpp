#include "termdesk/dialogs/DlgSetupThread.h"

CDlgSetupThread::CDlgSetupThread() : CBaseDlg(kTemplateId) {}
