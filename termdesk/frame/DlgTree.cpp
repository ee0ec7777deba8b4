/*
 * Shows vehicles in a checkable tree and reports which of them are picked. WM_TREE_RELOAD runs
 * FillTree, CheckPresetVehicle and then NotifyHostState(0); later changes come from clicks through
 * OnClick or from the check messages through CheckVehicle. Items are mapped to vehicles by the
 * index in CTreeRootMgr, which the helpers at the top query. m_hRemembered holds the current pick
 * in single-choice mode, and since it is a bare item pointer it has to be cleared whenever the
 * items are rebuilt. GetCheckedDevices and FindNextVehicleItem walk the finished tree in
 * pre-order.
 */
#include "termdesk/frame/DlgTree.h"

#include <QPainter>
#include <QResizeEvent>

#include <cstring>
#include <unordered_set>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/Language.h"
#include "basekit/model/DispatchBaseMgr.h"
#include "basekit/model/FillTreeMgr.h"
#include "basekit/model/MgrDevImg.h"
#include "basekit/model/TreeRootMgr.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "termdesk/controls/ControlHelpers.h"
#include "termdesk/controls/TreeCheckState.h"
#include "termdesk/frame/DlgDevCombobox.h"
#include "termdesk/frame/HostRegistry.h"
#include "termdesk/frame/WindowMessages.h"

using platform::ui::TreeCtrl;
using platform::ui::TreeItem;

namespace {
// The vehicle id an item shows (a vehicle, a custom group's vehicle or a
// push-to-talk member), or -1.
int VehicleIdOfItem(CTreeRootData* data, TreeItem item) {
    // A result of -1 covers a missing index, an item of another kind such as a group, and a member
    // whose vehicle can no longer be found. FindIn relies on this to tell vehicles from the items
    // it must search below.
    if (!data || !item) return -1;
    int id = -1;
    if (data->VehicleOfItem(item, id) || data->CustomVehicleOfItem(item, id)) return id;
    int group = 0, member = 0;
    if (data->MemberOfItem(item, group, member)) {
        // A member item carries a group and a member number, so its vehicle id needs this further
        // lookup.
        CVehicleFunc v = CDispatchBaseMgr::GetInstance()->GetVehicle(group, member);
        return v.IsValid() ? v.GetDevInt(VI_ID) : -1;
    }
    return -1;
}

// The tree index's data of a control, held for one call.
class IndexHold {
public:
    // The destructor hands the data back through FindUseFinish on every way out of a scope, early
    // returns included. Copying is deleted because a second holder would hand the same data back
    // twice.
    explicit IndexHold(TreeCtrl* tree) : m_data(CTreeRootMgr::GetInstance()->FindTreeRootData(tree)) {}
    ~IndexHold() { CTreeRootMgr::GetInstance()->FindUseFinish(m_data); }
    IndexHold(const IndexHold&) = delete;
    IndexHold& operator=(const IndexHold&) = delete;
    CTreeRootData* Get() const { return m_data; }

private:
    CTreeRootData* m_data;
};

TreeItem FindIn(TreeCtrl* tree, CTreeRootData* data, TreeItem parent, int vehicleId) {
    // Depth first: a group is searched to its end before its next sibling, so a vehicle listed in
    // several groups is found where it stands first.
    for (TreeItem child = tree->GetChildItem(parent); child; child = tree->GetNextSiblingItem(child)) {
        const int id = VehicleIdOfItem(data, child);
        if (id >= 0) {
            if (id == vehicleId) return child;
            continue;  // vehicle and member items are not searched below
        }
        if (TreeItem found = FindIn(tree, data, child, vehicleId)) return found;
    }
    return nullptr;
}

// The item after item in tree order (pre-order), or null at the end.
TreeItem NextInOrder(const TreeCtrl* tree, TreeItem item) {
    if (TreeItem child = tree->GetChildItem(item)) return child;
    // Without a child, climb until some ancestor has a next sibling. If A holds B and C, the item
    // after C is A's next sibling. The climb does not stop at the item a walk began with, so a
    // caller that wants one subtree must test for its end.
    for (TreeItem at = item; at; at = tree->GetParentItem(at)) {
        if (TreeItem next = tree->GetNextSiblingItem(at)) return next;
    }
    return nullptr;
}
}  // namespace

