/*
 * Gives two dialogs one handling of four rows of ID and content. MakeRows must come before
 * InitRows, which sets ranges on the edits it returned. ReadRows then copies the texts into
 * arrays, and CheckRowIds and RememberRows work on those arrays without touching the widgets.
 * RememberRows uses an ID as a store index without testing it, so the rows should have passed
 * CheckRowIds first. No state is kept here between calls.
 */
#include "termdesk/frame/FixedRowRules.h"

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "termdesk/controls/EditBounds.h"
#include "termdesk/frame/CommandForm.h"

#include <QLabel>

namespace fixedrows {

void MakeRows(QWidget* dlg, int top, CEditBounds* (&ids)[kRows]) {
    for (int i = 0; i < kRows; ++i) {
        // Rows are 30 apart: with top = 80 they stand at 80, 110, 140 and 170.
        const int y = top + 30 * i;
        cmdform::Label(dlg, kIdLabels[i], 16, y + 2, 60);
        ids[i] = cmdform::BoundsEdit(dlg, kIdEdits[i], 78, y, 44);
        cmdform::Label(dlg, 0, 124, y + 2, 56)->setText("(0~255)");
        cmdform::Label(dlg, kContentLabels[i], 184, y + 2, 60);
        cmdform::Edit(dlg, kContentEdits[i], 246, y, 176);
        cmdform::Label(dlg, kNotes[i], 426, y + 2, 160);
    }
}

void InitRows(QWidget* dlg, CEditBounds* const (&ids)[kRows]) {
    for (int i = 0; i < kRows; ++i) {
        cmdform::LimitItemText(dlg, kIdEdits[i], 3);
        cmdform::LimitItemText(dlg, kContentEdits[i], 127);
        ids[i]->SetRange(0, kMaxId);
    }
}

void ReadRows(QWidget* dlg, std::wstring (&ids)[kRows], std::wstring (&contents)[kRows]) {
    for (int i = 0; i < kRows; ++i) {
        ids[i] = cmdform::GetItemText(dlg, kIdEdits[i]);
        contents[i] = cmdform::GetItemText(dlg, kContentEdits[i]);
    }
}

void EnableRowEdits(QWidget* dlg, bool ids, bool contents) {
    for (int i = 0; i < kRows; ++i) {
        cmdform::EnableItem(dlg, kIdEdits[i], ids);
        cmdform::EnableItem(dlg, kContentEdits[i], contents);
    }
}

bool CheckRowIds(int type, const std::wstring (&ids)[kRows], const std::wstring& idLabel,
                 const std::wstring (&contents)[kRows], const std::wstring& contentLabel) {
    if (type == 0) return true;
    bool any = false;
    for (const std::wstring& id : ids) any = any || !id.empty();
    if (!any) {
        ShowMsgTipEx(L"请至少输入一个有效ID", L"", 0);
        return false;
    }
    for (int i = 0; i < kRows; ++i) {
        if (ids[i].empty()) continue;
        const int value = cmdform::TextToInt(ids[i]);
        // The ID travels in one byte: a larger value would name another ID.
        if (value < 0 || value > kMaxId) {
            cmdform::ShowFieldTip(idLabel + std::to_wstring(i + 1));
            return false;
        }
        // Values are compared, not texts, so 7 and 07 count as the same ID. Looking back at
        // earlier rows covers each pair once.
        for (int j = 0; j < i; ++j) {
            if (ids[j].empty() || cmdform::TextToInt(ids[j]) != value) continue;
            ShowMsgTipEx(cmdform::LangText(12705).c_str(), L"", 0);
            return false;
        }
    }
    // Contents are tested in a second pass, so a bad ID in any row is reported before a bad
    // content.
    for (int i = 0; i < kRows; ++i) {
        if (ids[i].empty() || cmdform::FitsGbk(contents[i])) continue;
        cmdform::ShowFieldTip(contentLabel + std::to_wstring(i + 1));
        return false;
    }
    return true;
}

void RememberRows(int item, bool clearAll, bool clearRows, const std::wstring (&ids)[kRows],
                  const std::wstring (&contents)[kRows]) {
    CConfigLumaraINI* store = CConfigLumaraINI::GetInstance();
    // This writes all 256 indexes and returns, so the rows and clearRows play no part.
    if (clearAll) {
        for (int index = 0; index <= kMaxId; ++index) store->WriteIniStrEx(item, index, L"");
        return;
    }
    for (int i = 0; i < kRows; ++i) {
        if (ids[i].empty()) continue;
        // The ID itself is the index: a row with ID 12 is stored at index 12, whichever row it
        // stands in.
        store->WriteIniStrEx(item, cmdform::TextToInt(ids[i]), clearRows ? L"" : contents[i]);
    }
}

}  // namespace fixedrows
