/*
 * Shows a table whose cells can hold a check box, a text editor or a drop-down list. The model
 * keeps the texts and, for each row, an array of cell records; the delegate paints from these, and
 * a mouse press reads them to choose what to do. One editor is reused for text cells, while a
 * combo is made at each opening; both report back through window messages handled in event(),
 * which write the result to the cell and tell the parent. Insert columns before rows, since a row
 * gets its records when it is inserted.
 */
#include "termdesk/controls/MultiListCtrl.h"

#include <algorithm>
#include <new>

#include <QAbstractTableModel>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "platform/ui/Message.h"
#include "platform/ui/Text.h"
#include "platform/ui/Timer.h"
#include "termdesk/controls/ControlHelpers.h"
#include "termdesk/controls/TextRowsModel.h"
#include "termdesk/controls/EditMessages.h"
#include "termdesk/controls/XCombo.h"
#include "termdesk/controls/XEdit.h"
#include "termdesk/controls/XHeaderCtrl.h"

namespace {

constexpr int kToolTipChars = 80;
// A COLORREF has red in its lowest byte, the reverse of QColor's number form, so the channels are
// passed one by one.
QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Case-insensitive order of the choice lists.
bool LessNoCase(const std::wstring& a, const std::wstring& b) {
    return QString::fromStdWString(a).compare(QString::fromStdWString(b), Qt::CaseInsensitive) < 0;
}

}  // namespace

// A row of the list: its texts and its array of cell records.
struct MultiListRow {
    std::vector<std::wstring> texts;
    std::unique_ptr<ListCellData[]> cells;  // null: the row has no cell data
    // Set when the row is inserted; a column at or beyond this count has no record in the row.
    int cellCount = 0;
};

// The list's rows, with a title a column.
class MultiListModel : public TextRowsModel<MultiListRow> {
public:
    using Row = MultiListRow;

    // Checks the column against the row's own record count, not the number of columns, so callers
    // must expect null. The records lie in an array of their own, so the pointer stays good when
    // rows move and ends with its row.
    ListCellData* Cell(int row, int column) {
        if (row < 0 || static_cast<size_t>(row) >= rows.size() || column < 0) return nullptr;
        Row& r = rows[static_cast<size_t>(row)];
        return r.cells && column < r.cellCount ? &r.cells[static_cast<size_t>(column)] : nullptr;
    }
    void InsertColumn(int at, const std::wstring& title, int format) {
        // The title goes in before the base class adds the column, so that headerData can already
        // answer for it. The caller keeps the index within 0 to the number of titles.
        titles.insert(titles.begin() + at, title);
        TextRowsModel::InsertColumn(at, format);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            static_cast<size_t>(section) >= titles.size())
            return {};
        return QString::fromStdWString(titles[static_cast<size_t>(section)]);
    }

    std::vector<std::wstring> titles;
};

// Paints every cell of the list: a text cell, or a check box cell for a cell with a
// check box; the default drawing is never used.
class MultiListDelegate : public QStyledItemDelegate {
public:
    explicit MultiListDelegate(CMultiListCtrl* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* dc, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const int row = index.row(), column = index.column();
        CMultiListCtrl* l = m_list;
        // Null for a column without a record; such a cell is painted in the window colours.
        ListCellData* cell = l->Cell(row, column);
        ListCellData* first = l->Cell(row, 0);
        COLORREF text = l->m_crWindowText, back = l->m_crWindow;
        if (cell != nullptr) {
            text = cell->textColor;
            back = cell->backColor;
        }
        // The record of column 0 speaks for the whole row: its enabled flag greys every cell. A
        // focused selection, tested below, overrides the grey.
        if (first != nullptr && !first->enabled) text = l->m_crGrayText;
        QRect r;
        if (!l->GetCellRect(row, column, CMultiListCtrl::LVIR_BOUNDS, &r)) return;
        // Without full-row selection only column 0 shows the selection. When the list lacks the
        // focus, the row looks unselected unless m_bShowSelAlways is set.
        if (l->selectionModel()->isRowSelected(row, {}) && (l->m_bFullRowSelect || column == 0)) {
            if (l->hasFocus()) {
                text = l->m_crHighlightText;
                back = l->m_crHighlight;
            } else if (l->m_bShowSelAlways) {
                text = l->m_crWindowText;
                back = l->m_crBtnFace;
            }
        }
        dc->save();
        dc->fillRect(r, Q(back));
        dc->setFont(l->font());
        dc->setPen(Q(text));
        const QString label = QString::fromStdWString(l->GetItemText(row, column));
        const QFontMetrics fm(l->font());
        const Qt::TextElideMode elide = l->m_bEndEllipsis ? Qt::ElideRight : Qt::ElideNone;
        if (cell != nullptr && cell->checkState >= 0) {
            const int top = r.top(), bottom = r.top() + r.height() - 1;
            // The box is square and one pixel less than the row height: 17 in a row of 18.
            const int side = bottom - top;
            int left = r.left() + 9;
            // A box without a label is centred: in a cell 60 wide starting at 0, with side 17,
            // left is 30 - 8 - 1 = 21.
            if (label.isEmpty()) left = r.left() + r.width() / 2 - side / 2 - 1;
            const QRect box(left, top, side, side);
            dc->fillRect(box, Q(l->m_crWindow));
            // A check cell that cannot be clicked shows its mark without a frame.
            if (cell->clickable) {
                dc->setPen(Q(RGB(0x33, 0x66, 0x99)));
                dc->setBrush(Qt::NoBrush);
                // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so
                // it is shrunk to stay inside the box.
                dc->drawRect(box.adjusted(0, 0, -1, -1));
            }
            if (cell->checkState == 1) {
                const platform::ui::Rect mark{box.left(), box.top(), box.left() + side, box.top() + side};
                DrawCheckMark(dc, &mark, RGB(0x33, 0x99, 0x33));
            }
            if (!label.isEmpty()) {
                const QRect t(QPoint(left + side + 4, r.top()), QPoint(r.right(), r.bottom()));
                // The frame may have changed the pen, so the text colour is set again. A label
                // beside a box is left-aligned whatever the column's format.
                dc->setPen(Q(text));
                dc->drawText(t, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             fm.elidedText(label, elide, t.width()));
            }
        } else if (!label.isEmpty()) {
            const QRect t = r.adjusted(l->m_nTextInset, 0, -l->m_nTextInset, 0);
            // The formats are 0 for left, 1 for right and 2 for centre; a column without an entry
            // is drawn left-aligned.
            const int format = static_cast<size_t>(column) < l->m_model->formats.size()
                                   ? l->m_model->formats[static_cast<size_t>(column)]
                                   : 0;
            const Qt::Alignment h = format == 2 ? Qt::AlignHCenter : format == 1 ? Qt::AlignRight : Qt::AlignLeft;
            dc->drawText(t, h | Qt::AlignVCenter | Qt::TextSingleLine, fm.elidedText(label, elide, t.width()));
        }
        dc->restore();
    }

private:
    CMultiListCtrl* m_list;
};

