#include "termdesk/dialogs/DlgSingleMediaUpload.h"

CDlgSingleMediaUpload::CDlgSingleMediaUpload() : CBaseDlg(kTemplateId) {}
