/*
 * Gives the inherited external-screen dialog its own template id and the roof-light text kind.
 */
#include "termdesk/dialogs/DlgHBDemoLight.h"

CDlgHBDemoLight::CDlgHBDemoLight() : CDlgHBExternalScreen(kTemplateId, RegionalTextKind::RoofLight) {}