CMultiListCtrl::CMultiListCtrl(QWidget* parent)
    : QTableView(parent), m_model(new MultiListModel), m_header(new CXHeaderCtrl(this)) {
    // setModel does not take ownership, so the list is made the model's parent and deletes it.
    m_model->setParent(this);
    setModel(m_model);
    ReadColors();
    // The header is attached once, here; its parent (owner) is the list.
    setHorizontalHeader(m_header);
    m_bHeaderAttached = true;
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setStretchLastSection(false);
    // Lets a column shrink to width 0, which the width setters here allow and GetCellRect takes
    // into account.
    m_header->setMinimumSectionSize(0);
    m_header->setSectionsMovable(false);
    setItemDelegate(new MultiListDelegate(this));
    verticalHeader()->hide();
    // Rows keep one fixed height. RowTop and RowBounds compute positions from it, so rows of
    // differing heights would put painting, clicks and the editor in the wrong place.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(ScaleByDpi(18));
    setShowGrid(false);
    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt's own item editors stay off; editing goes through m_pEdit and the combo alone.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
    // A press on a scroll bar ends an open edit.
    horizontalScrollBar()->installEventFilter(this);
    verticalScrollBar()->installEventFilter(this);

    // The editor: a hidden child with control id 100.
    m_pEdit = new CXEdit(this, L"");
    platform::ui::SetControlId(m_pEdit, kEditorId);
    m_pEdit->setAlignment(Qt::AlignHCenter);
    // Only a starting place: EditCell lays the editor over the cell before showing it.
    m_pEdit->setGeometry(120, 120, 60, 20);
    m_pEdit->hide();
}

CMultiListCtrl::~CMultiListCtrl() {
    // An open combo is detached here, while the list is still whole; the combo itself is destroyed
    // only after this body.
    if (m_pCombo) m_pCombo->DetachList();
}

// Stores the system colours that the delegate and paintEvent use, and gives the viewport the same
// background. It runs at construction and again when the palette changes.
void CMultiListCtrl::ReadColors() {
    using namespace platform::ui;
    m_crBtnFace = SysColor(kColorBtnFace);
    m_crGrayText = SysColor(kColorGrayText);
    m_crHighlight = SysColor(kColorHighlight);
    m_crHighlightText = SysColor(kColorHighlightText);
    m_crWindow = SysColor(kColorWindow);
    m_crWindowText = SysColor(kColorWindowText);
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Base, Q(m_crWindow));
    viewport()->setPalette(p);
}

void CMultiListCtrl::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        ReadColors();
        m_header->ReadSysColors();
    }
}

// Columns -------------------------------------------------------------------

int CMultiListCtrl::InsertColumn(int column, const std::wstring& title, int format, int width) {
    // A negative index is refused with -1, and one past the end appends: with 3 columns, index 9
    // inserts at 3 and returns 3.
    if (column < 0) return -1;
    const int at = std::min(column, GetColumnCount());
    m_model->InsertColumn(at, title, format);
    // The header gets the new section only through the model's insertion, so its format and width
    // are set afterwards.
    m_header->SetItemFormat(at, format);
    m_header->resizeSection(at, std::max(0, width));
    return at;
}

int CMultiListCtrl::GetColumnCount() const { return m_model->columnCount(); }

int CMultiListCtrl::GetColumnWidth(int column) const {
    if (column < 0 || column >= GetColumnCount()) return 0;
    return m_header->sectionSize(column);
}

