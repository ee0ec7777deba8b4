/*
 * Answers what the main window may show by combining the feature block, variant bits, privileges
 * and shields at the moment of the question. Composite answers such as IsShowVoipDlg and
 * IsShowPaneNav call the simpler ones, so a change to one of those spreads upwards. Init uses the
 * same predicates to fit the stored layout type, which is why SetClientFunction copies the block
 * before calling it. The layout type is a snapshot: a later privilege change alters the predicates
 * at once, but the type only when Init or SetCurLayoutType runs.
 */
#include "basekit/foundation/switches/LayoutMgr.h"

#include <cstring>

#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/switches/SwitchConfig.h"
#include "basekit/foundation/switches/UserPrivilegeManger.h"
#include "basekit/foundation/switches/VersionsMgr.h"

namespace {
bool Bit(int bit) { return CVersionsMgr::GetInstance()->IsVersions(bit) != 0; }
bool Privilege(int id) { return CUserPrivilegeManger::GetInstance()->IsPrivilege(id) != 0; }
// Opposite sense to Privilege: a set shield hides a feature, so callers negate it.
bool Shield(int id) { return CUserPrivilegeManger::GetInstance()->IsPrivilegeShield(id) != 0; }
int B(bool v) { return v ? 1 : 0; }
}  // namespace

CLayoutMgr::CLayoutMgr() {
    // Sets each byte to 1, so features start enabled until the host supplies its block. nFlags
    // becomes 1 as well, which turns on child users (bit 0) but neither check posts nor the
    // G-sensor.
    std::memset(&m_function, 1, sizeof(m_function));
    m_function.bReport = 0;
    m_function.bReserve12 = 0;
}

CLayoutMgr::CLayoutMgr(const CLayoutMgr& other) : CStaticObject<CLayoutMgr>() { *this = other; }

CLayoutMgr& CLayoutMgr::operator=(const CLayoutMgr& other) {
    if (this == &other) return *this;
    m_nLayoutType = other.m_nLayoutType;
    m_nLayoutSubType = other.m_nLayoutSubType;
    m_bShowRealRun = other.m_bShowRealRun;
    m_bFurtherView = other.m_bFurtherView;
    m_bShowRealList = other.m_bShowRealList;
    m_bFullScreen = other.m_bFullScreen;
    m_bShowTrackInfo = other.m_bShowTrackInfo;
    m_bShowTrackLostAndFound = other.m_bShowTrackLostAndFound;
    m_bShowTrackValidityAnalysis = other.m_bShowTrackValidityAnalysis;
    m_function = other.m_function;
    return *this;
}

CLayoutMgr::~CLayoutMgr() = default;

void CLayoutMgr::SetClientFunction(const _tagClientFunction* block) {
    // A null block keeps the current features but still refits the layout.
    if (block) std::memcpy(&m_function, block, sizeof(m_function));
    Init();
}

void CLayoutMgr::GetClientFunction(_tagClientFunction** block) {
    // The caller receives the member itself, so writes through the pointer change later answers
    // without Init being run.
    if (block) *block = &m_function;
}

void CLayoutMgr::SetCurLayoutType(int type, int subType) {
    m_nLayoutType = type;
    m_nLayoutSubType = subType;
}

void CLayoutMgr::Init() {
    int type = switchcfg::ReadInt(switchcfg::kLayout);
    m_nLayoutType = type;
    // The configured type was stored above because this return keeps it. Bit 27 makes
    // IsShowMapButton 0, so without the return types 1 and 3 would be turned into 0 below.
    if (Bit(27) && (type == 1 || type == 3)) return;
    // Type 3 becomes 0 when the map is unavailable, and 1 when just the video is. If both are
    // unavailable the map test comes first and gives 0, unless bit 11 then forces 1.
    if (!IsShowMapButton() && (type == 1 || type == 2 || type == 3)) {
        type = 0;
    } else if (!IsShowRealVideo() && (type == 0 || type == 2 || type == 3)) {
        type = 1;
    }
    if (Bit(11)) {
        type = 1;
        // These features are cleared in the stored block itself, so running Init again does not
        // bring them back; a new block is needed, and Init clears it again while bit 11 is set.
        m_function.bPTZ = m_function.bColor = m_function.bTalkback = 0;
        m_function.bAudioMonitor = m_function.bBroadcast = m_function.bDevStatus = 0;
    }
    m_nLayoutType = type;
}

