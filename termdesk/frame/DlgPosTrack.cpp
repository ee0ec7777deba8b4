#include "termdesk/frame/DlgPosTrack.h"

CDlgPosTrack::CDlgPosTrack() : CBaseDlg(kTemplateId) {}