void CMultiListCtrl::SetColumnWidthEx(int column, int width) {
    if (column < 0 || column >= GetColumnCount()) return;
    // The two special widths measure the text of every row, so the cost grows with the list. A
    // widest text of 80 with an inset of 6 gives 92.
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        // The widest text with its insets; with the title, also the title's width.
        const QFontMetrics fm(font());
        int widest = 0;
        for (int row = 0; row < GetItemCount(); ++row)
            widest = std::max(widest, fm.horizontalAdvance(QString::fromStdWString(GetItemText(row, column))));
        int automatic = widest + 2 * m_nTextInset;
        if (width == LVSCW_AUTOSIZE_USEHEADER) {
            const QString title = QString::fromStdWString(m_model->titles[static_cast<size_t>(column)]);
            automatic = std::max(automatic, QFontMetrics(m_header->font()).horizontalAdvance(title) +
                                                2 * m_header->m_nSpacing);
        }
        width = automatic;
    }
    m_header->resizeSection(column, std::max(0, width));
    // The section is then widened by the header's spacing on both sides: a width of 100 with a
    // spacing of 8 ends at 116. GetColumnWidth returns the widened value, so passing that back
    // here makes the column grow again.
    m_header->resizeSection(column, m_header->sectionSize(column) + 2 * m_header->m_nSpacing);
}

// Rows ------------------------------------------------------------------------

int CMultiListCtrl::InsertItem(int row, const std::wstring& text) {
    if (row < 0) return -1;
    const int at = std::min(row, GetItemCount());
    MultiListModel::Row r;
    r.texts.resize(static_cast<size_t>(GetColumnCount()));
    // The text goes into column 0; in a list without columns it is dropped.
    if (!r.texts.empty()) r.texts[0] = text;
    const int columns = GetColumnCount();
    // One record a column as of now. The nothrow form makes a failed allocation give null instead
    // of an exception.
    r.cells.reset(new (std::nothrow) ListCellData[static_cast<size_t>(std::max(columns, 0))]);
    const bool allocated = r.cells != nullptr;
    r.cellCount = allocated ? columns : 0;
    // Only the first record takes the current window colours; the others keep the defaults of
    // ListCellData.
    if (allocated && columns > 0) {
        r.cells[0].textColor = m_crWindowText;
        r.cells[0].backColor = m_crWindow;
    }
    m_model->InsertRow(at, std::move(r));
    // After a failed allocation the row is in the list all the same, without records, so -1 does
    // not mean that nothing was inserted. Presses on such a row are ignored.
    return allocated ? at : -1;
}

bool CMultiListCtrl::SetItemText(int row, int column, const std::wstring& text) {
    if (!ValidCell(row, column)) return false;
    const bool ok = m_model->SetText(row, column, text);
    UpdateSubItem(row, column);
    return ok;
}

std::wstring CMultiListCtrl::GetItemText(int row, int column) const { return m_model->Text(row, column); }
int CMultiListCtrl::GetItemCount() const { return m_model->rowCount(); }

bool CMultiListCtrl::DeleteItem(int row) {
    if (row < 0 || row >= GetItemCount()) return false;
    // An open editor or combo on this row is closed while the row still exists, because
    // OnEditEscape writes the saved text back into it. A choice pending in the combo is dropped.
    if (m_bEditing && row == m_nEditRow) OnEditEscape();
    if (m_pCombo && row == m_nComboRow) DestroyCombo();
    m_model->RemoveRow(row);
    return true;
}

bool CMultiListCtrl::DeleteAllItems() {
    // Ending the edit writes to its cell, so it comes before the rows are cleared.
    if (m_bEditing) OnEditEscape();
    DestroyCombo();
    for (auto& r : m_model->rows) {
        r.cells.reset();
        r.cellCount = 0;
    }
    m_model->Clear();
    return true;
}

// The row's value lives in the record of column 0. A result of 0 can be a stored 0, a row out of
// range or a row without records.
uint32_t CMultiListCtrl::GetItemData(int row) const {
    const ListCellData* cell = GetCellData(row, 0);
    return cell != nullptr ? cell->rowData : 0;
}

bool CMultiListCtrl::SetItemData(int row, uint32_t value) {
    ListCellData* cell = Cell(row, 0);
    if (cell == nullptr) return false;
    cell->rowData = value;
    return true;
}

// Cells -----------------------------------------------------------------------

bool CMultiListCtrl::ValidCell(int row, int column) const {
    return row >= 0 && row < GetItemCount() && column >= 0 && column < GetColumnCount();
}

// Null has two meanings: the cell is outside the list, or its row has no record for that column.
ListCellData* CMultiListCtrl::Cell(int row, int column) {
    return ValidCell(row, column) ? m_model->Cell(row, column) : nullptr;
}

const ListCellData* CMultiListCtrl::GetCellData(int row, int column) const {
    // The cast only lets both forms share one lookup; the caller gets a const pointer.
    return const_cast<CMultiListCtrl*>(this)->Cell(row, column);
}

// Gives 1 for checked, 0 for unchecked, and -1 for a cell without a check box or without a record.
int CMultiListCtrl::GetCellCheck(int row, int column) const {
    const ListCellData* cell = GetCellData(row, column);
    return cell != nullptr ? cell->checkState : -1;
}