int CLayoutMgr::IsMDVRDevValid() { return B(m_function.bMDVR); }
int CLayoutMgr::IsDVSDevValid() { return B(!Bit(17) && m_function.bDVS); }
int CLayoutMgr::IsMoblieDevValid() { return B(!Bit(17) && m_function.bMobile); }
int CLayoutMgr::IsWifiSvrValid() { return B(!Bit(17) && m_function.bWifiSvr); }
int CLayoutMgr::IsShowRealMap() { return B(!Bit(3) && m_function.bRealMap && Privilege(613)); }
int CLayoutMgr::IsShowTrackMap() { return B(m_function.bRealMap && Privilege(613)); }
int CLayoutMgr::IsShowRealVideo() { return B(!Bit(11) && Privilege(621)); }
int CLayoutMgr::IsShowTrack() { return B(!Bit(3) && m_function.bTrack && Privilege(631)); }
int CLayoutMgr::IsShowPlayback() { return B(!Bit(11) && !Bit(18) && Privilege(641)); }
int CLayoutMgr::IsShowReport() { return B(!Bit(27) && m_function.bReport); }
int CLayoutMgr::IsShowPTZ() { return B(m_function.bPTZ && Privilege(626)); }
int CLayoutMgr::IsShowColor() { return B(m_function.bColor && !Shield(502)); }
int CLayoutMgr::IsShowTalkback() { return B(m_function.bTalkback && Privilege(623)); }
int CLayoutMgr::IsShowAudioMonitor() { return B(m_function.bAudioMonitor && Privilege(624)); }
int CLayoutMgr::IsShowBroadcast() { return B(!Bit(3) && !Bit(27) && m_function.bBroadcast); }
int CLayoutMgr::IsShowCallStatus() { return B(Bit(11)); }
int CLayoutMgr::IsShowVoipDlg() {
    if (Bit(17) || Bit(3)) return 0;
    return B(IsShowTalkback() || IsShowAudioMonitor() || IsShowBroadcast() || IsShowCallStatus());
}
// Bit 5 forces the pane on, ahead of both the feature flag and shield 500.
int CLayoutMgr::IsShowDevStatus() {
    if (Bit(5)) return 1;
    return B(m_function.bDevStatus && !Shield(500));
}
// The stored switch can only hide the pane: with it on, at least one of the inner panes must still
// be available.
int CLayoutMgr::IsShowPaneNav() {
    if (Bit(17) || switchcfg::ReadInt(switchcfg::kShowPaneNav) == 0) return 0;
    return B(IsShowPTZ() || IsShowColor() || IsShowVoipDlg() || IsShowDevStatus());
}
void CLayoutMgr::SetShowPaneNav() {
    switchcfg::WriteInt(switchcfg::kShowPaneNav, switchcfg::ReadInt(switchcfg::kShowPaneNav) == 0 ? 1 : 0);
}
int CLayoutMgr::IsShowAlarmShield() { return B(!Bit(16) && Privilege(662)); }
int CLayoutMgr::IsShowMultiPicture() { return B(Bit(3) && !Shield(508)); }
// IsShowRealMap needs bit 3 clear and IsShowMultiPicture needs it set, so at most one of the two
// can justify the button.
int CLayoutMgr::IsShowMapButton() { return B(!Bit(27) && (IsShowRealMap() || IsShowMultiPicture())); }
int CLayoutMgr::IsEnableChildUser() { return B(m_function.nFlags & 1u); }
int CLayoutMgr::IsEnableCheckPost() { return B(m_function.nFlags & 2u); }
int CLayoutMgr::IsEnableGSensor() {
    // A test server enables this whatever flag bit 2 says.
    if (CMgrAppInfo::GetInstance()->IsTestIP()) return 1;
    return B(m_function.nFlags & 4u);
}
