/*
 * Builds a desktop-style tree on QTreeWidget, with items that hold their numbers as plain members
 * reached through Own(). Icons come from the attached image list by way of a cache. A sort lends
 * the caller's comparison to the items through a thread-local pointer while Qt runs. The mouse
 * handlers share m_pressed: a press records the item hit, and the release reports a click only if
 * it ends on the same one. HitTest and the rectangle getters take their geometry from PartsOf, so
 * clicks and layout agree.
 */
#include "platform/ui/TreeCtrl.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidgetItemIterator>

#include "platform/ui/ImageList.h"

namespace platform::ui {

namespace {

// The comparison of the sort that runs now (sorting happens on the UI thread and
// never nests: the model ignores a sort started from inside one).
thread_local const std::function<bool(TreeItem, TreeItem)>* g_less = nullptr;

// An item with its values as plain members (no variant per value), which orders
// itself by the running sort's comparison.
class TreeCtrlItem : public QTreeWidgetItem {
public:
    // A type number of its own lets Own() recognise these items without a dynamic cast.
    static constexpr int kType = QTreeWidgetItem::UserType + 0x7E1;
    TreeCtrlItem() : QTreeWidgetItem(kType) {}
    bool operator<(const QTreeWidgetItem& other) const override {
        // Outside SortChildren no comparison is set, and Qt's own ordering applies.
        if (!g_less) return QTreeWidgetItem::operator<(other);
        return (*g_less)(const_cast<TreeCtrlItem*>(this), const_cast<QTreeWidgetItem*>(&other));
    }
    uintptr_t data = 0;
    int image = 0;
    int selectedImage = 0;
    int state = 0;
};

// Gives null for a null item or one of another type, so the accessors built on it need just one
// test.
TreeCtrlItem* Own(QTreeWidgetItem* item) {
    return item && item->type() == TreeCtrlItem::kType ? static_cast<TreeCtrlItem*>(item) : nullptr;
}

// State 0 would come out as Unchecked, which still draws a box, so callers handle 0 before they
// get here.
Qt::CheckState CheckOf(int state) {
    return state == 2 ? Qt::Checked : state == 3 ? Qt::PartiallyChecked : Qt::Unchecked;
}

void Indent(std::wstring& out, int depth) { out.append(static_cast<size_t>(depth) * 2, L' '); }

}  // namespace

TreeCtrl::TreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets the view measure one row and use that height for all; rows of differing heights would
    // be laid out wrongly.
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(true);
}

TreeCtrl::~TreeCtrl() = default;

// A null list leaves the icon size alone, and RefreshIcons then gives the items empty icons. The
// pointer must be stored first, since IconFor reads it.
void TreeCtrl::SetImageList(const ImageList* images) {
    m_images = images;
    if (images) setIconSize(images->ImageSize());
    RefreshIcons();
}

QIcon TreeCtrl::IconFor(int image, int selectedImage) {
    if (!m_images) return QIcon();
    // A changed generation means the list's pictures may differ, so every cached icon is dropped
    // before the lookup. Items keep the icon they already hold until it is set again.
    if (m_imagesGeneration != m_images->Generation()) {
        m_iconCache.clear();
        m_imagesGeneration = m_images->Generation();
    }
    // The image goes in the high half and the selected image in the low half: 1 and 2 give
    // 0x0000000100000002. Casting to 32 bits unsigned first stops a selected image of -1 from
    // spreading its sign over the high half.
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(image)) << 32) | static_cast<uint32_t>(selectedImage);
    auto it = m_iconCache.find(key);
    if (it != m_iconCache.end()) return it->second;
    QIcon icon;
    const QImage normal = m_images->Image(image);
    if (!normal.isNull()) icon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
    const QImage selected = m_images->Image(selectedImage);
    if (!selected.isNull()) icon.addPixmap(QPixmap::fromImage(selected), QIcon::Selected);
    // An icon with no pictures is cached as well, so missing indices are not looked up again.
    m_iconCache.emplace(key, icon);
    return icon;
}