bool CMultiListCtrl::SetCellCheck(int row, int column, int state) {
    ListCellData* cell = Cell(row, column);
    if (cell == nullptr) return false;
    // Unlike a click, this neither marks the cell modified nor tells the parent.
    cell->checkState = state;
    UpdateSubItem(row, column);
    UpdateHeaderCheckState(column);
    return true;
}

bool CMultiListCtrl::EnableCellEdit(int row, int column) {
    ListCellData* cell = Cell(row, column);
    if (cell == nullptr) return false;
    // A press opens the editor only if the cell is also clickable and has neither a check box nor
    // an enabled combo, which come first in mousePressEvent.
    cell->editRule.editable = true;
    UpdateSubItem(row, column);
    return true;
}

bool CMultiListCtrl::SetCellEditRule(int row, int column, const CellEditRule& rule) {
    ListCellData* cell = Cell(row, column);
    if (cell == nullptr) return false;
    // Replaces the whole rule with its editable flag, so a rule with editable false undoes
    // EnableCellEdit.
    cell->editRule = rule;
    return true;
}

bool CMultiListCtrl::SetCellToolTip(int row, int column, const std::wstring& text) {
    ListCellData* cell = Cell(row, column);
    if (cell == nullptr) return false;
    cell->toolTip = text;
    return true;
}

bool CMultiListCtrl::SetCellCombo(int row, int column, bool enable, std::vector<std::wstring>* items, int listHeight,
                                  int initialSel, bool sort) {
    ListCellData* cell = Cell(row, column);
    // A null list is refused even when the combo is being turned off.
    if (cell == nullptr || items == nullptr) return false;
    const int size = static_cast<int>(items->size());
    // A choice out of range becomes the first entry.
    if (initialSel < 0 || initialSel >= size) initialSel = 0;
    cell->comboEnabled = enable;
    if (enable) {
        // Sorts the caller's own vector, and does so before initialSel is used: for "b", "A" with
        // initialSel 0, the cell shows "A". The cell then keeps a copy.
        if (sort && !items->empty()) std::stable_sort(items->begin(), items->end(), LessNoCase);
        cell->comboItems = *items;
        cell->hasComboItems = true;
        cell->comboListHeight = listHeight;
        cell->comboInitialSel = initialSel;
        cell->comboSort = sort;
        SetItemText(row, column, items->empty() ? std::wstring() : (*items)[static_cast<size_t>(initialSel)]);
    }
    UpdateSubItem(row, column);
    return true;
}

void CMultiListCtrl::MarkModified(ListCellData* cell) {
    // The list as a whole counts as modified even when the cell has no record.
    if (cell != nullptr) cell->modified = true;
    m_bModified = true;
}

void CMultiListCtrl::Notify(uint32_t msg, int row, int column) {
    // The parent gets the cell's row and column with the message; a list without a parent tells no
    // one.
    QWidget* target = parentWidget();
    if (target == nullptr) return;
    platform::ui::SendWindowMessage(target, msg, static_cast<uintptr_t>(row), column);
}

// Geometry --------------------------------------------------------------------

int CMultiListCtrl::GetCurSel() const {
    if (selectionModel() == nullptr) return -1;
    // Walks the rows and returns the first selected one, or -1, so a call costs more the further
    // down the selection lies.
    for (int row = 0; row < GetItemCount(); ++row)
        if (selectionModel()->isRowSelected(row, {})) return row;
    return -1;
}

bool CMultiListCtrl::SelectRow(int row, bool ensureVisible) {
    if (row < 0 || row >= GetItemCount() || GetColumnCount() == 0) return false;
    const QModelIndex at = m_model->index(row, 0);
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (ensureVisible) {
        // scrollTo would also bring column 0 into view and so move the list sideways; the
        // horizontal position is put back.
        const int h = horizontalScrollBar()->value();
        scrollTo(at, QAbstractItemView::EnsureVisible);
        horizontalScrollBar()->setValue(h);
    }
    return true;
}

// Rows are all one fixed height, so a row's place is arithmetic; asking the row
// header would make it recount every row's position after each insertion.
int CMultiListCtrl::RowTop(int row) const { return row * RowHeight() - verticalHeader()->offset(); }
int CMultiListCtrl::RowHeight() const { return verticalHeader()->defaultSectionSize(); }

QRect CMultiListCtrl::RowBounds(int row) const {
    // The width is the sum of all columns, so the rectangle can start left of the viewport and end
    // beyond its right edge.
    int width = 0;
    for (int c = 0; c < GetColumnCount(); ++c) width += m_header->sectionSize(c);
    return QRect(columnViewportPosition(0), RowTop(row), width, RowHeight());
}

