#include "termdesk/dialogs/DlgQueryAreaInfo.h"

CDlgQueryAreaInfo::CDlgQueryAreaInfo() : CBaseDlg(kTemplateId) {}
