#include "termdesk/dialogs/DlgXjCarCtrl.h"

CDlgXjCarCtrl::CDlgXjCarCtrl() : CBaseDlg(kTemplateId) {
    m_nMsgId = 0x8f00;
}
