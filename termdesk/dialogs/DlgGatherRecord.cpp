#include "termdesk/dialogs/DlgGatherRecord.h"

CDlgGatherRecord::CDlgGatherRecord() : CBaseDlg(kTemplateId) {}
