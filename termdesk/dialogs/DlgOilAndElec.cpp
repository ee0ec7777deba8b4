#include "termdesk/dialogs/DlgOilAndElec.h"

CDlgOilAndElec::CDlgOilAndElec() : CBaseDlg(kTemplateId) {
    m_nMsgId = 0xa006;
}
