// The two narrow views the command dialogs have of their neighbours:
//   CResultRowSink - where result rows go (the main window's result list);
//   CTargetSource  - where checked targets come from (the vehicle tree).
// The dialog does not own either; both are called on the UI thread only.
#pragma once

#include <string>
#include <vector>

struct ResultColumn {
    std::wstring title;
    int width;  // before DPI scaling; 0 hides the column
};

class CResultRowSink {
public:
    virtual ~CResultRowSink() = default;
    // Replaces the columns; the data and state columns are hidden ones the list
    // reads (the state text colours the row).
    virtual void SetColumns(const std::vector<ResultColumn>& columns, int dataColumn, int stateColumn) = 0;
    virtual int RowCount() const = 0;
    // A new row at the top, one text per column.
    virtual void InsertTopRow(const std::vector<std::wstring>& texts) = 0;
};

class CTargetSource {
public:
    virtual ~CTargetSource() = default;
    // The DevIDNOs of the checked vehicles, each once, in tree order.
    virtual std::vector<std::string> GetCheckedDevices() = 0;
};
