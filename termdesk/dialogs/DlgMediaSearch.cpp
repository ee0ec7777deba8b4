#include "termdesk/dialogs/DlgMediaSearch.h"

CDlgMediaSearch::CDlgMediaSearch() : CBaseDlg(kTemplateId) {}
