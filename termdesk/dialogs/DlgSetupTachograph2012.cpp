#include "termdesk/dialogs/DlgSetupTachograph2012.h"

CDlgSetupTachograph2012::CDlgSetupTachograph2012() : CBaseDlg(kTemplateId) {}