void TreeCtrl::RefreshIcons() {
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if (TreeCtrlItem* item = Own(*it)) item->setIcon(0, IconFor(item->image, item->selectedImage));
}

TreeItem TreeCtrl::CreateItem(const std::wstring& text, int image, int selectedImage) {
    auto* item = new TreeCtrlItem();
    // ItemIsUserCheckable is left out so that Qt does not toggle the box itself; mouseReleaseEvent
    // does that.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setText(0, QString::fromStdWString(text));
    item->image = image;
    item->selectedImage = selectedImage;
    // Taken from the setting at this moment; a later SetCheckBoxes does not alter existing items.
    item->state = m_checkBoxes ? 1 : 0;
    if (item->state) item->setCheckState(0, CheckOf(item->state));
    if (m_images) item->setIcon(0, IconFor(image, selectedImage));
    return item;
}

void TreeCtrl::AppendItems(TreeItem parent, const std::vector<TreeItem>& items) {
    if (items.empty()) return;
    QList<QTreeWidgetItem*> list(items.begin(), items.end());
    (parent ? parent : invisibleRootItem())->addChildren(list);
}

TreeItem TreeCtrl::InsertItem(const std::wstring& text, int image, int selectedImage, TreeItem parent, int position) {
    TreeItem item = CreateItem(text, image, selectedImage);
    QTreeWidgetItem* under = parent ? parent : invisibleRootItem();
    // Any position outside the present children appends: with three children, -1, 3 and 9 all put
    // the item last.
    if (position >= 0 && position < under->childCount())
        under->insertChild(position, item);
    else
        under->addChild(item);
    return item;
}

void TreeCtrl::DeleteItem(TreeItem item) {
    if (!item) return;
    // Walks up from the pressed item, because deleting an ancestor frees it too. Otherwise the
    // release would compare against a dead address, which a new item might have taken over.
    for (TreeItem p = m_pressed; p; p = p->parent())
        if (p == item) {
            m_pressed = nullptr;
            break;
        }
    delete item;
}

// Removes from the end so that no siblings have to shift, and goes through DeleteItem so that
// m_pressed is cleared when needed.
void TreeCtrl::DeleteChildren(TreeItem item) {
    QTreeWidgetItem* under = item ? item : invisibleRootItem();
    while (under->childCount() > 0) DeleteItem(under->child(under->childCount() - 1));
}

void TreeCtrl::DeleteAllItems() {
    // clear() does not pass through DeleteItem, so the pressed item is forgotten here.
    m_pressed = nullptr;
    clear();
}

void TreeCtrl::SetItemText(TreeItem item, const std::wstring& text) {
    if (item) item->setText(0, QString::fromStdWString(text));
}

std::wstring TreeCtrl::GetItemText(TreeItem item) const {
    return item ? item->text(0).toStdWString() : std::wstring();
}

void TreeCtrl::SetItemImage(TreeItem item, int image, int selectedImage) {
    TreeCtrlItem* own = Own(item);
    // An unchanged pair returns early and spares the view a needless update.
    if (!own || (own->image == image && own->selectedImage == selectedImage)) return;
    own->image = image;
    own->selectedImage = selectedImage;
    own->setIcon(0, IconFor(image, selectedImage));
}

bool TreeCtrl::GetItemImage(TreeItem item, int& image, int& selectedImage) const {
    const TreeCtrlItem* own = Own(item);
    // The output arguments stay untouched on failure; Dump relies on this for its zeros.
    if (!own) return false;
    image = own->image;
    selectedImage = own->selectedImage;
    return true;
}

void TreeCtrl::SetItemData(TreeItem item, uintptr_t data) {
    if (TreeCtrlItem* own = Own(item)) own->data = data;
}

uintptr_t TreeCtrl::GetItemData(TreeItem item) const {
    const TreeCtrlItem* own = Own(item);
    return own ? own->data : 0;
}

