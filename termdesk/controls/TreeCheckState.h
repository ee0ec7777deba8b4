// Check-box propagation of a check-box tree (the vehicle tree): a parent is shown
// checked when at least one of its children is checked and unchecked when all of
// them are. States are the tree's state images: 0 no box, 1 unchecked, 2 checked.
// A child without a box ends the scan of its siblings (those after it do not
// count). UI thread only, like the tree.
#pragma once

#include "platform/ui/TreeCtrl.h"
#include "termdesk/controls/TermdeskExport.h"

// The combined state of parent's direct children: 0 when there are none or the
// first has no box, 2 when they differ, else their common state.
TERMDESK_API int GetChildrenCheckState(platform::ui::TreeCtrl* tree, platform::ui::TreeItem parent);
// Brings item's subtree and, when updateAncestors is not 0, its ancestors into
// line; returns item's resulting state (0 for a null item).
TERMDESK_API int UpdateTreeCheckState(platform::ui::TreeCtrl* tree, platform::ui::TreeItem item, int updateAncestors);
