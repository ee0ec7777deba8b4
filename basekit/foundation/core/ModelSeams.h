// What the host callbacks call of the vehicle model's device tree (basekit/model),
// as a seam: CModelSeams, which the model's tree filler (CFillTreeMgr) installs when
// basekit loads; tests install fakes. An empty entry gives the
// documented "nothing there" answer of its caller. The COMMONGROUP_* exports live
// with the model's CDevGroup (basekit/model/DevGroup.h), which they wrap directly.
#pragma once

#include <cstddef>
#include <string>

#include "basekit/foundation/core/BasekitExport.h"

class CDevGroup;
class QTreeWidgetItem;
namespace platform::ui {
class TreeCtrl;  // platform/ui/TreeCtrl.h
}
struct _tagFillTreeParamEx_S;  // device-tree fill parameters (basekit/model/FillTreeMgr.h)

struct CModelSeams {
    // CFillTreeMgr
    void (*fillCtrlVehicleInfo)(_tagFillTreeParamEx_S* param) = nullptr;
    int (*sortDevTreeCtrl)(platform::ui::TreeCtrl* tree, QTreeWidgetItem* parent) = nullptr;
};

// Replaces the whole table (null entries included).
BASEKIT_API void SetModelSeams(const CModelSeams& seams);
BASEKIT_API CModelSeams GetModelSeams();
