#include "termdesk/frame/DlgSetupEvent.h"

CDlgSetupEvent::CDlgSetupEvent() : CBaseDlg(kTemplateId) {}
