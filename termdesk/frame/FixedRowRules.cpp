#include "termdesk/frame/FixedRowRules.h"

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "termdesk/frame/CommandForm.h"

namespace fixedrows {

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
        for (int j = 0; j < i; ++j) {
            if (ids[j].empty() || cmdform::TextToInt(ids[j]) != value) continue;
            ShowMsgTipEx(cmdform::LangText(12705).c_str(), L"", 0);
            return false;
        }
    }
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
    if (clearAll) {
        for (int index = 0; index <= kMaxId; ++index) store->WriteIniStrEx(item, index, L"");
        return;
    }
    for (int i = 0; i < kRows; ++i) {
        if (ids[i].empty()) continue;
        store->WriteIniStrEx(item, cmdform::TextToInt(ids[i]), clearRows ? L"" : contents[i]);
    }
}

}  // namespace fixedrows
