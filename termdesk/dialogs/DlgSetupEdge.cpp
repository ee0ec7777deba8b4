#include "termdesk/dialogs/DlgSetupEdge.h"

CDlgSetupEdge::CDlgSetupEdge() : CBaseDlg(kTemplateId) {}
