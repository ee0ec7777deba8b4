/*
 * Keeps the rows of the drop-down and draws them from m_nTopIndex downwards. Pointer moves are
 * turned into a row by RowAt and go to SetCurSel, which scrolls through SetTopIdx when the row is
 * out of view; SetTopIdx and the scroll bar keep each other in step. The choice itself is left to
 * the combo, which learns of it by posted messages.
 */
#include "termdesk/controls/DropListBox.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/Color.h"
#include "platform/ui/Message.h"
#include "platform/ui/Screen.h"
#include "termdesk/controls/AdvComboBox.h"
#include "termdesk/controls/DropScrollBar.h"

using platform::ui::SysColor;
using platform::ui::ToQColor;

CDropListBox::CDropListBox(CAdvComboBox* combo, CDropScrollBar* scrollBar, QWidget* parent)
    : QWidget(parent), m_pCombo(combo), m_pScrollBar(scrollBar) {
    setMouseTracking(true);
    setFont(combo->font());
}

// Stores a copy. A pointer got from Item may dangle after the next AddItem, since the vector can
// reallocate. The scroll bar's range is not touched here, so the list is filled before SetListBox.
int CDropListBox::AddItem(const AdvComboItem& item) {
    m_items.push_back(item);
    update();
    return GetCount() - 1;
}

const AdvComboItem* CDropListBox::Item(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return &m_items[static_cast<size_t>(index)];
}

int CDropListBox::ItemHeight() const { return QFontMetrics(font()).height(); }

int CDropListBox::GetVisibleRows() const { return height() / std::max(1, ItemHeight()); }

int CDropListBox::GetTextWidth(const std::wstring& text) const {
    return QFontMetrics(font()).horizontalAdvance(QString::fromStdWString(text)) + ((m_dwOptions & 4) ? 14 : 0);
}

void CDropListBox::SetCurSel(int target) {
    if (target < 0 || target >= GetCount()) {
        m_nCurSel = -1;
        update();
        return;
    }
    // With row 1 selected and row 2 disabled, target 2 becomes 3; with row 3 selected it becomes
    // 1. From no selection (-1) the search runs downwards. If the search ends on a disabled first
    // or last row, the old selection stays.
    if (target < m_nCurSel)
        while (target > 0 && m_items[static_cast<size_t>(target)].disabled) --target;
    else if (target > m_nCurSel)
        while (target < GetCount() - 1 && m_items[static_cast<size_t>(target)].disabled) ++target;
    if (m_items[static_cast<size_t>(target)].disabled) return;
    m_nCurSel = target;
    const int rows = std::max(1, GetVisibleRows());
    // With 5 whole rows from top index 0, target 7 gives top index 3, which makes it the last
    // whole row.
    if (target < m_nTopIndex) SetTopIdx(target, true);
    else if (target >= m_nTopIndex + rows) SetTopIdx(target - rows + 1, true);
    update();
}

void CDropListBox::SetTopIdx(int index, bool update) {
    // The highest top index still fills the list: 20 entries with 8 visible rows give 12; fewer
    // entries than rows give 0.
    const int last = std::max(0, GetCount() - std::max(1, GetVisibleRows()));
    m_nTopIndex = std::clamp(index, 0, last);
    // The scroll bar answers a changed value with SetTopIdx(value, false); the false keeps that
    // call from setting the bar again.
    if (update && m_pScrollBar != nullptr) m_pScrollBar->setValue(m_nTopIndex);
    this->update();
}

int CDropListBox::RowAt(int y) const {
    if (y < 0) return -1;
    const int row = m_nTopIndex + y / std::max(1, ItemHeight());
    return row < GetCount() ? row : -1;
}

void CDropListBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(SysColor(platform::ui::kColorWindow)));
    const int h = ItemHeight();
    // The last row drawn may be cut off by the bottom edge. GetVisibleRows does not count it, so
    // pointing at it scrolls the list to show it whole.
    for (int row = m_nTopIndex, y = 0; row < GetCount() && y < height(); ++row, y += h) {
        const QRect line(0, y, width(), h);
        const bool selected = row == m_nCurSel;
        if (selected) p.fillRect(line, ToQColor(SysColor(platform::ui::kColorHighlight)));
        p.setPen(ToQColor(SysColor(selected ? platform::ui::kColorHighlightText : platform::ui::kColorBtnText)));
        p.drawText(line.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   QString::fromStdWString(m_items[static_cast<size_t>(row)].text));
    }
}

void CDropListBox::mouseMoveEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint())) return;
    const int row = RowAt(event->position().toPoint().y());
    if (row >= 0 && row != m_nCurSel && !m_items[static_cast<size_t>(row)].disabled) SetCurSel(row);
}

void CDropListBox::mousePressEvent(QMouseEvent* event) { event->accept(); }

void CDropListBox::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int row = rect().contains(pos) ? RowAt(pos.y()) : -1;
    // A release on a disabled row is ignored and leaves the drop-down open.
    if (row >= 0 && m_items[static_cast<size_t>(row)].disabled) return;
    // The selection is posted before the close, so the combo gets the choice first. Posting lets
    // this handler return before the combo acts and deletes the drop-down that owns this list.
    if (m_nCurSel >= 0 && !m_items[static_cast<size_t>(m_nCurSel)].disabled)
        platform::ui::PostWindowMessage(m_pCombo, WM_COMBO_SELECT_ITEM, static_cast<uintptr_t>(m_nCurSel), 0);
    platform::ui::PostWindowMessage(m_pCombo, WM_COMBO_CLOSE_DROPDOWN, 0, 0);
}
