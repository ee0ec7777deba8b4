#include "termdesk/dialogs/DlgQueryDeviceAttr.h"

CDlgQueryDeviceAttr::CDlgQueryDeviceAttr() : CBaseDlg(kTemplateId) {
    m_nMsgId = 0x8107;
    m_bExpectAnswer = true;
}
