/*
 * Clears the answer edit once per query, then asks the devices one by one and adds a text and a
 * result row for each.
 */
#include "termdesk/dialogs/DlgQueryAudioVideo.h"

#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/control/TransparentBodies.h"

bool CDlgQueryAudioVideo::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    m_btnQuery->SetText(L"查询");
    return true;
}

void CDlgQueryAudioVideo::OnQuery() {
    if (!m_pTree) return;
    SetDlgItemText(this, kAnswerEdit, L"");
    RunTransparent([this](const std::string& dev) { QueryTarget(dev); });
}

void CDlgQueryAudioVideo::QueryTarget(const std::string& dev) {
    std::wstring text;
    // LastReply is read only after a call that returned 0; a failed call and an unreadable reply
    // both end in the failure row.
    if (CallTransparent(dev, kMessageId, {}) == 0 &&
        FormatAudioVideoAnswer(LastReply().data, LastReply().nLength, GetVehicleNameByDev(dev.c_str()), &text)) {
        ShowAnswer(text);
        AddRowFor(dev, 0);
        return;
    }
    ShowFailure(dev);
    AddRowFor(dev, 22);
}
