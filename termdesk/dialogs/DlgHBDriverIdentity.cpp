#include "termdesk/dialogs/DlgHBDriverIdentity.h"

CDlgHBDriverIdentity::CDlgHBDriverIdentity() : CBaseDlg(kTemplateId) {}
