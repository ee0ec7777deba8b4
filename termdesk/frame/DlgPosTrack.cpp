/*
 * Takes a reporting interval and a validity period as text and turns them into the parameters of
 * one command. The set button copies both edits into members and starts the send; the check, the
 * parameters and the description then work on these copies and not on the controls. Text becomes a
 * number only for the range check and for the parameters.
 */
#include "termdesk/frame/DlgPosTrack.h"

#include "platform/core/Text.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/EditBounds.h"
#include "termdesk/frame/CommandForm.h"
#include "termdesk/frame/JsonText.h"

using namespace cmdform;

namespace {
constexpr int kMaxInterval = 1800;
constexpr int kMaxValidity = 65535;
}  // namespace

CDlgPosTrack::CDlgPosTrack() : CBaseDlg(kTemplateId) {
    Label(this, 4214, 16, 20, 160);
    BoundsEdit(this, 4213, 180, 18, 120);
    Label(this, 4217, 310, 20, 280);
    Label(this, 4215, 16, 56, 160);
    BoundsEdit(this, 4216, 180, 54, 120);
    m_btnSet = Button(this, 3031, 400, 100);
    m_btnCancel = Button(this, 3032, 492, 100);
    QObject::connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnBtnSet(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
}

bool CDlgPosTrack::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    // The cast is unchecked, so 4213 and 4216 must stay the controls that the constructor makes
    // with BoundsEdit.
    static_cast<CEditBounds*>(platform::ui::GetDlgItem(this, 4213))->SetRange(0, kMaxInterval);
    static_cast<CEditBounds*>(platform::ui::GetDlgItem(this, 4216))->SetRange(0, kMaxValidity);
    // Four characters are enough for 1800 but also admit 9999, and five admit 99999, so the length
    // limit does not replace the range test in CheckInput.
    LimitItemText(this, 4213, 4);
    LimitItemText(this, 4216, 5);
    SetItemText(this, 4214, LangText(13400));
    SetItemText(this, 4217, LangText(13402));
    SetItemText(this, 4215, LangText(13401));
    return true;
}

void CDlgPosTrack::OnBtnSet() {
    // Both copies must be taken before SendCommand, or the command would carry the values of the
    // previous send.
    m_strInterval = GetItemText(this, 4213);
    m_strValidity = GetItemText(this, 4216);
    SendCommand(kMsgId);
}

bool CDlgPosTrack::CheckInput() {
    // The first failing field is reported; values outside the fields' ranges
    // would not fit the command (or stop meaning what was typed).
    if (m_strInterval.empty() || TextToInt(m_strInterval) > kMaxInterval) {
        ShowFieldTip(LangText(13400));
        return false;
    }
    if (m_strValidity.empty() || TextToInt(m_strValidity) > kMaxValidity) {
        ShowFieldTip(LangText(13401));
        return false;
    }
    return true;
}

Json::Value CDlgPosTrack::BuildParam() {
    Json::Value param;
    JsonSetInt(param, "TIBT", TextToInt(m_strInterval));
    JsonSetInt(param, "POTR", TextToInt(m_strValidity));
    return param;
}

std::wstring CDlgPosTrack::DescribeParam() {
    // Shows the text as typed, not the converted number.
    return platform::Format(L"%s:%s;\r\n%s:%s;\r\n", LangText(13400).c_str(), m_strInterval.c_str(),
                            LangText(13401).c_str(), m_strValidity.c_str());
}

void CDlgPosTrack::EnableControls(bool enable) {
    // The buttons are switched along with the edits, so while the dialog is disabled a click can
    // neither send again nor close it.
    for (int id : {4213, 4216, 3031, 3032}) EnableItem(this, id, enable);
}
