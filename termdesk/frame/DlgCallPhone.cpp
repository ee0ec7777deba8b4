#include "termdesk/frame/DlgCallPhone.h"

CDlgCallPhone::CDlgCallPhone() : CBaseDlg(kTemplateId) {}
