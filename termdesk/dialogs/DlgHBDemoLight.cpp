#include "termdesk/dialogs/DlgHBDemoLight.h"

CDlgHBDemoLight::CDlgHBDemoLight() : CBaseDlg(kTemplateId) {}
