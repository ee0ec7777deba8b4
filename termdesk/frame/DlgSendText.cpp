#include "termdesk/frame/DlgSendText.h"

CDlgSendText::CDlgSendText() : CBaseDlg(kTemplateId) {}
