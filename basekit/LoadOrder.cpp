// basekit's load-time objects, built in this fixed order when the library loads
// and destroyed in reverse when it unloads. They are all defined in this one
// translation unit because C++ orders static construction only within a unit.
//
// This unit joins the two halves of basekit: it is the one file outside
// basekit/model that includes model headers. The model singletons whose m_Instance
// is defined here (registry, device control, factory, talk requests) are built at
// their slot; CVESKAbnormalIO and CMgrJTT keep their own accessors, which their slot
// calls. Objects whose classes are not written yet only keep their place (their
// mark is recorded all the same).
// Each slot is followed by a mark that records it (LoadOrderTrace.h).
#include <atomic>
#include <mutex>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/core/LoadOrderTrace.h"
#include "basekit/foundation/core/LogWriter.h"

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/switches/ConfigSystemName.h"
#include "basekit/foundation/theme/DpiValue.h"
#include "basekit/foundation/theme/GlobalFont.h"
#include "basekit/foundation/config/LangMgr.h"
#include "basekit/foundation/switches/LayoutMgr.h"
#include "basekit/foundation/storage/LocalDatabaseMgr.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/storage/MgrConfig.h"
#include "basekit/foundation/theme/MgrLogo.h"
#include "basekit/foundation/theme/PathManager.h"
#include "basekit/foundation/switches/SvrVer.h"
#include "basekit/foundation/theme/UIManager.h"
#include "basekit/foundation/switches/UserMapConfig.h"
#include "basekit/foundation/switches/UserPrivilegeManger.h"
#include "basekit/foundation/switches/VMgrDeviceUserAlarmShield.h"
#include "basekit/foundation/switches/VersionsMgr.h"

#include "basekit/model/DevCtrlMgr.h"
#include "basekit/model/DispatchBaseMgr.h"
#include "basekit/model/Factory.h"
#include "basekit/model/WebUrl.h"
#include "basekit/model/VMgrMyMapInfomation.h"
#include "basekit/model/AdministrativeRegion.h"
#include "basekit/model/GPSAddreeParseManager.h"
#include "basekit/model/GpsConvert.h"
#include "basekit/model/FillTreeMgr.h"
#include "basekit/model/MgrDevImg.h"
#include "basekit/model/MgrJTT.h"
#include "basekit/model/RequestTalkbackMgr.h"
#include "basekit/model/TreeRootMgr.h"
#include "basekit/model/VESKAbnormalIO.h"
#include "basekit/model/VehicleBaseMgr.h"

namespace {

// The trace lives in constant-initialised storage, so it is usable before and
// after every object of this unit.
constexpr int kMaxTrace = 64;
struct TraceEntry {
    int order;
    const char* name;
};
TraceEntry g_trace[kMaxTrace];
std::atomic<int> g_traceCount{0};
std::atomic<BasekitLoadObserver> g_observer{nullptr};

struct LoadMark {
    LoadMark(int order, const char* name) : m_order(order), m_name(name) { NoteLoadObject(order, name, true); }
    ~LoadMark() { NoteLoadObject(m_order, m_name, false); }
    int m_order;
    const char* m_name;
};

// A slot whose object is built by its class's own accessor.
template <class T>
struct ModelSlot {
    ModelSlot() { T::GetInstance(); }
};

}  // namespace

void NoteLoadObject(int order, const char* name, bool constructed) {
    if (constructed) {
        int i = g_traceCount.load();
        if (i < kMaxTrace) {
            g_trace[i] = TraceEntry{order, name};
            g_traceCount.store(i + 1);
        }
    }
    if (BasekitLoadObserver f = g_observer.load()) f(order, name, constructed ? 1 : 0);
}

int BasekitLoadedCount() { return g_traceCount.load(); }

int BasekitLoadedAt(int index, const char** name) {
    if (index < 0 || index >= g_traceCount.load()) return -1;
    if (name) *name = g_trace[index].name;
    return g_trace[index].order;
}

void BasekitSetLoadObserver(BasekitLoadObserver observer) { g_observer.store(observer); }