bool CMultiListCtrl::GetCellRect(int row, int column, int, QRect* rect) const {
    // The unnamed part argument has no effect; the result is always the cell's full rectangle in
    // viewport coordinates.
    if (!ValidCell(row, column) || rect == nullptr) return false;
    if (column != 0) {
        *rect = QRect(columnViewportPosition(column), RowTop(row), m_header->sectionSize(column), RowHeight());
        return true;
    }
    // Column 0 starts as the whole row; it ends where the next column of some width begins.
    QRect r = RowBounds(row);
    if (GetColumnCount() >= 2) {
        int right = columnViewportPosition(1);
        // Columns of width 0 are passed over: with widths 100, 0 and 50, unscrolled, column 2
        // starts at 100, so column 0 ends at pixel 99.
        for (int c = 1; c < GetColumnCount(); ++c) {
            if (m_header->sectionSize(c) > 0) {
                right = columnViewportPosition(c);
                break;
            }
        }
        r.setRight(right - 1);
    }
    *rect = r;
    return true;
}

void CMultiListCtrl::UpdateSubItem(int row, int column) {
    // A hidden list needs no update, as it is painted when shown. The margin of two pixels below
    // takes in the edges of the neighbouring cells.
    if (!isVisible()) return;
    QRect r;
    if (!GetCellRect(row, column, LVIR_BOUNDS, &r)) return;
    viewport()->update(r.adjusted(-2, -2, 2, 2));
}

// Cell rectangles are in viewport coordinates, but the editor and the combo are children of the
// list itself; adding this offset converts one to the other.
QPoint CMultiListCtrl::ViewportOrigin() const { return viewport()->geometry().topLeft(); }

bool CMultiListCtrl::EnsureRowVisible(int row) {
    if (row < 0 || row >= GetItemCount()) return false;
    const QRect r = RowBounds(row);
    if (r.bottom() >= 0 && r.top() < viewport()->height()) return true;  // partly visible is enough
    const int h = horizontalScrollBar()->value();
    scrollTo(m_model->index(row, 0), QAbstractItemView::EnsureVisible);
    horizontalScrollBar()->setValue(h);
    return true;
}

// Header check state -------------------------------------------------------------

int CMultiListCtrl::CountCheckedItems(int column) const {
    if (column < 0 || column >= GetColumnCount()) return 0;
    int n = 0;
    for (int row = 0; row < GetItemCount(); ++row)
        if (GetCellCheck(row, column) == 1) ++n;
    return n;
}

int CMultiListCtrl::GetHeaderCheckedState(int column) const {
    // The state is the header's image number: 1 for an unchecked box and 2 for a checked one. At 0
    // or below, the column has no box that reacts.
    if (column < 0 || column >= GetColumnCount()) return -1;
    return m_header->GetItemImage(column);
}

bool CMultiListCtrl::SetHeaderCheckedState(int column, int state) {
    if (column < 0 || column >= GetColumnCount()) return false;
    m_header->SetItemImage(column, state);
    return true;
}

void CMultiListCtrl::UpdateHeaderCheckState(int column) {
    if (GetHeaderCheckedState(column) <= 0) return;
    // The checked cells are compared with the number of rows, so one row without a check box keeps
    // the header at 1: 2 checked cells in 3 rows are not enough. Each call counts the whole
    // column.
    SetHeaderCheckedState(column, CountCheckedItems(column) == GetItemCount() ? 2 : 1);
}

void CMultiListCtrl::OnColumnClick(int column) {
    const int old = GetHeaderCheckedState(column);
    if (old <= 0) return;
    // State 1 becomes 2 and checks the cells, state 2 becomes 1 and clears them. The header is
    // repainted at once, before the walk over the rows.
    SetHeaderCheckedState(column, old == 1 ? 2 : 1);
    m_header->viewport()->repaint();
    for (int row = 0; row < GetItemCount(); ++row) {
        ListCellData* cell = Cell(row, column);
        // Cells without a check box stay as they are. The others are marked modified even if their
        // state was already the new one, and the parent gets no message.
        if (cell == nullptr || cell->checkState == -1) continue;
        cell->checkState = old == 1 ? 1 : 0;
        MarkModified(cell);
        UpdateSubItem(row, column);
    }
}

void CMultiListCtrl::SetFullRowSelect(bool on) {
    m_bFullRowSelect = on;
    viewport()->update();
}

void CMultiListCtrl::SetShowSelAlways(bool on) {
    m_bShowSelAlways = on;
    viewport()->update();
}

// Clicks --------------------------------------------------------------------------

void CMultiListCtrl::StartComboCancel() {
    // The combo is closed by the timer and not here, so that event() can let a pending choice go
    // first.
    if (m_pCombo) platform::ui::SetTimer(this, kTimerComboCancel, 10);
}

