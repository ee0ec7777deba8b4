// ListCellData: the record of one cell of the multi-column list (CMultiListCtrl),
// one per column of a row, in an array the row owns. Field numbers are those of the
// record; the list reads the row-wide fields (enabled, rowData) from column 0's record.
#pragma once

#include <string>
#include <vector>

#include "basekit/foundation/theme/DrawHelpers.h"
#include "platform/ui/Screen.h"
#include "termdesk/controls/CellEditRule.h"

struct ListCellData {
    bool enabled = true;               // 1: row enabled (column 0's record governs the row)
    bool bold = false;                 // 2: bold text
    bool modified = false;             // 3: changed by the user (edit, choice, check toggle)
    int imageIndex = -1;               // 4: small image, -1 none
    std::wstring toolTip;              // 5: tip text of the cell
    bool comboEnabled = false;         // 6: a click opens a combo over the cell
    bool comboSort = false;            // 7: the choices were sorted when attached
    std::vector<std::wstring> comboItems;  // 8: the choices (the list's own copy)
    bool hasComboItems = false;        // 8: a choice list was attached (it may be empty)
    int comboListHeight = 10;          // 9: the combo's drop-down height setting
    int comboInitialSel = -1;          // 10: choice shown at the first opening, then -1
    CellEditRule editRule;             // 11: rule of the in-place editor
    COLORREF textColor = platform::ui::SysColor(platform::ui::kColorWindowText);  // 12
    COLORREF backColor = platform::ui::SysColor(platform::ui::kColorWindow);      // 13
    bool progressEnabled = false;      // 14: progress bar instead of text (never set)
    int progressPercent = 0;           // 15
    std::wstring progressText;         // 16
    bool showProgressText = true;      // 17
    int checkState = -1;               // 18: -1 no check box, 0 unchecked, 1 checked
    bool clickable = true;             // 19: reacts to clicks; its box is framed
    uint32_t rowData = 0;              // 20: the caller's row value (column 0's record)
};
