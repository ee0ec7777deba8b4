/*
 * Writes a command dialog's rows into the result list through a borrowed pointer; with a null list
 * the two writing methods do nothing and the row count is 0.
 */
#include "termdesk/frame/ListRowSink.h"

void CListRowSink::SetColumns(const std::vector<ResultColumn>& columns, int dataColumn, int stateColumn) {
    if (!m_list) return;
    for (size_t i = 0; i < columns.size(); ++i)
        m_list->InsertColumnEx(int(i), columns[i].title.c_str(), 0, columns[i].width);
    m_list->SetDataColumns(dataColumn, stateColumn);
}

int CListRowSink::RowCount() const { return m_list ? m_list->GetItemCount() : 0; }

void CListRowSink::InsertTopRow(const std::vector<std::wstring>& texts) {
    if (!m_list || texts.empty()) return;
    int row = m_list->InsertItem(0, texts[0]);
    if (row < 0) return;
    // An empty text leaves its cell unset.
    for (size_t c = 1; c < texts.size(); ++c)
        if (!texts[c].empty()) m_list->SetItemText(row, int(c), texts[c]);
    m_list->viewport()->update();
}
