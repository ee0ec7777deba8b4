// CMultiListCtrl: the report list of the setting dialogs, whose cells the operator
// fills in. Every cell has its own record (ListCellData): colours, an optional check
// box, an optional choice list, an edit rule and a modified mark. A click on a cell
// toggles its check box, opens a CXCombo over it or opens the CXEdit (control id 100)
// over it; when the user is done the list writes the text into the cell, marks it
// (and the list) modified and tells its parent window, synchronously:
//   WM_XLISTCTRL_CHECKBOX_CLICKED (row, column)  a check box toggled by a click
//   WM_XLISTCTRL_COMBO_SELECTION (row, column)   a choice written into the cell
//   WM_XLISTCTRL_EDIT_END (row, column)          an edit ended and its text was written
// A combo's result is applied by timer 3 (7 ms, after WM_XCOMBOLIST_COMPLETE) or
// dropped by timer 2 (10 ms, after WM_XCOMBOLIST_VK_ESCAPE or a click outside the cell).
//
// Columns with a non-zero header check state (0 none, 1 box, 2 checked box, kept as
// the header item's image) follow their cells: 2 when every row is checked, 1 else;
// a click on such a heading sets or clears every check box of the column.
//
// Rows: a QTableView over a model of its own. Each row owns an array of cell records
// made when it is inserted, one per column that exists then; a cell beyond its row's
// array (a column added later) or a row whose array could not be made counts as a
// cell without cell data: setters fail, getters give their "none" answer and a click
// on it does nothing. Cells are painted by the list (text cells and check box cells).
//
// The list owns its model, header (CXHeaderCtrl), editor and combo; the editor and
// the combo are its children. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QTableView>

#include "termdesk/controls/ListCellData.h"
#include "termdesk/controls/TermdeskExport.h"

class CXCombo;
class CXEdit;
class CXHeaderCtrl;
class MultiListModel;

class TERMDESK_API CMultiListCtrl : public QTableView {
public:
    // Rectangle codes of GetCellRect (all give the cell; the list has no icons).
    enum { LVIR_BOUNDS = 0, LVIR_ICON = 1, LVIR_LABEL = 2 };
    // Automatic widths of SetColumnWidthEx: the widest text, or also the title.
    enum { LVSCW_AUTOSIZE = -1, LVSCW_AUTOSIZE_USEHEADER = -2 };
    // Timers: the combo's result applied (3) or dropped (2).
    enum { kTimerComboApply = 3, kTimerComboCancel = 2 };
    static constexpr int kEditorId = 100;

    explicit CMultiListCtrl(QWidget* parent = nullptr);
    ~CMultiListCtrl() override;

    // Columns. format: 0 left, 1 right, 2 centre. Returns the column's index, or -1.
    int InsertColumn(int column, const std::wstring& title, int format = 0, int width = 80);
    int GetColumnCount() const;
    int GetColumnWidth(int column) const;
    virtual void SetColumnWidthEx(int column, int width);

    // Rows and texts.
    int InsertItem(int row, const std::wstring& text);
    bool SetItemText(int row, int column, const std::wstring& text);
    std::wstring GetItemText(int row, int column) const;
    int GetItemCount() const;
    // Deletes one row and frees its cell array.
    bool DeleteItem(int row);
    bool DeleteAllItems();
    uint32_t GetItemData(int row) const;
    bool SetItemData(int row, uint32_t value);

    // Cells.
    int GetCellCheck(int row, int column) const;
    bool SetCellCheck(int row, int column, int state);
    bool EnableCellEdit(int row, int column);
    bool SetCellEditRule(int row, int column, const CellEditRule& rule);
    // Sorts the caller's array in place when asked (case-insensitive) and keeps a copy.
    bool SetCellCombo(int row, int column, bool enable, std::vector<std::wstring>* items, int listHeight,
                      int initialSel, bool sort);
    bool SetCellToolTip(int row, int column, const std::wstring& text);
    // The cell's record; null without cell data.
    const ListCellData* GetCellData(int row, int column) const;
    bool IsModified() const { return m_bModified; }

    // Selection and geometry (viewport coordinates).
    int GetCurSel() const;
    bool SelectRow(int row, bool ensureVisible);
    bool GetCellRect(int row, int column, int code, QRect* rect) const;
    void UpdateSubItem(int row, int column);

    // Header check states.
    int CountCheckedItems(int column) const;
    int GetHeaderCheckedState(int column) const;
    bool SetHeaderCheckedState(int column, int state);
    void OnColumnClick(int column);

    // Selection drawing (the list-view styles LVS_EX_FULLROWSELECT, LVS_SHOWSELALWAYS).
    void SetFullRowSelect(bool on);
    void SetShowSelAlways(bool on);

    // The tool id of a viewport point: row * 1000 + column + 1 on a cell, else -1.
    int OnToolHitTest(const QPoint& point) const;
    // The tip text of a tool id: the cell's tip, at most 80 characters.
    virtual std::wstring OnToolTipText(int toolId) const;

    // The open editor, and the combo while one exists (null otherwise).
    CXEdit* Editor() const { return m_pEdit; }
    CXCombo* Combo() const { return m_pCombo.get(); }
    bool IsEditing() const { return m_bEditing; }
    QRect ComboScreenRect() const { return m_rcCombo; }
    CXHeaderCtrl* GetHeaderCtrl() const { return m_header; }
    const std::wstring& EmptyText() const { return m_strEmptyText; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class MultiListDelegate;

    ListCellData* Cell(int row, int column);
    bool ValidCell(int row, int column) const;
    void EditCell(int row, int column);
    void ShowComboBox(int row, int column);
    void ApplyCombo();
    void CancelCombo();
    void DestroyCombo();
    void OnEditEnd();
    void OnEditEscape();
    void UpdateHeaderCheckState(int column);
    void MarkModified(ListCellData* cell);
    void Notify(uint32_t msg, int row, int column);
    bool EnsureRowVisible(int row);
    int RowTop(int row) const;
    int RowHeight() const;
    QRect RowBounds(int row) const;
    QPoint ViewportOrigin() const;
    void ReadColors();
    void StartComboCancel();

    MultiListModel* m_model;
    CXHeaderCtrl* m_header;
    bool m_bHeaderAttached = false;
    bool m_bEndEllipsis = true;
    bool m_bModified = false;
    int m_nTextInset = 5;
    std::wstring m_strSavedText;       // the cell text when the editor opened
    std::wstring m_strComboSavedText;  // the choice's text when the combo opened
    CXEdit* m_pEdit = nullptr;
    bool m_bEditing = false;
    int m_nEditRow = -1;
    int m_nEditCol = -1;
    int m_nComboRow = 0;
    int m_nComboCol = 0;
    QRect m_rcCombo;
    std::unique_ptr<CXCombo> m_pCombo;
    bool m_bFullRowSelect = false;
    bool m_bShowSelAlways = false;
    std::wstring m_strEmptyText = L" ";
    // The colours drawn with: button face, gray text, highlight, highlight text,
    // window, window text.
    COLORREF m_crBtnFace = 0, m_crGrayText = 0, m_crHighlight = 0, m_crHighlightText = 0, m_crWindow = 0,
             m_crWindowText = 0;
};
