// TreeCtrl: the tree control that basekit's device-tree fill and index and
// termdesk's vehicle trees share, a QTreeWidget with the operations those callers
// expect of a desktop tree control.
//
// Items. A TreeItem is the item's address; it stays valid and usable as an ordered
// key until the item (or an ancestor) is deleted. kTreeRoot (null) as a parent
// means the top level. Each item has a text, an image and a selected image (indices
// into the attached ImageList, drawn as the item's icon; an index the list lacks
// draws nothing), a pointer-wide item data value (0 when new) and a state image.
//
// State images are the check boxes: 0 none, 1 unchecked, 2 checked, 3 partly
// checked. Only an item with a state image shows a check box. With SetCheckBoxes
// on, new items get state 1 (as a check-box tree gives them); otherwise 0. Qt never
// toggles a check box by itself: a left click calls the click handler with the
// hit-test flags, and only when the handler is missing or returns 0 does a click
// on the state icon of an item with check boxes on toggle 1 and 2 (a partly
// checked box becomes checked); the check handler then hears of the change.
//
// Sorting orders the direct children of one item (stable); the Win32-style form
// passes the two item data values and the caller's sort value to the comparison
// (negative: first before second).
//
// UI thread only, like every widget. The control does not own its image list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QIcon>
#include <QTreeWidget>

#include "platform/ui/Export.h"

namespace platform::ui {

class ImageList;

using TreeItem = QTreeWidgetItem*;
inline constexpr TreeItem kTreeRoot = nullptr;

// Hit-test flags (their desktop values).
constexpr unsigned kTreeHitNowhere = 0x0001;
constexpr unsigned kTreeHitOnIcon = 0x0002;
constexpr unsigned kTreeHitOnLabel = 0x0004;
constexpr unsigned kTreeHitOnIndent = 0x0008;
constexpr unsigned kTreeHitOnButton = 0x0010;
constexpr unsigned kTreeHitOnRight = 0x0020;
constexpr unsigned kTreeHitOnStateIcon = 0x0040;
constexpr unsigned kTreeHitOnItem = kTreeHitOnIcon | kTreeHitOnLabel | kTreeHitOnStateIcon;

// Expand codes.
constexpr int kTreeCollapse = 1;
constexpr int kTreeExpand = 2;
constexpr int kTreeToggle = 3;

using TreeCompareFunc = int (*)(uintptr_t data1, uintptr_t data2, intptr_t sortValue);

class PLATFORM_UI_API TreeCtrl : public QTreeWidget {
public:
    explicit TreeCtrl(QWidget* parent = nullptr);
    ~TreeCtrl() override;

    void SetImageList(const ImageList* images);
    const ImageList* GetImageList() const { return m_images; }
    void SetCheckBoxes(bool on) { m_checkBoxes = on; }
    bool HasCheckBoxes() const { return m_checkBoxes; }

    // Appends the item last under parent (kTreeRoot: top level); position >= 0
    // inserts it at that child position instead.
    TreeItem InsertItem(const std::wstring& text, int image, int selectedImage, TreeItem parent = kTreeRoot,
                        int position = -1);
    // Building many siblings at once: CreateItem makes an item that has no parent
    // yet (children may be inserted under it; it cannot be expanded until it is
    // placed), AppendItems places such items, in order, as the last children of
    // parent in one insertion of the model instead of one per item. Items that are
    // never placed belong to the caller (DeleteItem frees them).
    TreeItem CreateItem(const std::wstring& text, int image, int selectedImage);
    void AppendItems(TreeItem parent, const std::vector<TreeItem>& items);
    void DeleteItem(TreeItem item);
    void DeleteChildren(TreeItem item);
    void DeleteAllItems();

    void SetItemText(TreeItem item, const std::wstring& text);
    std::wstring GetItemText(TreeItem item) const;
    void SetItemImage(TreeItem item, int image, int selectedImage);
    bool GetItemImage(TreeItem item, int& image, int& selectedImage) const;
    void SetItemData(TreeItem item, uintptr_t data);
    uintptr_t GetItemData(TreeItem item) const;
    void SetItemStateImage(TreeItem item, int state);
    int GetItemStateImage(TreeItem item) const;
    // Sets state 2 or 1 (also on an item without a state image, as the desktop does).
    void SetCheck(TreeItem item, bool checked);
    bool GetCheck(TreeItem item) const { return GetItemStateImage(item) == 2; }

    TreeItem GetRootItem() const;  // the first top-level item
    TreeItem GetParentItem(TreeItem item) const;
    TreeItem GetChildItem(TreeItem item) const;  // first child; kTreeRoot: first top-level item
    TreeItem GetNextSiblingItem(TreeItem item) const;
    TreeItem GetPrevSiblingItem(TreeItem item) const;
    bool ItemHasChildren(TreeItem item) const;
    int GetChildCount(TreeItem item) const;  // kTreeRoot: top-level items
    int GetCount() const;                    // every item

    bool Expand(TreeItem item, int code);
    bool IsExpanded(TreeItem item) const;
    bool SelectItem(TreeItem item);  // the caret (current and only selected item)
    TreeItem GetSelectedItem() const;
    void EnsureVisible(TreeItem item);

    bool SortChildren(TreeItem parent, const std::function<bool(TreeItem, TreeItem)>& less);
    bool SortChildrenCB(TreeItem parent, TreeCompareFunc compare, intptr_t sortValue);

    // The item under a point of the viewport, with the part hit (kTreeHit...).
    TreeItem HitTest(const QPoint& viewportPos, unsigned* flags) const;
    // Where the item's parts are drawn, in viewport coordinates (empty when hidden).
    QRect StateIconRect(TreeItem item) const;
    QRect IconRect(TreeItem item) const;

    // Left click: (item or null, hit flags) -> non-zero keeps the default toggle off.
    void SetClickHandler(std::function<int(TreeItem, unsigned)> handler) { m_onClick = std::move(handler); }
    // A state image changed by a click.
    void SetCheckHandler(std::function<void(TreeItem)> handler) { m_onCheck = std::move(handler); }

    // A text picture of the whole tree, one line per item, two blanks of indent per
    // level: "text [image/selected] data=N state=S". describe, when given, adds its
    // text after the line's fields.
    std::wstring Dump(const std::function<std::wstring(TreeItem)>& describe = {}) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QIcon IconFor(int image, int selectedImage);
    void RefreshIcons();

    const ImageList* m_images = nullptr;
    unsigned m_imagesGeneration = 0;
    bool m_checkBoxes = false;
    std::unordered_map<uint64_t, QIcon> m_iconCache;
    std::function<int(TreeItem, unsigned)> m_onClick;
    std::function<void(TreeItem)> m_onCheck;
    TreeItem m_pressed = nullptr;
    unsigned m_pressedFlags = 0;
};

}  // namespace platform::ui
