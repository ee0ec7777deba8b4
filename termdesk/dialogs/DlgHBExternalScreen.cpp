#include "termdesk/dialogs/DlgHBExternalScreen.h"

CDlgHBExternalScreen::CDlgHBExternalScreen() : CBaseDlg(kTemplateId) {}
