// Device trees: FillCtrlVehicleInfo empties a tree control and fills it from the
// registry, as the normal tree (root, groups, vehicles, channels) or as the
// push-to-talk tree (root, talk groups, members, channels), registering every item
// in the tree index (CTreeRootMgr); SortDevTreeCtrl orders the children of one item
// of a normal tree. Both run on the control's thread. The exported functions of
// the same names (declared in HostCallbacks.h) are defined beside them and call
// them directly; CFillTreeMgr keeps its place (27) in the load order.
//
// Item data: groups and vehicles carry their ids (the tree index maps items to ids
// both ways), channels their channel index, talk groups and members their ids. The
// owner of the tree attaches the image list (CMgrDevImg::InitDevStateImgList) that
// the image indices name.
//
// The stop flag may be set from another thread while a normal fill runs
// (SetFillTreeStop); the fill then ends before its next group, vehicle or channel,
// with every item made so far registered.
#pragma once

#include <cstddef>
#include <cstdint>

#include "basekit/model/ModelExport.h"

class QTreeWidgetItem;
namespace platform::ui {
class TreeCtrl;
}

// What the caller asks of a fill (zero it, then set the fields it needs). The field
// order is the platform's; pointers are pointer-wide, so the offsets after the first
// field differ from a 32-bit build (see static_asserts below).
struct _tagFillTreeParamEx_S {
    platform::ui::TreeCtrl* pTreeCtrl;  // null: the call does nothing
    wchar_t szRootName[64];             // terminated; empty: the tree's default root text
    int32_t nShowVehicle;               // vehicles under groups / members under talk groups
    int32_t nShowChannel;               // channels under each vehicle or member
    int32_t nFilterOnline;              // filter words of the registry's lists
    int32_t nFilterKind;
    int32_t nFilterStatus;
    int32_t nPropertyIDs[4];            // enumVehicleIntID ids that must all be non-zero (0 unused)
    uint8_t reserved1[8];
    int32_t nNoCheckBox;                // no state image on the root and the groups
    int32_t nShowCity;                  // vehicle texts get "(city)"
    int32_t nMode;                      // 2 push-to-talk; 0 push-to-talk on a dispatch login; else normal
    uint8_t reserved2[44];
    int32_t nStop;                      // set from any thread through SetFillTreeStop
    int32_t nNoExpand;                  // parents are not opened when their first child comes
    int (*pfnChannelImage)(int vehicleId, int channelIndex);  // null: image 5
};
static_assert(offsetof(_tagFillTreeParamEx_S, szRootName) == 8);
static_assert(offsetof(_tagFillTreeParamEx_S, nShowVehicle) == 264);
static_assert(offsetof(_tagFillTreeParamEx_S, nNoCheckBox) == 308);
static_assert(offsetof(_tagFillTreeParamEx_S, nStop) == 364);
static_assert(offsetof(_tagFillTreeParamEx_S, pfnChannelImage) == 376);

// Sets or clears the stop flag; any thread.
BASEKIT_API void SetFillTreeStop(_tagFillTreeParamEx_S* param, int stop);
BASEKIT_API int GetFillTreeStop(const _tagFillTreeParamEx_S* param);

// The model's side of the tree exports; its load-time object installs them.
class BASEKIT_API CFillTreeMgr {
public:
    CFillTreeMgr();
    static void FillCtrlVehicleInfo(_tagFillTreeParamEx_S* param);
    static int SortDevTreeCtrl(platform::ui::TreeCtrl* tree, QTreeWidgetItem* parent);
};
