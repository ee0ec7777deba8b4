// The rules that the event setting and the information menu dialogs share for
// their four rows of (ID, content): the ID check before a send and the texts
// they remember in an indexed configuration item (125 events, 126 menu items),
// where the alarm plug-ins find the text of an ID a terminal reports. A row is
// used when its ID text is not empty. UI thread only.
#pragma once

#include <string>

#include "termdesk/controls/TermdeskExport.h"

class CEditBounds;
class QWidget;

namespace fixedrows {

constexpr int kRows = 4;
constexpr int kMaxId = 255;
// Control ids of the rows (the same on both templates).
constexpr int kIdEdits[kRows] = {4100, 4104, 4107, 4110};
constexpr int kIdLabels[kRows] = {4102, 4103, 4106, 4109};
constexpr int kContentEdits[kRows] = {4101, 4105, 4108, 4111};
constexpr int kContentLabels[kRows] = {4077, 4078, 4079, 4080};
constexpr int kNotes[kRows] = {4081, 4082, 4083, 4084};

// Makes the rows' labels and edits from y = top; the ID edits go to ids.
TERMDESK_API void MakeRows(QWidget* dlg, int top, CEditBounds* (&ids)[kRows]);
// The edits' limits (3 and 127 characters) and the IDs' range 0 to 255.
TERMDESK_API void InitRows(QWidget* dlg, CEditBounds* const (&ids)[kRows]);
// The rows' texts as they stand.
TERMDESK_API void ReadRows(QWidget* dlg, std::wstring (&ids)[kRows], std::wstring (&contents)[kRows]);
// Enables or disables the ID edits and the content edits.
TERMDESK_API void EnableRowEdits(QWidget* dlg, bool ids, bool contents);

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
