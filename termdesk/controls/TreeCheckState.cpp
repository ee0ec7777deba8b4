/*
 * Works out a parent's box from its children, downwards by recursion and then upwards through the
 * parents, each level reading states already settled below it.
 */
#include "termdesk/controls/TreeCheckState.h"

using platform::ui::TreeCtrl;
using platform::ui::TreeItem;

int GetChildrenCheckState(TreeCtrl* tree, TreeItem parent) {
    if (tree == nullptr || parent == nullptr) return 0;
    int s = 0;
    for (TreeItem c = tree->GetChildItem(parent); c != nullptr; c = tree->GetNextSiblingItem(c)) {
        const int t = tree->GetItemStateImage(c);
        // Boxes 1, 0, 2 give 1: the last child is not reached.
        if (t == 0) return s;
        if (s == 0)
            s = t;
        else if (s != t)
            return 2;
    }
    return s;
}

int UpdateTreeCheckState(TreeCtrl* tree, TreeItem item, int updateAncestors) {
    if (tree == nullptr || item == nullptr) return 0;
    int s = 0;
    if (tree->ItemHasChildren(item)) {
        for (TreeItem c = tree->GetChildItem(item); c != nullptr; c = tree->GetNextSiblingItem(c)) {
            const int t = UpdateTreeCheckState(tree, c, 0);
            if (t == 0) break;
            // Once 2, s stays 2, but the loop goes on because the later children's subtrees still
            // need updating.
            if (s != 2) s = (s != 0 && s != t) ? 2 : t;
        }
        const int own = tree->GetItemStateImage(item);
        // No state came from the children: the item keeps its own.
        if (s == 0)
            s = own;
        else if (s != own)
            tree->SetItemStateImage(item, s);
    } else {
        s = tree->GetItemStateImage(item);
    }
    if (updateAncestors) {
        for (TreeItem p = tree->GetParentItem(item); p != nullptr; p = tree->GetParentItem(p)) {
            const int t = GetChildrenCheckState(tree, p);
            if (t != 0) tree->SetItemStateImage(p, t);
        }
    }
    return s;
}