TreeItem FindVehicleItem(TreeCtrl* tree, TreeItem parent, int vehicleId) {
    if (!tree || !parent) return nullptr;
    IndexHold index(tree);
    return FindIn(tree, index.Get(), parent, vehicleId);
}

bool IsVehicleOrPttMemberItem(TreeCtrl* tree, TreeItem item) {
    if (!tree || !item) return false;
    CTreeRootMgr* index = CTreeRootMgr::GetInstance();
    return index->IsVehicleItemEx(tree, item) != 0 || index->IsPttMemberItem(tree, item) != 0;
}

void CreateVehicleTree(CDlgTree** slot, QWidget* parent, bool show) {
    if (!slot || *slot) return;
    auto* tree = new CDlgTree();
    tree->setParent(parent, Qt::Widget);
    // The slot is written after this succeeds, so callers do not see a half-made tree.
    if (!tree->CreateDialog()) {
        delete tree;
        return;
    }
    tree->setVisible(show);
    *slot = tree;
}

CDlgTree::CDlgTree() : CDialogBase(kTemplateId, nullptr), m_imageList(QSize(18, 16)) {
    setWindowFlags(Qt::Widget);
    // The template's size; the owner moves and sizes the tree.
    resize(TdScaleByDpi(210), TdScaleByDpi(400));
}

// The control keeps a pointer to m_imageList, so it is deleted here, before the members are
// destroyed. m_tree is nulled first so that Layout, if reached during the deletion, finds no tree;
// the local copy then names the index data to drop.
CDlgTree::~CDlgTree() {
    delete m_pSearch;
    m_pSearch = nullptr;
    if (m_tree) {
        TreeCtrl* tree = m_tree;
        m_tree = nullptr;
        delete tree;
        CTreeRootMgr::GetInstance()->DeleteTreeRootData(tree);
    }
}

int CDlgTree::OnCreate() {
    m_tree = new TreeCtrl(this);
    platform::ui::SetControlId(m_tree, kTreeId);
    m_tree->SetCheckBoxes(true);
    m_tree->setHeaderHidden(true);
    m_tree->SetClickHandler([this](TreeItem item, unsigned flags) { return OnClick(item, flags); });
    if (!m_pSearch) {
        m_pSearch = new CDlgDevCombobox();
        m_pSearch->setParent(this, Qt::Widget);
        if (m_pSearch->CreateDialog()) {
            m_pSearch->show();
        } else {
            // The tree works without a search box: the pointer goes back to null and Layout then
            // leaves the tree's geometry alone.
            delete m_pSearch;
            m_pSearch = nullptr;
        }
    }
    Layout();
    return 0;
}

void CDlgTree::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

void CDlgTree::resizeEvent(QResizeEvent* event) {
    CDialogBase::resizeEvent(event);
    Layout();
}

void CDlgTree::Layout() {
    // Without a search box the tree keeps its place.
    if (!m_tree || !m_pSearch) return;
    const int w = width(), h = height();
    const int s = TdScaleByDpi(20);
    // With s = 20 and a height of 400, the search box spans y 5 to 30 and the tree 30 to 395,
    // which leaves a margin of 5 below.
    m_pSearch->setGeometry(5, 5, w - 10, s + 5);
    m_tree->setGeometry(5, s + 10, w - 10, h - 5 - (s + 10));
    update();
}

