#include "termdesk/dialogs/DlgHBElectronicWaybill.h"

CDlgHBElectronicWaybill::CDlgHBElectronicWaybill() : CBaseDlg(kTemplateId) {}
