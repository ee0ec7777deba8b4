#include "termdesk/dialogs/DlgParamJt808.h"

CDlgParamJt808::CDlgParamJt808() : CBaseDlg(kTemplateId) {}
