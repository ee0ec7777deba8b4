// CListRowSink: the result rows of a command dialog written into the main
// window's result list (CXListCtrl). Not the list's owner; UI thread only.
#pragma once

#include "termdesk/controls/XListCtrl.h"
#include "termdesk/frame/ResultRowSink.h"

class TERMDESK_API CListRowSink : public CResultRowSink {
public:
    explicit CListRowSink(CXListCtrl* list) : m_list(list) {}

    void SetColumns(const std::vector<ResultColumn>& columns, int dataColumn, int stateColumn) override;
    int RowCount() const override;
    void InsertTopRow(const std::vector<std::wstring>& texts) override;

private:
    CXListCtrl* m_list;
};
