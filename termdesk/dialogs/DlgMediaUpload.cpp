#include "termdesk/dialogs/DlgMediaUpload.h"

CDlgMediaUpload::CDlgMediaUpload() : CBaseDlg(kTemplateId) {}