void CDlgTree::FillTree() {
    if (!m_tree) return;
    // One image list for the tree's life; a reload only refills the items.
    if (m_imageList.GetImageCount() == 0) {
        CMgrDevImg::GetInstance()->InitDevStateImgList(m_imageList, 1);
        m_tree->SetImageList(&m_imageList);
    }
    m_hRemembered = nullptr;  // the fill deletes every item
    _tagFillTreeParamEx_S param;
    // Zeroing first gives the fields not set below a defined value.
    std::memset(&param, 0, sizeof(param));
    param.pTreeCtrl = m_tree;
    const std::wstring root = CLanguage::GetInstance()->GetString(kRootTextId);
    // At most 63 characters are copied, and wcsncpy adds no terminator when the name is that long
    // or longer, so the next line sets it.
    std::wcsncpy(param.szRootName, root.c_str(), 63);
    param.szRootName[63] = 0;
    param.nShowVehicle = 1;
    param.nShowChannel = 0;
    // Online and offline vehicles (the search box offers only online ones).
    param.nFilterOnline = 17;
    param.nFilterKind = 0x1111;
    param.nFilterStatus = 17;
    param.nPropertyIDs[0] = VI_HAS_JT808_DEV;
    param.nMode = 0;
    // The mode is read at fill time, so a later change of m_bSingleChoice reaches this parameter
    // at the next fill.
    param.nNoCheckBox = m_bSingleChoice ? 1 : 0;
    FillCtrlVehicleInfo(&param);
}

void CDlgTree::CheckPresetVehicle() {
    if (!m_tree) return;
    TreeItem root = m_tree->GetRootItem();
    if (!root) return;
    IndexHold index(m_tree);
    if (m_bSingleChoice) {
        // The pick is set directly, without unchecking an earlier one as SelectSingleItem does.
        // This expects a fresh fill, which has cleared m_hRemembered.
        TreeItem item = FindIn(m_tree, index.Get(), root, m_nPresetVehicleId);
        if (!item) return;
        m_tree->SetCheck(item, true);
        m_hRemembered = item;
        NotifyPicked(item);
        return;
    }
    // Multi-choice: only the items that show the preset vehicle stay checked.
    for (TreeItem item = m_tree->GetChildItem(root); item; item = NextInOrder(m_tree, item)) {
        if (!m_tree->GetParentItem(item) && item != root) break;  // past the root's subtree
        // Items with state image 0 are left without a check state.
        if (m_tree->GetItemStateImage(item) == 0) continue;
        const bool match = VehicleIdOfItem(index.Get(), item) == m_nPresetVehicleId;
        m_tree->SetCheck(item, match);
        if (match) m_hRemembered = item;
    }
    // The loop starts at the root's children, so the root is unchecked separately.
    if (m_tree->GetItemStateImage(root) != 0) m_tree->SetCheck(root, false);
}

bool CDlgTree::IsVehicleLeaf(TreeItem item) const {
    return item && !m_tree->ItemHasChildren(item) && IsVehicleOrPttMemberItem(m_tree, item);
}

void CDlgTree::NotifyPicked(TreeItem item) {
    if (QWidget* target = platform::ui::WidgetOf(m_hNotifyWnd)) {
        platform::ui::SendWindowMessage(target, WM_TREE_ITEM_PICKED, reinterpret_cast<uintptr_t>(m_tree),
                                        reinterpret_cast<intptr_t>(item));
    }
}

void CDlgTree::SelectSingleItem(TreeItem item) {
    // Picking the same item again ends here, so the notify window gets no second message for it.
    if (!m_tree || !item || item == m_hRemembered) return;
    if (m_hRemembered) m_tree->SetCheck(m_hRemembered, false);
    m_tree->SetCheck(item, true);
    m_hRemembered = item;
    if (IsVehicleLeaf(item)) NotifyPicked(item);
}

void CDlgTree::SetChildrenCheck(TreeItem item, bool checked) {
    for (TreeItem child = m_tree->GetChildItem(item); child; child = m_tree->GetNextSiblingItem(child)) {
        m_tree->SetCheck(child, checked);
        SetChildrenCheck(child, checked);
    }
}

