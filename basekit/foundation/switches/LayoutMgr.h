// CLayoutMgr: which panes and device kinds the main window shows (load-order object
// 25). Combines the host's feature block (_tagClientFunction), the variant bits and
// the user's privileges and shields; nothing is cached, so privilege changes show at
// once. Also keeps the layout type and the view toggles of this process.
// No lock: the host's UI thread is the only caller.
//   SetClientFunction(block)  copies the 28 bytes, then Init.
//   GetClientFunction(&p)     the address of the live block.
//   Init()                    layout type from item 76, fitted to what may be shown.
//   Toggles                   a zero field becomes 1, any other value 0.
//   SetShowPaneNav()          flips the stored item 115.
#pragma once

#include <cstdint>

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/core/StaticObject.h"

struct _tagClientFunction {
    uint8_t bMDVR;          // 0
    uint8_t bDVS;           // 1
    uint8_t bMobile;        // 2
    uint8_t bWifiSvr;       // 3
    uint8_t bTrack;         // 4
    uint8_t bRealMap;       // 5
    uint8_t bPTZ;           // 6
    uint8_t bColor;         // 7
    uint8_t bTalkback;      // 8
    uint8_t bAudioMonitor;  // 9
    uint8_t bBroadcast;     // 10
    uint8_t bReport;        // 11
    uint8_t bReserve12;     // 12, not read here
    uint8_t bDevStatus;     // 13
    uint8_t bReserve[13];   // 14..26, not read here
    uint8_t nFlags;         // 27: bit 0 child users, bit 1 check posts, bit 2 G-sensor
};
static_assert(sizeof(_tagClientFunction) == 28);

class BASEKIT_API CLayoutMgr : public CStaticObject<CLayoutMgr> {
    friend class CStaticObject<CLayoutMgr>;

public:
    CLayoutMgr();
    CLayoutMgr(const CLayoutMgr& other);
    CLayoutMgr& operator=(const CLayoutMgr& other);
    virtual ~CLayoutMgr();

    void SetClientFunction(const _tagClientFunction* block);
    void GetClientFunction(_tagClientFunction** block);
    void Init();
    void UnInit() {}
    int GetCurLayoutType() const { return m_nLayoutType; }
    int GetCurLayoutSubType() const { return m_nLayoutSubType; }
    void SetCurLayoutType(int type, int subType);

    int IsMDVRDevValid();
    int IsDVSDevValid();
    int IsMoblieDevValid();
    int IsWifiSvrValid();
    int IsShowRealMap();
    int IsShowTrackMap();
    int IsShowPlaybackMap() { return IsShowTrackMap(); }
    int IsShowRealVideo();
    int IsShowTrack();
    int IsShowPlayback();
    int IsShowReport();
    int IsShowPTZ();
    int IsShowColor();
    int IsShowTalkback();
    int IsShowAudioMonitor();
    int IsShowBroadcast();
    int IsShowCallStatus();
    int IsShowVoipDlg();
    int IsShowDevStatus();
    int IsShowPaneNav();
    void SetShowPaneNav();
    int IsShowAlarmShield();
    int IsShowMultiPicture();
    int IsShowMapButton();
    int IsEnableChildUser();
    int IsEnableCheckPost();
    int IsEnableGSensor();

    int IsShowRealRun() const { return m_bShowRealRun; }
    void SetShowRealRun() { Flip(m_bShowRealRun); }
    int IsShowRealList() const { return m_bShowRealList; }
    int IsFullScreen() const { return m_bFullScreen; }
    void FullScreen() { Flip(m_bFullScreen); }
    int IsShowTrackInfo() const { return m_bShowTrackInfo; }
    void SetShowTrackInfo() { Flip(m_bShowTrackInfo); }
    int IsShowTrackLostAndFound() const { return m_bShowTrackLostAndFound; }
    void SetShowTrackLostAndFound() { Flip(m_bShowTrackLostAndFound); }
    int IsShowTrackValidityAnalysis() const { return m_bShowTrackValidityAnalysis; }
    void SetShowTrackValidityAnalysis() { Flip(m_bShowTrackValidityAnalysis); }

private:
    static void Flip(int32_t& field) { field = field == 0 ? 1 : 0; }

    int32_t m_nLayoutType = 3;
    int32_t m_nLayoutSubType = -1;
    int32_t m_bShowRealRun = 1;
    int32_t m_bFurtherView = 1;  // copied with the object; nothing reads it
    int32_t m_bShowRealList = 1;
    int32_t m_bFullScreen = 0;
    int32_t m_bShowTrackInfo = 1;
    int32_t m_bShowTrackLostAndFound = 1;
    int32_t m_bShowTrackValidityAnalysis = 0;
    _tagClientFunction m_function;
};
template <> CLayoutMgr CStaticObject<CLayoutMgr>::m_Instance;