void TreeCtrl::SetItemStateImage(TreeItem item, int state) {
    TreeCtrlItem* own = Own(item);
    if (!own) return;
    // Out-of-range values count as 0 and so remove the box.
    if (state < 0 || state > 3) state = 0;
    if (own->state == state) return;
    own->state = state;
    // Only an empty value makes the box disappear; Unchecked would draw an empty box.
    if (state == 0)
        own->setData(0, Qt::CheckStateRole, QVariant());
    else
        own->setCheckState(0, CheckOf(state));
}

int TreeCtrl::GetItemStateImage(TreeItem item) const {
    const TreeCtrlItem* own = Own(item);
    return own ? own->state : 0;
}

void TreeCtrl::SetCheck(TreeItem item, bool checked) { SetItemStateImage(item, checked ? 2 : 1); }

TreeItem TreeCtrl::GetRootItem() const { return topLevelItemCount() ? topLevelItem(0) : nullptr; }

TreeItem TreeCtrl::GetParentItem(TreeItem item) const { return item ? item->parent() : nullptr; }

TreeItem TreeCtrl::GetChildItem(TreeItem item) const {
    const QTreeWidgetItem* under = item ? item : invisibleRootItem();
    return under->childCount() ? under->child(0) : nullptr;
}

TreeItem TreeCtrl::GetNextSiblingItem(TreeItem item) const {
    if (!item) return nullptr;
    // parent() is null for a top-level item, whose siblings hang under the invisible root.
    QTreeWidgetItem* under = item->parent() ? item->parent() : invisibleRootItem();
    const int i = under->indexOfChild(item);
    // An item not yet placed has index -1; without the first test, -1 + 1 would return the first
    // top-level item.
    return i >= 0 && i + 1 < under->childCount() ? under->child(i + 1) : nullptr;
}

TreeItem TreeCtrl::GetPrevSiblingItem(TreeItem item) const {
    if (!item) return nullptr;
    QTreeWidgetItem* under = item->parent() ? item->parent() : invisibleRootItem();
    const int i = under->indexOfChild(item);
    // Rules out both the first child (0) and an item that is not placed (-1).
    return i > 0 ? under->child(i - 1) : nullptr;
}

bool TreeCtrl::ItemHasChildren(TreeItem item) const { return GetChildCount(item) > 0; }

int TreeCtrl::GetChildCount(TreeItem item) const { return item ? item->childCount() : topLevelItemCount(); }

int TreeCtrl::GetCount() const {
    int n = 0;
    // Visits the whole tree at each call. The iterator wants a non-const widget, though nothing is
    // changed.
    for (QTreeWidgetItemIterator it(const_cast<TreeCtrl*>(this)); *it; ++it) ++n;
    return n;
}

// True means that the item and code were accepted, not that the state changed; expanding an open
// item also returns true.
bool TreeCtrl::Expand(TreeItem item, int code) {
    if (!item) return false;
    const bool open = item->isExpanded();
    if (code == kTreeExpand)
        item->setExpanded(true);
    else if (code == kTreeCollapse)
        item->setExpanded(false);
    else if (code == kTreeToggle)
        item->setExpanded(!open);
    else
        return false;
    return true;
}

bool TreeCtrl::IsExpanded(TreeItem item) const { return item && item->isExpanded(); }

bool TreeCtrl::SelectItem(TreeItem item) {
    if (!item) {
        // Qt keeps the current item and the selection apart, so both are cleared.
        setCurrentItem(nullptr);
        clearSelection();
        return true;
    }
    setCurrentItem(item);
    return true;
}

TreeItem TreeCtrl::GetSelectedItem() const { return currentItem(); }

void TreeCtrl::EnsureVisible(TreeItem item) {
    if (item) scrollToItem(item);
}

bool TreeCtrl::SortChildren(TreeItem parent, const std::function<bool(TreeItem, TreeItem)>& less) {
    QTreeWidgetItem* under = parent ? parent : invisibleRootItem();
    if (g_less) return false;  // no sort inside a sort
    // The pointer refers to the caller's object, which is enough because sortChildren finishes
    // before this returns. It must be reset afterwards, or later sorts would be refused and
    // comparisons would use a dead object.
    g_less = &less;
    under->sortChildren(0, Qt::AscendingOrder);
    g_less = nullptr;
    return true;
}

