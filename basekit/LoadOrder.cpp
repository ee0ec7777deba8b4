// basekit's load-time objects, built in this fixed order when the library loads
// and destroyed in reverse when it unloads. They are all defined in this one
// translation unit because C++ orders static construction only within a unit.
//
// This unit joins the two halves of basekit: it is the one file outside
// basekit/model that includes model headers. The model singletons whose m_Instance
// is defined here (registry, device control, factory, talk requests) are built at
// their slot; CVESKAbnormalIO and CMgrJTT keep their own accessors, which their slot
// calls. The model's peers (ModelPeers.h), which need no construction, stand here
// too, before the table.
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
#include "basekit/model/ModelPeers.h"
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

// A slot whose object is its class's instance: the instance is defined here,
// followed by its mark.
#define INSTANCE_SLOT(order, T)                   \
    template <> T CStaticObject<T>::m_Instance{}; \
    static LoadMark g_mark##order(order, #T)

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

// ---- the model's peers -------------------------------------------------------
// Constant-initialised, so they stand before slot 1 is built and after the last
// slot is destroyed; no code runs for them at load.
namespace {
struct LibraryPeers final : CModelPeers {};
constinit LibraryPeers g_libraryPeers;
constinit std::atomic<CModelPeers*> g_peers{&g_libraryPeers};
}  // namespace

CModelPeers& model::Peers() { return *g_peers.load(std::memory_order_acquire); }
CModelPeers* model::ReplacePeers(CModelPeers* peers) {
    return g_peers.exchange(peers != nullptr ? peers : &g_libraryPeers, std::memory_order_acq_rel);
}

// ---- the table -------------------------------------------------------------
// 1: the log writer; reads LOG.INI of the application folder (AppPath.INI decides it).
static CLogWriter g_logWriter;
static LoadMark g_mark1(1, "CLogWriter");
// 2: the DPI value (read lazily: no screen is needed at load).
static CDpiValue g_dpiValue;
static LoadMark g_mark2(2, "DpiValue");
INSTANCE_SLOT(3, CAdministrativeRegion);
INSTANCE_SLOT(4, CMgrConfig);
INSTANCE_SLOT(5, CLangMgr);
INSTANCE_SLOT(6, CConfigLumaraINI);
INSTANCE_SLOT(7, CVMgrMyMapInfomation);
INSTANCE_SLOT(8, CLocalDatabaseMgr);
// 9
static ModelSlot<CVESKAbnormalIO> g_slot9;
static LoadMark g_mark9(9, "CVESKAbnormalIO");
// 10: the vehicle registry.
INSTANCE_SLOT(10, CVehicleBaseMgr);
INSTANCE_SLOT(11, CSvrVer);
// 12: reads Versions.ini of the application folder.
INSTANCE_SLOT(12, CVersionsMgr);
INSTANCE_SLOT(13, CConfigSystemName);
INSTANCE_SLOT(14, CMgrAppInfo);
INSTANCE_SLOT(15, CWebUrl);
// 16: the geocoder (opened by Init after login, not at load).
INSTANCE_SLOT(16, CGPSAddreeParseManager);
// 17: the device images (the device-type count is read on first need).
INSTANCE_SLOT(17, CMgrDevImg);
INSTANCE_SLOT(18, CDevCtrlMgr);
INSTANCE_SLOT(19, CFactory);
// 20: the push-to-talk groups, empty.
INSTANCE_SLOT(20, CDispatchBaseMgr);
INSTANCE_SLOT(21, CGpsConvert);
// 22
static ModelSlot<CMgrJTT> g_slot22;
static LoadMark g_mark22(22, "CMgrJTT");
INSTANCE_SLOT(23, CVMgrDeviceUserAlarmShield);
INSTANCE_SLOT(24, CUserPrivilegeManger);
INSTANCE_SLOT(25, CLayoutMgr);
// 26: the host callback table, all entries empty.
static CHostCallbacks g_hostCallbacks;
static LoadMark g_mark26(26, "CHostCallbacks");
// 27: the device-tree filler (keeps its place; it holds no state).
static CFillTreeMgr g_fillTreeMgr;
static LoadMark g_mark27(27, "CFillTreeMgr");
INSTANCE_SLOT(28, CMgrLogo);
// 29: the theme folders; reads UIStyle.ini and the theme's color_config.ini.
static CPathManager g_pathManager;
static LoadMark g_mark29(29, "CPathManager");
INSTANCE_SLOT(30, CRequestTalkbackMgr);
// 31: the tree index, no control registered.
INSTANCE_SLOT(31, CTreeRootMgr);
// 32: colours are read only when the host asks for them.
INSTANCE_SLOT(32, CUIManager);
// 33: fonts are made lazily, once a GUI exists.
static CGlobalFont g_globalFont;
static LoadMark g_mark33(33, "CGlobalFont");
INSTANCE_SLOT(34, CUserMapConfig);
// ---------------------------------------------------------------------------


CLogWriter* GetLogWriter() { return &g_logWriter; }
CHostCallbacks* GetHostCallbacks() { return &g_hostCallbacks; }
CDpiValue* GetDpiValue() { return &g_dpiValue; }
CPathManager* GetPathManager() { return &g_pathManager; }
CGlobalFont* GetGlobalFont() { return &g_globalFont; }
