#include "termdesk/dialogs/DlgQueryAudioVideo.h"

CDlgQueryAudioVideo::CDlgQueryAudioVideo() : CBaseDlg(kTemplateId) {
    m_nMsgId = 0x9003;
    m_bExpectAnswer = true;
}