// Ignores presses on disabled rows and otherwise acts on the first match for a clickable cell:
// check box, then combo, then editor. A press outside the cells also closes an open combo.
void CMultiListCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        const QModelIndex at = indexAt(event->position().toPoint());
        const ListCellData* first = at.isValid() ? GetCellData(at.row(), 0) : nullptr;
        if (at.isValid() && (first == nullptr || !first->enabled)) return;  // swallowed
        QTableView::mousePressEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const QModelIndex at = indexAt(pos);
    if (!at.isValid()) {
        StartComboCancel();
        QTableView::mousePressEvent(event);
        return;
    }
    const int row = at.row();
    const ListCellData* first = GetCellData(row, 0);
    // Returning without the base class keeps a disabled row from being selected.
    if (first == nullptr || !first->enabled) return;
    int column = -1;
    // The column is found with the same rectangles that painting uses, so a press reaches the cell
    // seen under the pointer.
    for (int c = 0; c < GetColumnCount(); ++c) {
        QRect r;
        if (GetCellRect(row, c, LVIR_BOUNDS, &r) && r.contains(pos)) {
            column = c;
            break;
        }
    }
    if (column < 0) {
        StartComboCancel();
        QTableView::mousePressEvent(event);
        return;
    }
    ListCellData* cell = Cell(row, column);
    if (cell == nullptr) return;  // a column added after the row: no cell data
    if (!cell->clickable) {
        QTableView::mousePressEvent(event);
    } else if (cell->checkState >= 0) {
        // States other than 0 turn to 0, so a click leaves only 0 or 1.
        cell->checkState = cell->checkState == 0 ? 1 : 0;
        MarkModified(cell);
        UpdateSubItem(row, column);
        // The cell is already changed when the parent hears of it. The cell pointer must not be
        // used after this call, since a handler that deletes the row would leave it dangling.
        Notify(WM_XLISTCTRL_CHECKBOX_CLICKED, row, column);
        UpdateHeaderCheckState(column);
        QTableView::mousePressEvent(event);
    } else if (cell->comboEnabled) {
        // The base class handles the press first; its selection and focus work would otherwise
        // come after the combo has taken the keyboard. The editor below follows the same order.
        QTableView::mousePressEvent(event);
        ShowComboBox(row, column);
    } else if (cell->editRule.editable) {
        QTableView::mousePressEvent(event);
        EditCell(row, column);
    } else {
        QTableView::mousePressEvent(event);
    }
}

void CMultiListCtrl::keyPressEvent(QKeyEvent* event) {
    const int before = GetCurSel();
    // The base class moves the selection first; the rest only corrects a landing on a disabled
    // row.
    QTableView::keyPressEvent(event);
    const int now = GetCurSel();
    if (now < 0) return;
    const ListCellData* first = GetCellData(now, 0);
    // Here a row without records counts as enabled, unlike in mousePressEvent.
    if (first == nullptr || first->enabled) {
        SelectRow(now, true);
        return;
    }
    // A disabled row: look for an enabled one in the key's direction, turning once.
    const int key = event->key();
    const int n = GetItemCount();
    auto enabled = [this](int row) {
        const ListCellData* c = GetCellData(row, 0);
        return c == nullptr || c->enabled;
    };
    int found = -1;
    if (key == Qt::Key_Down || key == Qt::Key_PageDown) {
        // With rows 3 and 4 of 0 to 4 disabled, Down from row 2 lands on 3, finds nothing up to 4,
        // then searches back from 4 and returns to 2.
        for (int r = now; r < n && found < 0; ++r)
            if (enabled(r)) found = r;
        for (int r = n - 1; r >= 0 && found < 0; --r)
            if (enabled(r)) found = r;
    } else if (key == Qt::Key_Up || key == Qt::Key_PageUp) {
        for (int r = now; r >= 0 && found < 0; --r)
            if (enabled(r)) found = r;
        for (int r = 0; r < n && found < 0; ++r)
            if (enabled(r)) found = r;
    }
    // Other keys, such as Home, search nothing and go back to the row selected before. If there
    // was none, SelectRow refuses -1 and the selection stays.
    SelectRow(found >= 0 ? found : before, true);
}

// Editor ------------------------------------------------------------------------

void CMultiListCtrl::EditCell(int row, int column) {
    // A column narrower than 5 pixels leaves no room for the editor, which is 4 pixels narrower
    // than its column.
    if (!ValidCell(row, column) || GetColumnWidth(column) < 5) return;
    const ListCellData* cell = GetCellData(row, column);
    const ListCellData* first = GetCellData(row, 0);
    if (cell == nullptr || first == nullptr || !first->enabled || !EnsureRowVisible(row)) return;
    int offset = 0;
    for (int c = 0; c < column; ++c) offset += GetColumnWidth(c);
    QRect bounds = RowBounds(row);
    const int clientRight = viewport()->width();
    const int x = bounds.left() + offset;
    // Scrolls only when the cell's left edge is out of view, and by just that distance: x = -30
    // lowers the scroll value by 30. The bounds are read again because the row has moved.
    if (x < 0 || x > clientRight) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + x);
        bounds = RowBounds(row);
    }
    const int left = bounds.left() + offset + 2;
    const int top = bounds.top();
    const int bottom = bounds.top() + bounds.height() + 1;
    // A cell 100 wide at x 40 gives an editor from 42 to 138. One reaching past the viewport is
    // cut at its right edge.
    const int right = std::min(left + GetColumnWidth(column) - 4, clientRight);
    // The saved text belongs to the open edit: a click while an invalid entry keeps the
    // editor open must not replace it, or clearing that entry would restore this cell's text.
    if (m_bEditing || m_pEdit == nullptr) return;
    m_strSavedText = GetItemText(row, column);
    m_pEdit->SetText(m_strSavedText);
    m_pEdit->setGeometry(QRect(QPoint(left, top) + ViewportOrigin(), QSize(right - left, bottom - top)));
    m_nEditRow = row;
    m_nEditCol = column;
    m_pEdit->SetRule(cell->editRule);
    m_pEdit->show();
    m_pEdit->raise();
    m_pEdit->setFocus(Qt::OtherFocusReason);
    // From here on, the editor's loss of focus ends the edit through OnEditEnd.
    m_bEditing = true;
}

