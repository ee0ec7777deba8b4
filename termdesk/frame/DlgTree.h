// CDlgTree: the vehicle tree on the left of a command window and inside the
// multi-device picker. It shows the vehicles that have a JT/T 808 terminal under
// their groups (basekit's tree fill), with the search box (CDlgDevCombobox)
// above the tree control. Multi-choice mode: a click checks or unchecks an item
// with everything below it and brings its ancestors into line. Single-choice
// mode: a click on a vehicle picks it, unchecks the vehicle picked before and
// sends WM_TREE_ITEM_PICKED to the notify window. The tree is filled on
// WM_TREE_RELOAD (or FillTree) and checks the host's preset vehicle then.
//
// Items carry ids (the tree index maps them), never registry objects: a vehicle
// that left the registry while it was checked contributes nothing.
// The owner sets the single-choice flag and the notify window before the first
// fill. The tree owns its search box and its image list. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/ImageList.h"
#include "platform/ui/Message.h"
#include "platform/ui/TreeCtrl.h"
#include "termdesk/controls/DialogBase.h"
#include "termdesk/frame/ResultRowSink.h"

class CDlgDevCombobox;

class TERMDESK_API CDlgTree : public CDialogBase, public CTargetSource {
public:
    static constexpr int kTemplateId = 4001;
    static constexpr int kTreeId = 3000;
    static constexpr int kRootTextId = 12700;

    CDlgTree();
    ~CDlgTree() override;

    // The DevIDNO of each checked vehicle leaf, each device once, in tree order:
    // the vehicle's first device without capability bit 0 when it is a JT/T 808
    // device, else its first JT/T 808 device.
    std::vector<std::string> GetCheckedDevices() override;
    void SelectSingleItem(platform::ui::TreeItem item);
    // The next vehicle or push-to-talk member item after item in tree order
    // (its subtree first, then everything after it), or null.
    platform::ui::TreeItem FindNextVehicleItem(platform::ui::TreeItem item) const;
    void FillTree();
    // Checks the items of the preset vehicle; in multi-choice mode every other
    // item is unchecked, in single-choice mode its first item is picked.
    void CheckPresetVehicle();

    platform::ui::TreeCtrl* GetTreeCtrl() const { return m_tree; }
    CDlgDevCombobox* GetSearchBox() const { return m_pSearch; }
    platform::ui::TreeItem RememberedItem() const { return m_hRemembered; }

    bool m_bSingleChoice = false;
    platform::ui::WindowHandle m_hNotifyWnd = 0;
    int m_nPresetVehicleId = 0;

    void OnOK() override {}
    void OnCancel() override {}

protected:
    int OnCreate() override;
    intptr_t OnWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool* handled) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int OnClick(platform::ui::TreeItem item, unsigned flags);
    void CheckVehicle(int vehicleId);
    void SetChildrenCheck(platform::ui::TreeItem item, bool checked);
    bool IsVehicleLeaf(platform::ui::TreeItem item) const;
    void NotifyPicked(platform::ui::TreeItem item);
    void Layout();

    platform::ui::ImageList m_imageList;
    platform::ui::TreeCtrl* m_tree = nullptr;
    CDlgDevCombobox* m_pSearch = nullptr;
    platform::ui::TreeItem m_hRemembered = nullptr;
};

// Makes the tree into *slot as a child of parent (shown or hidden) when the
// slot is empty; a tree whose window cannot be made is deleted and the slot
// stays empty.
TERMDESK_API void CreateVehicleTree(CDlgTree** slot, QWidget* parent, bool show);
// The first item under parent (searched depth first, vehicle and member items
// not searched below) that shows the vehicle with that id, or null.
TERMDESK_API platform::ui::TreeItem FindVehicleItem(platform::ui::TreeCtrl* tree, platform::ui::TreeItem parent,
                                                    int vehicleId);
TERMDESK_API bool IsVehicleOrPttMemberItem(platform::ui::TreeCtrl* tree, platform::ui::TreeItem item);
