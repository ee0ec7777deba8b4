#include "termdesk/dialogs/DlgSound.h"

CDlgSound::CDlgSound() : CBaseDlg(kTemplateId) {}