int CDlgTree::OnClick(TreeItem item, unsigned flags) {
    int result = 0;
    if (item && (flags & platform::ui::kTreeHitOnItem)) {
        if (m_bSingleChoice) {
            if (IsVehicleLeaf(item)) SelectSingleItem(item);
        } else {
            // The state is read before it is changed; the item and its whole subtree then take the
            // opposite value.
            const bool checked = !m_tree->GetCheck(item);
            m_tree->SetCheck(item, checked);
            SetChildrenCheck(item, checked);
            // This comes after the subtree is set, so the ancestors are worked out from the final
            // check states.
            UpdateTreeCheckState(m_tree, item, 1);
        }
        result = 1;
    }
    // Selection moves even when the click missed the item itself and no check changed.
    m_tree->SelectItem(item);
    return result;
}

void CDlgTree::CheckVehicle(int vehicleId) {
    if (vehicleId == -1 || !m_tree) return;
    if (TreeItem item = FindVehicleItem(m_tree, m_tree->GetRootItem(), vehicleId)) {
        // Single-choice mode goes through SelectSingleItem to uncheck the former pick and notify.
        // Multi-choice mode adds one check and leaves the other items as they are.
        if (m_bSingleChoice) SelectSingleItem(item);
        else m_tree->SetCheck(item, true);
    }
    m_tree->setFocus(Qt::OtherFocusReason);
}

intptr_t CDlgTree::OnWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool* handled) {
    switch (msg) {
    case WM_TREE_CHECK_VEHICLE:
    case WM_TREE_CHECK_VEHICLE_OK:
        *handled = true;
        // Going through the signed type of the same width keeps a -1 sent in wParam as -1, which
        // CheckVehicle ignores.
        CheckVehicle(static_cast<int>(static_cast<intptr_t>(wParam)));
        return 0;
    case WM_TREE_RELOAD:
        *handled = true;
        // The order matters: the preset can be checked once the items exist, and the host is told
        // 0 after both steps are done.
        FillTree();
        CheckPresetVehicle();
        NotifyHostState(0);
        return 0;
    default:
        return CDialogBase::OnWindowMessage(msg, wParam, lParam, handled);
    }
}

std::vector<std::string> CDlgTree::GetCheckedDevices() {
    std::vector<std::string> out;
    if (!m_tree) return out;
    std::unordered_set<std::string> seen;
    CTreeRootMgr* index = CTreeRootMgr::GetInstance();
    TreeItem root = m_tree->GetRootItem();
    for (TreeItem item = root ? m_tree->GetChildItem(root) : nullptr; item; item = NextInOrder(m_tree, item)) {
        // Groups are skipped even when checked; their vehicles count through their own check
        // marks.
        if (!m_tree->GetCheck(item) || m_tree->ItemHasChildren(item)) continue;
        int childData = -1;
        CVehicleFunc vehicle = index->GetVehicleFromItem(m_tree, item, childData);
        if (!vehicle.IsValid()) continue;
        CDevFunc dev = vehicle.GetDevInfo(10, 0);
        // The second lookup replaces the first when that found no device or one whose value 53 is
        // 0. If it finds nothing either, the vehicle is left out.
        if (!dev.IsValid() || dev.GetDevInt(53) == 0) dev = vehicle.GetDevInfo(7, 0);
        if (!dev.IsValid()) continue;
        const char* idno = dev.GetDevIDNOForChar();
        if (!idno || !*idno) continue;
        // A vehicle checked under several groups is one target.
        if (seen.insert(idno).second) out.emplace_back(idno);
    }
    return out;
}

TreeItem CDlgTree::FindNextVehicleItem(TreeItem item) const {
    if (!m_tree || !item) return nullptr;
    // The search starts after item itself, so passing each result back in lists all matches once,
    // ending with null.
    for (TreeItem at = NextInOrder(m_tree, item); at; at = NextInOrder(m_tree, at)) {
        if (IsVehicleOrPttMemberItem(m_tree, at)) return at;
    }
    return nullptr;
}
