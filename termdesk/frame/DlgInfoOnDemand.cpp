#include "termdesk/frame/DlgInfoOnDemand.h"

CDlgInfoOnDemand::CDlgInfoOnDemand() : CBaseDlg(kTemplateId) {}
