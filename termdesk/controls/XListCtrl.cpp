/*
 * Shows rows of text in a table that sorts on header clicks, colours each row by the text in a
 * state column, shows cell tips and copies from under the mouse. CXListCtrl is the outer
 * interface: its item calls go to XListModel, which holds the rows, and XListDelegate asks the
 * list back for the selection, colour and shortened text of each cell it paints. A header click
 * passes through OnColumnClick and SortColumn to the model's Reorder, which keeps the selection on
 * its rows. Columns must be added before rows are given text.
 */
#include "termdesk/controls/XListCtrl.h"

#include <algorithm>

#include <QAbstractTableModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "platform/ui/Interaction.h"
#include "platform/ui/Text.h"
#include "termdesk/controls/Foundation.h"
#include "termdesk/controls/ListSortKey.h"
#include "termdesk/controls/SortHeaderCtrl.h"
#include "termdesk/controls/TextRowsModel.h"

namespace {
// The most characters read from a cell for painting, tips, numbers and state colours. Copying and
// sorting use the full text.
constexpr size_t kCellRead = 255;
QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
}  // namespace

// A row of the list: its text cells and one application value.
struct XListRow {
    std::vector<std::wstring> texts;
    // Set and read through SetItemData and GetItemData; a header click overwrites it with the
    // row's index.
    intptr_t param = 0;
};

// The list's rows.
class XListModel : public TextRowsModel<XListRow> {
public:
    using Row = XListRow;

    // Gives the row one cell per column; without columns there is no cell and the text is dropped.
    // The caller must pass a valid position, which InsertItem ensures by clamping.
    int InsertRow(int at, const std::wstring& text) {
        Row row;
        row.texts.resize(formats.size());
        if (!row.texts.empty()) row.texts[0] = text;
        TextRowsModel::InsertRow(at, std::move(row));
        return at;
    }
    // Puts the rows in the given order (order[i] = old index of new row i); the
    // view's persistent indices (selection, current cell) follow their rows.
    void Reorder(const std::vector<int>& order) {
        // Has to come before any row moves, so that views can save what they hold as persistent
        // indices.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // The inverse of order. For {2, 0, 1} it becomes {1, 2, 0}: old row 2 is now row 0, so a
        // selection on it moves there.
        std::vector<int> newIndexOf(order.size());
        std::vector<Row> sorted;
        sorted.reserve(rows.size());
        for (size_t i = 0; i < order.size(); ++i) {
            newIndexOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
            sorted.push_back(std::move(rows[static_cast<size_t>(order[i])]));
        }
        rows = std::move(sorted);
        // These indices still carry the old row numbers, which is what newIndexOf is looked up
        // with. Both lists must keep the same sequence, since they are matched entry by entry.
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& p : from)
            to.push_back(index(newIndexOf[static_cast<size_t>(p.row())], p.column()));
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
};

namespace {

// Draws one cell as the list's rows are drawn: the row's background, then the
// text in the row's state colour, moved down by a quarter of the spare height.
class XListDelegate : public QStyledItemDelegate {
public:
    explicit XListDelegate(CXListCtrl* list) : QStyledItemDelegate(list), m_list(list) {}

    // Does not call the base paint, so the style adds no selection, hover or focus look. A
    // selected row changes its background only; the text keeps its state colour.
    void paint(QPainter* dc, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int row = index.row();
        const bool selected = m_list->IsRowSelected(row);
        const COLORREF back = selected ? CXListCtrl::SelectedRowColor()
                                       : (row % 2 == 0 ? CXListCtrl::EvenRowColor() : CXListCtrl::OddRowColor());
        dc->fillRect(option.rect, Q(back));
        const QFont font = GetGlobalFont()->GetNormalFont();
        dc->setFont(font);
        const int h = QFontMetrics(font).height();
        // In a row 24 high with a font 16 high the rectangle moves down by 2, and the text is then
        // centred in it.
        QRect r = option.rect.translated(1, (option.rect.height() - h) / 4);
        // Where ScaleByDpi(18) gives 18, this adds 3 pixels to the 1 from above, so the text
        // starts 4 pixels into the cell.
        r.setLeft(r.left() + ScaleByDpi(18) - 15);
        dc->setPen(Q(m_list->GetRowColor(row)));
        // The view uses one painter for all cells, so the clip must be undone before the next
        // cell.
        dc->save();
        dc->setClipRect(r.intersected(option.rect.adjusted(0, 0, 1, 0)));
        dc->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     platform::ui::ToQString(m_list->DisplayText(row, index.column())));
        dc->restore();
    }

private:
    CXListCtrl* m_list;
};

}  // namespace