void CMultiListCtrl::OnEditEnd() {
    std::wstring text = m_pEdit->text().toStdWString();
    // An emptied entry counts as no change: with "12" saved, clearing the editor puts "12" back
    // and leaves the cell unmodified. The parent is told of the end in either case.
    if (text.empty()) text = m_strSavedText;
    SetItemText(m_nEditRow, m_nEditCol, text);
    if (text != m_strSavedText) MarkModified(Cell(m_nEditRow, m_nEditCol));
    UpdateSubItem(m_nEditRow, m_nEditCol);
    Notify(WM_XLISTCTRL_EDIT_END, m_nEditRow, m_nEditCol);
}

void CMultiListCtrl::OnEditEscape() {
    // Not editing before the hide: the focus loss that hiding causes ends nothing.
    m_bEditing = false;
    // Read before hiding, because a hidden widget has lost the focus by then.
    const bool focused = m_pEdit->hasFocus();
    m_pEdit->selectAll();
    m_pEdit->del();
    m_pEdit->hide();
    SetItemText(m_nEditRow, m_nEditCol, m_strSavedText);
    UpdateSubItem(m_nEditRow, m_nEditCol);
    if (focused) setFocus(Qt::OtherFocusReason);
}

// Combo ---------------------------------------------------------------------------

void CMultiListCtrl::ShowComboBox(int row, int column) {
    // A combo whose closing timers have not run yet is finished first, as its timer
    // would; its parent hears of it before anything of this cell is read.
    if (m_pCombo) ApplyCombo();
    // Checked only after ApplyCombo, since the parent's answer to its message may have removed the
    // row or column.
    if (!ValidCell(row, column) || GetColumnWidth(column) < 5) return;
    ListCellData* cell = Cell(row, column);
    const ListCellData* first = GetCellData(row, 0);
    if (cell == nullptr || first == nullptr || !first->enabled) return;
    QRect r;
    GetCellRect(row, column, LVIR_BOUNDS, &r);
    r.setTop(r.top() - 1);
    const QRect local = r.translated(ViewportOrigin()).adjusted(1, 0, 0, 0);
    // Kept in screen coordinates, while the combo itself is placed in those of the list.
    m_rcCombo = QRect(mapToGlobal(local.topLeft()), local.size());
    m_nComboRow = row;
    m_nComboCol = column;
    m_pCombo = std::make_unique<CXCombo>(this);
    m_pCombo->setGeometry(local);
    // Leaving out empty entries shifts the positions: of "", "x", "y" the combo holds "x" at 0.
    // The choice is therefore looked up by its text further down, not by its index.
    for (const std::wstring& item : cell->comboItems)
        if (!item.empty()) m_pCombo->AddString(item);
    m_pCombo->SetDropHeight(cell->comboListHeight);
    std::wstring text;
    const int initial = cell->comboInitialSel;
    if (cell->hasComboItems && initial >= 0 && static_cast<size_t>(initial) < cell->comboItems.size()) {
        // The initial choice names an entry of the array (empty entries are not in the combo).
        text = cell->comboItems[static_cast<size_t>(initial)];
        if (!text.empty()) SetItemText(row, column, text);
        // The initial choice is used once; later openings start from the text the cell has then.
        cell->comboInitialSel = -1;
    }
    if (text.empty()) text = GetItemText(row, column);
    int choice = 0;
    if (!text.empty()) {
        // A text that the combo does not hold gives -1, which becomes the first entry.
        choice = std::max(0, m_pCombo->FindStringExact(-1, text));
    } else if (m_pCombo->GetCount() > 0) {
        text = m_pCombo->GetLBText(0);
    }
    SetItemText(row, column, text);
    m_pCombo->SetCurSel(choice);
    // ApplyCombo compares with this text, so confirming the same entry does not mark the cell
    // modified.
    m_strComboSavedText = m_pCombo->GetLBText(choice);
    m_pCombo->show();
    m_pCombo->raise();
    m_pCombo->setFocus(Qt::OtherFocusReason);
}

void CMultiListCtrl::DestroyCombo() {
    // Both timers are stopped first, so that one started for this combo cannot close the next.
    // Calling this without a combo does no harm.
    platform::ui::KillTimer(this, kTimerComboApply);
    platform::ui::KillTimer(this, kTimerComboCancel);
    if (!m_pCombo) return;
    m_pCombo->DetachList();
    // The keyboard goes back to the list, not to the next control of the dialog.
    if (m_pCombo->hasFocus()) setFocus(Qt::OtherFocusReason);
    m_pCombo->hide();
    // Deferred: the combo may be inside its own key or focus handling.
    m_pCombo.release()->deleteLater();
}

