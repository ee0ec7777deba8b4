#include "termdesk/dialogs/DlgSetupPoligon.h"

CDlgSetupPoligon::CDlgSetupPoligon() : CBaseDlg(kTemplateId) {}
