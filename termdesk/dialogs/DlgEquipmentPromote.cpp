#include "termdesk/dialogs/DlgEquipmentPromote.h"

CDlgEquipmentPromote::CDlgEquipmentPromote() : CBaseDlg(kTemplateId) {}
