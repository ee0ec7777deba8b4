// CSortHeaderCtrl: the header of the result list (CXListCtrl). Paints flat
// gradient cells with grey frames, the titles from a list of its own (one appended
// per column by CXListCtrl::InsertColumnEx) and a triangle on the sorted column,
// pointing up for ascending and down for descending order; the strip right of the
// last column is a light gradient. Painted through an off-screen picture.
//
// Owned by its list (a child of the list view). UI thread only.
#pragma once

#include <string>
#include <vector>

#include <QHeaderView>

#include "termdesk/controls/TermdeskExport.h"

class TERMDESK_API CSortHeaderCtrl : public QHeaderView {
public:
    explicit CSortHeaderCtrl(QWidget* parent = nullptr);

    void AddTitle(const std::wstring& title) { m_titles.push_back(title); }
    // Stores the column and direction and repaints the header.
    void SetSortArrow(int column, int ascending);
    // The title list's entry; empty for a column without one.
    std::wstring GetColumnTitle(int column) const;
    int GetSortColumn() const { return m_sortColumn; }
    int GetAscending() const { return m_ascending; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::wstring> m_titles;
    int m_sortColumn = -1;
    int m_ascending = 1;
};
