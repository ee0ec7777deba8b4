#include "termdesk/dialogs/DlgDeleteArea.h"

CDlgDeleteArea::CDlgDeleteArea() : CBaseDlg(kTemplateId) {}

void CDlgDeleteArea::SetAreaKind(int kind) {
    switch (kind) {
    case 4: m_nMsgId = 0x8601; break;
    case 5: m_nMsgId = 0x8603; break;
    case 6: m_nMsgId = 0x8605; break;
    case 7: m_nMsgId = 0x8607; break;
    default: break;
    }
}