bool TreeCtrl::SortChildrenCB(TreeItem parent, TreeCompareFunc compare, intptr_t sortValue) {
    if (!compare) return false;
    // A result of 0 is "not less" in both directions, so equal items keep their order. Items not
    // of this control's type compare with data 0.
    return SortChildren(parent, [this, compare, sortValue](TreeItem a, TreeItem b) {
        return compare(GetItemData(a), GetItemData(b), sortValue) < 0;
    });
}

namespace {

// The style's layout of one row, as the item delegate draws it.
struct RowParts {
    // A part the row lacks stays a null rectangle, which contains no point.
    QRect row, check, icon, text;
};

}  // namespace

static RowParts PartsOf(const TreeCtrl* tree, TreeItem item, const QStyleOptionViewItem& base) {
    RowParts parts;
    const QModelIndex index = tree->indexFromItem(item);
    parts.row = tree->visualRect(index);
    // An item that is not laid out, such as one under a collapsed parent, has no row, so all its
    // parts stay empty.
    if (parts.row.isEmpty()) return parts;
    QStyleOptionViewItem opt = base;
    opt.rect = parts.row;
    opt.index = index;
    // Set from scratch, since the style places the parts by these flags: a check box or icon moves
    // the text to the right.
    opt.features = QStyleOptionViewItem::HasDisplay;
    opt.text = item->text(0);
    if (tree->GetItemStateImage(item) != 0) {
        opt.features |= QStyleOptionViewItem::HasCheckIndicator;
        opt.checkState = item->checkState(0);
    }
    if (!item->icon(0).isNull()) {
        opt.features |= QStyleOptionViewItem::HasDecoration;
        opt.icon = item->icon(0);
        opt.decorationSize = tree->iconSize().isValid() ? tree->iconSize() : QSize(16, 16);
    }
    QStyle* style = tree->style();
    if (opt.features & QStyleOptionViewItem::HasCheckIndicator)
        parts.check = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, tree);
    if (opt.features & QStyleOptionViewItem::HasDecoration)
        parts.icon = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, tree);
    parts.text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, tree);
    // The label ends where its text ends.
    const int textWidth = tree->fontMetrics().horizontalAdvance(opt.text) + 2 * 3;
    // Only ever narrows. With a text advance of 40 the limit is 46: a 200-pixel area is cut to 46,
    // while one of 30 stays. The space beyond counts as right of the label.
    if (parts.text.width() > textWidth) parts.text.setWidth(textWidth);
    return parts;
}

TreeItem TreeCtrl::HitTest(const QPoint& pos, unsigned* flags) const {
    unsigned hit = kTreeHitNowhere;
    TreeItem item = itemAt(pos);
    if (item) {
        QStyleOptionViewItem base;
        const_cast<TreeCtrl*>(this)->initViewItemOption(&base);
        const RowParts parts = PartsOf(this, item, base);
        if (pos.x() < parts.row.left()) {
            // The row's rectangle starts after the indentation. With its left edge at 40 and an
            // indentation of 20, x from 20 to 39 is the button if the item has children; smaller x
            // is plain indent.
            const int depthLeft = parts.row.left() - indentation();
            hit = pos.x() >= depthLeft && item->childCount() > 0 ? kTreeHitOnButton : kTreeHitOnIndent;
        } else if (parts.check.contains(pos)) {
            hit = kTreeHitOnStateIcon;
        } else if (parts.icon.contains(pos)) {
            hit = kTreeHitOnIcon;
        } else if (parts.text.contains(pos) || (pos.x() <= parts.text.right() && pos.x() >= parts.row.left())) {
            // The second test also takes gaps between the parts as label, so the check box and
            // icon must be tested before it.
            hit = kTreeHitOnLabel;
        } else {
            hit = kTreeHitOnRight;
        }
    }
    if (flags) *flags = hit;
    return item;
}

