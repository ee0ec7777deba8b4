// The rules that the event setting and the information menu dialogs share for
// their four rows of (ID, content): the ID check before a send and the texts
// they remember in an indexed configuration item (125 events, 126 menu items),
// where the alarm plug-ins find the text of an ID a terminal reports. A row is
// used when its ID text is not empty. UI thread only.
#pragma once

#include <string>

#include "termdesk/controls/TermdeskExport.h"

namespace fixedrows {

constexpr int kRows = 4;
constexpr int kMaxId = 255;

// No check for setting type 0. Otherwise at least one used row (tip "请至少输入
// 一个有效ID"), every ID inside 0 to 255 (the tip names the row: idLabel, the row
// number and language text 12703), and no two used rows with the same value
// (tip 12705); then every used row's content must have a GBK form (the tip
// names contentLabel and the row number). False after a tip.
TERMDESK_API bool CheckRowIds(int type, const std::wstring (&ids)[kRows], const std::wstring& idLabel,
                              const std::wstring (&contents)[kRows], const std::wstring& contentLabel);

// The remembered texts of a send: an empty text (key removed) at every index
// 0 to 255 when clearAll; otherwise the content of each used row at its ID,
// or an empty text there when clearRows.
TERMDESK_API void RememberRows(int item, bool clearAll, bool clearRows, const std::wstring (&ids)[kRows],
                               const std::wstring (&contents)[kRows]);

}  // namespace fixedrows