// ---- the table -------------------------------------------------------------
// 1: the log writer; reads LOG.INI of the application folder (AppPath.INI decides it).
static CLogWriter g_logWriter;
static LoadMark g_mark1(1, "CLogWriter");
// 2: the DPI value (read lazily: no screen is needed at load).
static CDpiValue g_dpiValue;
static LoadMark g_mark2(2, "DpiValue");
// 3
template <> CAdministrativeRegion CStaticObject<CAdministrativeRegion>::m_Instance{};
static LoadMark g_mark3(3, "CAdministrativeRegion");
// 4
template <> CMgrConfig CStaticObject<CMgrConfig>::m_Instance{};
static LoadMark g_mark4(4, "CMgrConfig");
// 5
template <> CLangMgr CStaticObject<CLangMgr>::m_Instance{};
static LoadMark g_mark5(5, "CLangMgr");
// 6
template <> CConfigLumaraINI CStaticObject<CConfigLumaraINI>::m_Instance{};
static LoadMark g_mark6(6, "CConfigLumaraINI");
// 7
template <> CVMgrMyMapInfomation CStaticObject<CVMgrMyMapInfomation>::m_Instance{};
static LoadMark g_mark7(7, "CVMgrMyMapInfomation");
// 8
template <> CLocalDatabaseMgr CStaticObject<CLocalDatabaseMgr>::m_Instance{};
static LoadMark g_mark8(8, "CLocalDatabaseMgr");
// 9
static ModelSlot<CVESKAbnormalIO> g_slot9;
static LoadMark g_mark9(9, "CVESKAbnormalIO");
// 10: the vehicle registry.
template <> CVehicleBaseMgr CStaticObject<CVehicleBaseMgr>::m_Instance{};
static LoadMark g_mark10(10, "CVehicleBaseMgr");
// 11
template <> CSvrVer CStaticObject<CSvrVer>::m_Instance{};
static LoadMark g_mark11(11, "CSvrVer");
// 12: reads Versions.ini (when its issue fills it).
template <> CVersionsMgr CStaticObject<CVersionsMgr>::m_Instance{};
static LoadMark g_mark12(12, "CVersionsMgr");
// 13
template <> CConfigSystemName CStaticObject<CConfigSystemName>::m_Instance{};
static LoadMark g_mark13(13, "CConfigSystemName");
// 14
template <> CMgrAppInfo CStaticObject<CMgrAppInfo>::m_Instance{};
static LoadMark g_mark14(14, "CMgrAppInfo");
// 15
template <> CWebUrl CStaticObject<CWebUrl>::m_Instance{};
static LoadMark g_mark15(15, "CWebUrl");
// 16: the geocoder (opened by Init after login, not at load).
template <> CGPSAddreeParseManager CStaticObject<CGPSAddreeParseManager>::m_Instance{};
static LoadMark g_mark16(16, "CGPSAddreeParseManager");
// 17: the device images (the device-type count is read on first need).
template <> CMgrDevImg CStaticObject<CMgrDevImg>::m_Instance{};
static LoadMark g_mark17(17, "CMgrDevImg");
// 18
template <> CDevCtrlMgr CStaticObject<CDevCtrlMgr>::m_Instance{};
static LoadMark g_mark18(18, "CDevCtrlMgr");
// 19
template <> CFactory CStaticObject<CFactory>::m_Instance{};
static LoadMark g_mark19(19, "CFactory");
// 20: the push-to-talk groups, empty.
template <> CDispatchBaseMgr CStaticObject<CDispatchBaseMgr>::m_Instance{};
static LoadMark g_mark20(20, "CDispatchBaseMgr");
// 21
template <> CGpsConvert CStaticObject<CGpsConvert>::m_Instance{};
static LoadMark g_mark21(21, "CGpsConvert");
// 22
static ModelSlot<CMgrJTT> g_slot22;
static LoadMark g_mark22(22, "CMgrJTT");
// 23
template <> CVMgrDeviceUserAlarmShield CStaticObject<CVMgrDeviceUserAlarmShield>::m_Instance{};
static LoadMark g_mark23(23, "CVMgrDeviceUserAlarmShield");
// 24
template <> CUserPrivilegeManger CStaticObject<CUserPrivilegeManger>::m_Instance{};
static LoadMark g_mark24(24, "CUserPrivilegeManger");
// 25
template <> CLayoutMgr CStaticObject<CLayoutMgr>::m_Instance{};
static LoadMark g_mark25(25, "CLayoutMgr");
// 26: the host callback table, all entries empty.
static CHostCallbacks g_hostCallbacks;
static LoadMark g_mark26(26, "CHostCallbacks");
// 27: the device-tree filler; installs itself behind the tree exports.
static CFillTreeMgr g_fillTreeMgr;
static LoadMark g_mark27(27, "CFillTreeMgr");
// 28
template <> CMgrLogo CStaticObject<CMgrLogo>::m_Instance{};
static LoadMark g_mark28(28, "CMgrLogo");
// 29: reads UIStyle.ini and color_config.ini (when its issue fills it).
static CPathManager g_pathManager;
static LoadMark g_mark29(29, "CPathManager");
// 30
template <> CRequestTalkbackMgr CStaticObject<CRequestTalkbackMgr>::m_Instance{};
static LoadMark g_mark30(30, "CRequestTalkbackMgr");
// 31: the tree index, no control registered.
template <> CTreeRootMgr CStaticObject<CTreeRootMgr>::m_Instance{};
static LoadMark g_mark31(31, "CTreeRootMgr");
// 32: colours are read only when the host asks for them.
template <> CUIManager CStaticObject<CUIManager>::m_Instance{};
static LoadMark g_mark32(32, "CUIManager");
// 33: fonts are made lazily, once a GUI exists.
static CGlobalFont g_globalFont;
static LoadMark g_mark33(33, "CGlobalFont");
// 34
template <> CUserMapConfig CStaticObject<CUserMapConfig>::m_Instance{};
static LoadMark g_mark34(34, "CUserMapConfig");
// ---------------------------------------------------------------------------


CLogWriter* GetLogWriter() { return &g_logWriter; }
CHostCallbacks* GetHostCallbacks() { return &g_hostCallbacks; }
CDpiValue* GetDpiValue() { return &g_dpiValue; }
CPathManager* GetPathManager() { return &g_pathManager; }
CGlobalFont* GetGlobalFont() { return &g_globalFont; }