void CMultiListCtrl::ApplyCombo() {
    if (!m_pCombo) return;
    const int sel = m_pCombo->GetCurSel();
    // Without a choice, or when the cell no longer exists, the combo just closes and the parent
    // hears nothing.
    if (sel >= 0 && ValidCell(m_nComboRow, m_nComboCol)) {
        const std::wstring text = m_pCombo->GetLBText(sel);
        SetItemText(m_nComboRow, m_nComboCol, text);
        UpdateSubItem(m_nComboRow, m_nComboCol);
        if (text != m_strComboSavedText) MarkModified(Cell(m_nComboRow, m_nComboCol));
        const int row = m_nComboRow, column = m_nComboCol;
        // The combo is gone before the parent is told, so a handler that opens another combo or
        // deletes rows finds none open.
        DestroyCombo();
        Notify(WM_XLISTCTRL_COMBO_SELECTION, row, column);
        return;
    }
    DestroyCombo();
}

void CMultiListCtrl::CancelCombo() {
    if (!m_pCombo) return;
    // Nothing is written back: the cell keeps the text it has.
    UpdateSubItem(m_nComboRow, m_nComboCol);
    DestroyCombo();
}

// Messages --------------------------------------------------------------------------

bool CMultiListCtrl::event(QEvent* event) {
    // Takes the messages of the editor and the combo, and the timers those lead to. Other events
    // and unknown messages go to the base class.
    platform::ui::WindowMessageEvent* m = platform::ui::IsWindowMessage(event);
    if (m == nullptr) {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            // The event's position is relative to the list, but the hit test expects viewport
            // coordinates.
            const QPoint at = viewport()->mapFrom(this, help->pos());
            const std::wstring tip = OnToolTipText(OnToolHitTest(at));
            if (tip.empty()) QToolTip::hideText();
            else QToolTip::showText(help->globalPos(), QString::fromStdWString(tip), this);
            return true;
        }
        return QTableView::event(event);
    }
    const uint32_t msg = m->Msg();
    if (msg == WM_XEDIT_KILL_FOCUS) {
        if (m_bEditing) OnEditEnd();
    } else if (msg == WM_XEDIT_ERROR) {
        // A nonzero value keeps the edit open, so EditCell will not move the editor to another
        // cell; zero marks it as ended.
        m_bEditing = m->WParam() != 0;
    } else if (msg == WM_XEDIT_VK_ESCAPE) {
        OnEditEscape();
    } else if (msg == WM_XCOMBOLIST_COMPLETE) {
        // The choice is applied from a timer, after the combo's own handler has returned. At 7
        // against 10 milliseconds it is due before a cancel started together with it.
        platform::ui::SetTimer(this, kTimerComboApply, 7);
    } else if (msg == WM_XCOMBOLIST_VK_ESCAPE) {
        platform::ui::SetTimer(this, kTimerComboCancel, 10);
    } else if (msg == platform::ui::WM_TIMER_MSG) {
        const int id = static_cast<int>(m->WParam());
        if (id == kTimerComboApply) {
            platform::ui::KillTimer(this, kTimerComboApply);
            ApplyCombo();
        } else if (id == kTimerComboCancel) {
            platform::ui::KillTimer(this, kTimerComboCancel);
            // A pending choice (the focus left the combo: both were sent) is applied, not dropped.
            if (!platform::ui::HasTimer(this, kTimerComboApply)) CancelCombo();
        }
    } else {
        return QTableView::event(event);
    }
    m->SetResult(0);
    return true;
}

bool CMultiListCtrl::eventFilter(QObject* watched, QEvent* event) {
    // A press on a scroll bar while the editor is open ends the edit through the
    // editor's own focus loss, so the edit ends once.
    if (event->type() == QEvent::MouseButtonPress && m_pEdit != nullptr && m_pEdit->isVisible() &&
        (watched == horizontalScrollBar() || watched == verticalScrollBar()))
        setFocus(Qt::MouseFocusReason);
    // The press is not used up by moving the focus; the scroll bar still gets it.
    return QTableView::eventFilter(watched, event);
}

void CMultiListCtrl::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // The empty text is drawn only over a list without rows, starting 10 pixels below the top of
    // the viewport.
    if (GetItemCount() != 0) return;
    QPainter dc(viewport());
    const QRect area(0, 10, viewport()->width(), std::max(0, viewport()->height() - 10));
    dc.fillRect(area, Q(m_crWindow));
    dc.setPen(Q(m_crWindowText));
    dc.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, QString::fromStdWString(m_strEmptyText));
}

// Tips ------------------------------------------------------------------------------

int CMultiListCtrl::OnToolHitTest(const QPoint& point) const {
    const QModelIndex at = indexAt(point);
    if (!at.isValid()) return -1;
    // Packs the cell into one number: row 2, column 3 gives 2004. Adding 1 keeps 0 free, which
    // OnToolTipText treats as no cell. The packing needs column indices below 1000.
    return at.row() * 1000 + at.column() + 1;
}

std::wstring CMultiListCtrl::OnToolTipText(int toolId) const {
    if (toolId <= 0) return {};
    // Undoes OnToolHitTest: 2004 less 1 is 2003, so row 2 and column 3. The factor must be the
    // same in both.
    const int row = (toolId - 1) / 1000, column = (toolId - 1) % 1000;
    const ListCellData* cell = GetCellData(row, column);
    if (cell == nullptr) return {};
    // Only the shown text is cut, to kToolTipChars characters; the record keeps the full one.
    return cell->toolTip.substr(0, kToolTipChars);
}
