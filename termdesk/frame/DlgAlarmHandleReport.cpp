#include "termdesk/frame/DlgAlarmHandleReport.h"

CDlgAlarmHandleReport::CDlgAlarmHandleReport() : CBaseDlg(kTemplateId) {
    m_bNoResultList = true;
}
