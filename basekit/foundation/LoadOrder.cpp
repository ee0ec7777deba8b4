// basekit's load-time objects, built in this fixed order when the library loads
// and destroyed in reverse when it unloads. They are all defined in this one
// translation unit because C++ orders static construction only within a unit.
//
// Objects of the vehicle model (basekit/model) keep their own accessors. The model
// singletons whose m_Instance is defined here (registry, device control, factory,
// talk requests) are built at their slot; for the others the slot calls the
// accessor (when the model's class is not in this build yet, the slot only keeps
// its place).
// Each slot is followed by a mark that records it (LoadOrderTrace.h).
#include <atomic>
#include <mutex>

#include "HostCallbacks.h"
#include "LoadOrderTrace.h"
#include "LogWriter.h"

#include "ConfigLumaraINI.h"
#include "ConfigSystemName.h"
#include "DpiValue.h"
#include "GlobalFont.h"
#include "LangMgr.h"
#include "LayoutMgr.h"
#include "LocalDatabaseMgr.h"
#include "MgrAppInfo.h"
#include "MgrConfig.h"
#include "MgrLogo.h"
#include "PathManager.h"
#include "SvrVer.h"
#include "UIManager.h"
#include "UserMapConfig.h"
#include "UserPrivilegeManger.h"
#include "VMgrDeviceUserAlarmShield.h"
#include "VersionsMgr.h"

// The model's classes, when this build has them.
class CAdministrativeRegion;
class CVMgrMyMapInfomation;
class CVESKAbnormalIO;
class CVehicleBaseMgr;
class CWebUrl;
class CGPSAddreeParseManager;
class CMgrDevImg;
class CDevCtrlMgr;
class CFactory;
class CDispatchBaseMgr;
class CGpsConvert;
class CMgrJTT;
class CFillTreeMgr;
class CRequestTalkbackMgr;
class CTreeRootMgr;
#if __has_include("AdministrativeRegion.h")
#include "AdministrativeRegion.h"
#endif
#if __has_include("VMgrMyMapInfomation.h")
#include "VMgrMyMapInfomation.h"
#endif
#if __has_include("VESKAbnormalIO.h")
#include "VESKAbnormalIO.h"
#endif
#if __has_include("VehicleBaseMgr.h")
#include "VehicleBaseMgr.h"
#endif
#if __has_include("WebUrl.h")
#include "WebUrl.h"
#endif
#if __has_include("GPSAddreeParseManager.h")
#include "GPSAddreeParseManager.h"
#endif
#if __has_include("MgrDevImg.h")
#include "MgrDevImg.h"
#endif
#if __has_include("DevCtrlMgr.h")
#include "DevCtrlMgr.h"
#endif
#if __has_include("Factory.h")
#include "Factory.h"
#endif
#if __has_include("DispatchBaseMgr.h")
#include "DispatchBaseMgr.h"
#endif
#if __has_include("GpsConvert.h")
#include "GpsConvert.h"
#endif
#if __has_include("MgrJTT.h")
#include "MgrJTT.h"
#endif
#if __has_include("FillTreeMgr.h")
#include "FillTreeMgr.h"
#endif
#if __has_include("RequestTalkbackMgr.h")
#include "RequestTalkbackMgr.h"
#endif
#if __has_include("TreeRootMgr.h")
#include "TreeRootMgr.h"
#endif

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

template <class T>
concept HasModelAccessor = requires { T::GetInstance(); };

template <class T>
struct ModelSlot {
    ModelSlot() {
        if constexpr (HasModelAccessor<T>) T::GetInstance();
    }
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
static ModelSlot<CAdministrativeRegion> g_slot3;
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
static ModelSlot<CVMgrMyMapInfomation> g_slot7;
static LoadMark g_mark7(7, "CVMgrMyMapInfomation");
// 8
template <> CLocalDatabaseMgr CStaticObject<CLocalDatabaseMgr>::m_Instance{};
static LoadMark g_mark8(8, "CLocalDatabaseMgr");
// 9
static ModelSlot<CVESKAbnormalIO> g_slot9;
static LoadMark g_mark9(9, "CVESKAbnormalIO");
// 10: the vehicle registry.
#if __has_include("VehicleBaseMgr.h")
template <> CVehicleBaseMgr CStaticObject<CVehicleBaseMgr>::m_Instance{};
#else
static ModelSlot<CVehicleBaseMgr> g_slot10;
#endif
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
static ModelSlot<CWebUrl> g_slot15;
static LoadMark g_mark15(15, "CWebUrl");
// 16
static ModelSlot<CGPSAddreeParseManager> g_slot16;
static LoadMark g_mark16(16, "CGPSAddreeParseManager");
// 17
static ModelSlot<CMgrDevImg> g_slot17;
static LoadMark g_mark17(17, "CMgrDevImg");
// 18
#if __has_include("DevCtrlMgr.h")
template <> CDevCtrlMgr CStaticObject<CDevCtrlMgr>::m_Instance{};
#else
static ModelSlot<CDevCtrlMgr> g_slot18;
#endif
static LoadMark g_mark18(18, "CDevCtrlMgr");
// 19
#if __has_include("Factory.h")
template <> CFactory CStaticObject<CFactory>::m_Instance{};
#else
static ModelSlot<CFactory> g_slot19;
#endif
static LoadMark g_mark19(19, "CFactory");
// 20
static ModelSlot<CDispatchBaseMgr> g_slot20;
static LoadMark g_mark20(20, "CDispatchBaseMgr");
// 21
static ModelSlot<CGpsConvert> g_slot21;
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
// 27: the device-tree filler.
static ModelSlot<CFillTreeMgr> g_slot27;
static LoadMark g_mark27(27, "CFillTreeMgr");
// 28
template <> CMgrLogo CStaticObject<CMgrLogo>::m_Instance{};
static LoadMark g_mark28(28, "CMgrLogo");
// 29: reads UIStyle.ini and color_config.ini (when its issue fills it).
static CPathManager g_pathManager;
static LoadMark g_mark29(29, "CPathManager");
// 30
#if __has_include("RequestTalkbackMgr.h")
template <> CRequestTalkbackMgr CStaticObject<CRequestTalkbackMgr>::m_Instance{};
#else
static ModelSlot<CRequestTalkbackMgr> g_slot30;
#endif
static LoadMark g_mark30(30, "CRequestTalkbackMgr");
// 31
static ModelSlot<CTreeRootMgr> g_slot31;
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
