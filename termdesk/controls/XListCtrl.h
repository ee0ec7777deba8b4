// CXListCtrl: the report list that shows the results of terminal commands, a
// QTableView over a model of its own (rows of text cells with one application
// value each), so that 100,000 rows cost a vector of texts, not widgets.
//
// Rows are drawn by the list: white even rows, RGB(242, 245, 249) odd rows,
// RGB(222, 242, 255) selected rows, the text in the colour the row's state cell
// names (SetStateColor; exact, case-sensitive keys; black otherwise), on one line,
// a text of 255 characters or more shown as its first 252 and "...". The area
// below the last row is the odd-row colour. Rows are ScaleByDpi(18) high.
//
// The header is a CSortHeaderCtrl. A click on a column title sorts by it: the
// first click on any column descending, a further click on the same column the
// other way, a click on another column in the last direction; every row's
// application value becomes its index before the sort. CompareRows is the
// comparison of the system (number, YY-MM-DD HH:MM:SS or text, chosen from the
// first operand); it is not a strict weak ordering, so sorting runs on keys made
// once per row (a kind rank, then the value) through std::stable_sort. Over rows
// of one kind both give the same order.
//
// Keys: Space does nothing; Ctrl+A selects every row unless single selection is
// on; Ctrl+C copies the cell under the cursor, Ctrl+Shift+C the row under it (one
// "title:text\r\n" per column whose width is not 0) and shows a tip. Moving the
// mouse over a cell shows its text (first 255 characters) as a tip. TipText() is
// the last tip shown.
//
// UI thread only. The list owns its model, header and delegate.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QTableView>

#include "basekit/foundation/theme/DrawHelpers.h"
#include "platform/ui/Color.h"
#include "termdesk/controls/TermdeskExport.h"

class CSortHeaderCtrl;
class XListModel;

class TERMDESK_API CXListCtrl : public QTableView {
public:
    explicit CXListCtrl(QWidget* parent = nullptr);
    ~CXListCtrl() override;

    // Column format: 0 left, 1 right, 2 centre (kept; cells are drawn left-aligned).
    int InsertColumnEx(int column, const wchar_t* title, int format, int width, int subItem = -1,
                       int headerData = 0);
    int GetColumnCount() const;
    int GetColumnWidthPx(int column) const;
    void SetColumnWidthPx(int column, int width);

    // Rows. InsertItem puts a row of empty cells with text in column 0 at row
    // (clamped to the end) and returns its index, or -1.
    int InsertItem(int row, const std::wstring& text);
    bool DeleteItem(int row);
    void DeleteAllItems();
    int GetItemCount() const;
    bool SetItemText(int row, int column, const std::wstring& text);
    std::wstring GetItemText(int row, int column) const;
    // The row's application value.
    bool SetItemData(int row, intptr_t value);
    intptr_t GetItemData(int row) const;

    void SetDataColumns(int dataColumn, int stateColumn);
    int GetDataColumn() const { return m_dataColumn; }
    int GetStateColumn() const { return m_stateColumn; }
    void SetItemInt(int row, int value);
    int GetItemInt(int row) const;
    void SetStateColor(const std::wstring& text, COLORREF colour);
    COLORREF GetStateColor(const std::wstring& text) const;
    COLORREF GetRowColor(int row) const;

    void SetSingleSelection(bool single);
    bool IsSingleSelection() const { return m_single; }
    bool IsRowSelected(int row) const;
    int GetSelectedCount() const;
    void SelectRow(int row);

    void SortColumn(int column, int ascending);
    int CompareRows(int rowA, int rowB) const;
    int GetSortColumn() const { return m_sortColumn; }
    int GetAscending() const { return m_ascending; }
    // What a column click does (also called by the header's click signal).
    void OnColumnClick(int column);

    // The cell text as drawn (255 characters or more: 252 and "...").
    std::wstring DisplayText(int row, int column) const;
    CSortHeaderCtrl* GetHeaderCtrl() const { return m_header; }
    // The cell under a viewport point: false when there is no row or column there.
    bool CellAt(const QPoint& viewportPos, int* row, int* column) const;
    const std::wstring& TipText() const { return m_tipText; }
    // Copies as Ctrl+C (row false) or Ctrl+Shift+C (row true) does.
    void CopyUnderCursor(bool row);

    static COLORREF EvenRowColor() { return platform::ui::Rgb(255, 255, 255); }
    static COLORREF OddRowColor() { return platform::ui::Rgb(242, 245, 249); }
    static COLORREF SelectedRowColor() { return platform::ui::Rgb(222, 242, 255); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowTip(const std::wstring& text, const QPoint& globalPos);

    XListModel* m_model;
    CSortHeaderCtrl* m_header;
    std::map<std::wstring, COLORREF> m_stateColors;
    int m_sortColumn = -1;
    int m_ascending = 0;
    int m_dataColumn = -1;
    int m_stateColumn = -1;
    bool m_single = false;
    bool m_tipCreated = false;
    int m_tipRow = -1;
    int m_tipColumn = -1;
    std::wstring m_tipText;
};
