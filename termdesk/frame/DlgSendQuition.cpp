#include "termdesk/frame/DlgSendQuition.h"

CDlgSendQuition::CDlgSendQuition() : CBaseDlg(kTemplateId) {}
