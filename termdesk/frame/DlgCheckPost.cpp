#include "termdesk/frame/DlgCheckPost.h"

CDlgCheckPost::CDlgCheckPost() : CBaseDlg(kTemplateId) {
    m_bNoResultList = true;
}