CXListCtrl::CXListCtrl(QWidget* parent) : QTableView(parent), m_model(new XListModel), m_header(new CSortHeaderCtrl(this)) {
    // The list now owns the model, which setModel alone would not arrange.
    m_model->setParent(this);
    setModel(m_model);
    setHorizontalHeader(m_header);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setStretchLastSection(false);
    // Allows a column to be 0 wide; CopyUnderCursor treats such a column as hidden.
    m_header->setMinimumSectionSize(0);
    setItemDelegate(new XListDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(ScaleByDpi(18));
    setShowGrid(false);
    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without tracking, mouseMoveEvent would come only while a button is held, and the cell tips
    // depend on it.
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
    // Keys are matched exactly against the state column's text. A text without an entry is drawn
    // black too.
    SetStateColor(L"Normal", RGB(0, 0, 0));
    SetStateColor(L"Offline", RGB(0, 0, 0));
    SetStateColor(L"Online", RGB(0, 153, 0));
    SetStateColor(L"Warning", RGB(255, 0, 0));
    SetStateColor(L"ConfirmedWarning", RGB(237, 35, 235));
}

CXListCtrl::~CXListCtrl() = default;

// Returns the index used, or -1 for a negative one; an index past the end appends. The width is
// scaled by DPI here, while SetColumnWidthPx takes it as it is. The last two arguments are
// ignored.
int CXListCtrl::InsertColumnEx(int column, const wchar_t* title, int format, int width, int, int) {
    const int n = GetColumnCount();
    if (column < 0) return -1;
    const int at = std::min(column, n);
    // The header keeps one title per column in column order, whatever index is given.
    m_header->AddTitle(title ? title : L"");
    m_model->InsertColumn(at, format);
    // Only works after the model has the column, because that is what creates the section.
    m_header->resizeSection(at, ScaleByDpi(width));
    return at;
}

int CXListCtrl::GetColumnCount() const { return m_model->columnCount(); }
int CXListCtrl::GetColumnWidthPx(int column) const { return m_header->sectionSize(column); }
void CXListCtrl::SetColumnWidthPx(int column, int width) { m_header->resizeSection(column, width); }

// Returns the row actually used: asking for row 10 in a list of 3 rows appends and returns 3. A
// negative row is refused with -1.
int CXListCtrl::InsertItem(int row, const std::wstring& text) {
    if (row < 0) return -1;
    return m_model->InsertRow(std::min(row, GetItemCount()), text);
}

bool CXListCtrl::DeleteItem(int row) {
    if (row < 0 || row >= GetItemCount()) return false;
    m_model->RemoveRow(row);
    return true;
}

void CXListCtrl::DeleteAllItems() { m_model->Clear(); }
int CXListCtrl::GetItemCount() const { return m_model->rowCount(); }
bool CXListCtrl::SetItemText(int row, int column, const std::wstring& text) { return m_model->SetText(row, column, text); }
std::wstring CXListCtrl::GetItemText(int row, int column) const { return m_model->Text(row, column); }

// The value is not displayed, so no change signal or repaint is needed.
bool CXListCtrl::SetItemData(int row, intptr_t value) {
    if (row < 0 || row >= GetItemCount()) return false;
    m_model->rows[static_cast<size_t>(row)].param = value;
    return true;
}

intptr_t CXListCtrl::GetItemData(int row) const {
    if (row < 0 || row >= GetItemCount()) return 0;
    return m_model->rows[static_cast<size_t>(row)].param;
}

// The data column serves SetItemInt and GetItemInt, the state column the row colours. A negative
// state column makes all rows black.
void CXListCtrl::SetDataColumns(int dataColumn, int stateColumn) {
    m_dataColumn = dataColumn;
    m_stateColumn = stateColumn;
    viewport()->update();
}

void CXListCtrl::SetItemInt(int row, int value) { SetItemText(row, m_dataColumn, std::to_wstring(value)); }

int CXListCtrl::GetItemInt(int row) const { return LeadingInt(GetItemText(row, m_dataColumn).substr(0, kCellRead)); }

// Adds the colour or replaces the one stored for that text; rows pick it up when they are next
// painted.
void CXListCtrl::SetStateColor(const std::wstring& text, COLORREF colour) { m_stateColors[text] = colour; }

COLORREF CXListCtrl::GetStateColor(const std::wstring& text) const {
    const auto it = m_stateColors.find(text);
    return it == m_stateColors.end() ? RGB(0, 0, 0) : it->second;
}

COLORREF CXListCtrl::GetRowColor(int row) const {
    if (m_stateColumn < 0) return RGB(0, 0, 0);
    return GetStateColor(GetItemText(row, m_stateColumn).substr(0, kCellRead));
}

// The flag is kept as well as the mode, because the Ctrl+A handling in keyPressEvent checks it.
void CXListCtrl::SetSingleSelection(bool single) {
    m_single = single;
    setSelectionMode(single ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
}

bool CXListCtrl::IsRowSelected(int row) const {
    // True only if the whole row is selected, which fits the SelectRows behaviour set in the
    // constructor.
    return selectionModel() != nullptr && selectionModel()->isRowSelected(row, {});
}

int CXListCtrl::GetSelectedCount() const {
    return selectionModel() ? static_cast<int>(selectionModel()->selectedRows().size()) : 0;
}

void CXListCtrl::SelectRow(int row) { selectRow(row); }

// Column and direction are remembered for CompareRows and for the next header click. The rows are
// sorted once, so later inserts or text changes do not move them.
void CXListCtrl::SortColumn(int column, int ascending) {
    m_sortColumn = column;
    m_ascending = ascending;
    m_header->SetSortArrow(column, ascending);
    // One text per row, in row order, so that the resulting order can index the rows. A missing
    // cell counts as an empty text.
    std::vector<std::wstring> texts;
    texts.reserve(m_model->rows.size());
    for (const auto& r : m_model->rows)
        texts.push_back(column >= 0 && static_cast<size_t>(column) < r.texts.size() ? r.texts[static_cast<size_t>(column)]
                                                                                     : std::wstring());
    // The keys are made once per row before sorting, not again in each comparison.
    const auto keys = MakeListSortKeys(texts);
    m_model->Reorder(StableOrderByKeys(keys, ascending != 0));
}

// Compares by the column and direction of the last sort and moves nothing.
int CXListCtrl::CompareRows(int rowA, int rowB) const {
    return CompareListTexts(GetItemText(rowA, m_sortColumn), GetItemText(rowB, m_sortColumn), m_ascending != 0);
}

void CXListCtrl::OnColumnClick(int column) {
    // A click on the sorted column turns the direction round; another column takes over the
    // current one. After column 2 has gone from ascending to descending, a click on column 0 sorts
    // descending as well.
    const int ascending = column == m_sortColumn ? !m_ascending : m_ascending;
    // Done before the sort, so afterwards each row's value is the position it had before this
    // click. A direct call of SortColumn leaves the values alone.
    for (size_t i = 0; i < m_model->rows.size(); ++i) m_model->rows[i].param = static_cast<intptr_t>(i);
    SortColumn(column, ascending);
}

std::wstring CXListCtrl::DisplayText(int row, int column) const {
    std::wstring text = GetItemText(row, column).substr(0, kCellRead);
    // A text of 300 characters is cut to 255 and then shown as 252 plus the dots. One of exactly
    // 255 is shortened too, as it cannot be told from a cut one; 254 stay whole.
    if (text.size() >= kCellRead) text = text.substr(0, 252) + L"...";
    return text;
}

// Takes viewport coordinates and always writes both results, -1 when the point is on no cell.
bool CXListCtrl::CellAt(const QPoint& viewportPos, int* row, int* column) const {
    const QModelIndex at = indexAt(viewportPos);
    *row = at.isValid() ? at.row() : -1;
    *column = at.isValid() ? at.column() : -1;
    return at.isValid();
}

void CXListCtrl::ShowTip(const std::wstring& text, const QPoint& globalPos) {
    m_tipText = text;
    if (text.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(globalPos, platform::ui::ToQString(text), this);
}

// Works on the cell under the mouse, not on the selection or the current cell, and does nothing
// when the mouse is over no cell.
void CXListCtrl::CopyUnderCursor(bool wholeRow) {
    const QPoint global = platform::ui::CursorPos();
    int row = -1, column = -1;
    if (!CellAt(viewport()->mapFromGlobal(global), &row, &column)) return;
    std::wstring text;
    if (!wholeRow) {
        text = GetItemText(row, column);
    } else {
        for (int c = 0; c < GetColumnCount(); ++c) {
            if (GetColumnWidthPx(c) == 0 || m_header->isSectionHidden(c)) continue;
            // Each visible column gives one line, such as "Port:80", ended by a line break.
            text += m_header->GetColumnTitle(c) + L":" + GetItemText(row, c) + L"\r\n";
        }
    }
    // An empty cell leaves the clipboard as it was.
    if (text.empty()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(platform::ui::ToQString(text));
    // Confirms the copy only once the mouse has moved over the list. The message stays in place of
    // the cell's tip until the mouse reaches another cell, since m_tipRow and m_tipColumn are
    // unchanged.
    if (m_tipCreated) ShowTip(wholeRow ? L"复制一行数据 完成" : L"复制单元格数据 完成", global);
}

void CXListCtrl::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // Swallowed so that the table view does not change the selection with it.
    if (event->key() == Qt::Key_Space) {
        event->accept();
        return;
    }
    if (ctrl && event->key() == Qt::Key_A) {
        // In single selection the key is still consumed, but nothing is selected.
        if (!m_single) selectAll();
        event->accept();
        return;
    }
    if (ctrl && event->key() == Qt::Key_C) {
        // Shift widens the copy from the cell to the whole row.
        CopyUnderCursor(event->modifiers() & Qt::ShiftModifier);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void CXListCtrl::mouseMoveEvent(QMouseEvent* event) {
    m_tipCreated = true;
    int row = -1, column = -1;
    CellAt(event->position().toPoint(), &row, &column);
    // The tip is renewed only when the cell changes, not at each mouse step. Off the cells both
    // values are -1, and the empty text hides the tip.
    if (row != m_tipRow || column != m_tipColumn) {
        m_tipRow = row;
        m_tipColumn = column;
        ShowTip(row < 0 || column < 0 ? std::wstring() : GetItemText(row, column).substr(0, kCellRead),
                event->globalPosition().toPoint());
    }
    QTableView::mouseMoveEvent(event);
}

void CXListCtrl::paintEvent(QPaintEvent* event) {
    {
        // Colours the area below the last row and beside the last column, which no delegate
        // paints; the cells are then drawn over it. The scope ends the painter before the base
        // class paints on the same viewport.
        QPainter dc(viewport());
        dc.fillRect(viewport()->rect(), Q(OddRowColor()));
    }
    QTableView::paintEvent(event);
}
