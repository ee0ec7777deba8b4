#include "termdesk/frame/DlgCDMAData.h"

CDlgCDMAData::CDlgCDMAData() : CBaseDlg(kTemplateId) {}