QRect TreeCtrl::StateIconRect(TreeItem item) const {
    if (!item) return {};
    QStyleOptionViewItem base;
    const_cast<TreeCtrl*>(this)->initViewItemOption(&base);
    // Empty as well when the item has no state image.
    return PartsOf(this, item, base).check;
}

QRect TreeCtrl::IconRect(TreeItem item) const {
    if (!item) return {};
    QStyleOptionViewItem base;
    const_cast<TreeCtrl*>(this)->initViewItemOption(&base);
    return PartsOf(this, item, base).icon;
}

void TreeCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    // Recorded before Qt handles the press, so the hit reflects the layout the user clicked on.
    m_pressed = HitTest(event->position().toPoint(), &m_pressedFlags);
    // A press on a check box leaves the caret where it is.
    if (m_pressed && (m_pressedFlags & kTreeHitOnStateIcon)) {
        // Qt is not told of this press, and the release over a state icon is kept from it too.
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void TreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    // A fast second click on a check box is a second click, not an expand.
    unsigned flags = 0;
    TreeItem item = HitTest(event->position().toPoint(), &flags);
    if (event->button() == Qt::LeftButton && item && (flags & kTreeHitOnStateIcon)) {
        // Qt sends a double click in place of the second press, and the first release has cleared
        // m_pressed. Without setting it here, the second release would not count as a click.
        m_pressed = item;
        m_pressedFlags = flags;
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void TreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QTreeWidget::mouseReleaseEvent(event);
        return;
    }
    unsigned flags = 0;
    TreeItem item = HitTest(event->position().toPoint(), &flags);
    // Two nulls also match, so a click on empty space reaches the click handler with a null item.
    const bool sameClick = item == m_pressed;
    // Cleared before any handler runs, since a handler may delete items.
    m_pressed = nullptr;
    if (!(flags & kTreeHitOnStateIcon)) QTreeWidget::mouseReleaseEvent(event);
    if (!sameClick) return;
    // The item is used again after a result of 0, so a handler that deletes it must return
    // non-zero.
    const int handled = m_onClick ? m_onClick(item, flags) : 0;
    if (handled || !item || !(flags & kTreeHitOnStateIcon) || !m_checkBoxes) return;
    // Read after the handler, which may itself have changed or removed the state image.
    const int state = GetItemStateImage(item);
    if (state == 0) return;
    // 1 becomes 2, 2 becomes 1 and 3 becomes 2.
    SetItemStateImage(item, state == 2 ? 1 : 2);
    if (m_onCheck) m_onCheck(item);
}

std::wstring TreeCtrl::Dump(const std::function<std::wstring(TreeItem)>& describe) const {
    std::wstring out;
    // Held in a std::function so that the lambda can call itself; each item's line comes before
    // those of its children.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* under, int depth) {
        for (int i = 0; i < under->childCount(); ++i) {
            QTreeWidgetItem* item = under->child(i);
            Indent(out, depth);
            out += item->text(0).toStdWString();
            // These zeros are printed for an item that carries no image numbers.
            int image = 0, selected = 0;
            GetItemImage(item, image, selected);
            // A child of a top-level item with text "A", images 3 and 4, data 17 and state 1 gives
            // "  A [3/4] data=17 state=1".
            out += L" [" + std::to_wstring(image) + L"/" + std::to_wstring(selected) + L"]";
            out += L" data=" + std::to_wstring(GetItemData(item));
            out += L" state=" + std::to_wstring(GetItemStateImage(item));
            if (describe) {
                const std::wstring extra = describe(item);
                if (!extra.empty()) out += L" " + extra;
            }
            out += L"\n";
            walk(item, depth + 1);
        }
    };
    // The invisible root prints no line itself, so top-level items start without indent.
    walk(invisibleRootItem(), 0);
    return out;
}

}  // namespace platform::ui
