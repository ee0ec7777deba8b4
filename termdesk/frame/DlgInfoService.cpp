#include "termdesk/frame/DlgInfoService.h"

CDlgInfoService::CDlgInfoService() : CBaseDlg(kTemplateId) {}
