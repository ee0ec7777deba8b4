#include "termdesk/frame/DlgSetupPhone.h"

CDlgSetupPhone::CDlgSetupPhone() : CBaseDlg(kTemplateId) {}
