#include "termdesk/frame/DlgAlarmSupervise.h"

CDlgAlarmSupervise::CDlgAlarmSupervise() : CBaseDlg(kTemplateId) {
    m_bNoResultList = true;
}
