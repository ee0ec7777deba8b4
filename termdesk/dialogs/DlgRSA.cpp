#include "termdesk/dialogs/DlgRSA.h"

CDlgRSA::CDlgRSA() : CBaseDlg(kTemplateId) {}
