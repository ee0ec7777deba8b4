/*
 * Asks for a call kind and a phone number and sends them as one command. OnBtnSet copies both
 * controls into m_nKind and m_strPhone before it calls SendCommand, and CheckInput, BuildParam and
 * DescribeParam work on those members alone. The listen-in right is tested in CheckInput, at the
 * time of sending, so the kind stays selectable for a user without it.
 */
#include "termdesk/frame/DlgCallPhone.h"

#include <QComboBox>

#include "basekit/foundation/switches/UserPrivilegeManger.h"
#include "basekit/foundation/theme/DrawHelpers.h"
#include "platform/core/Text.h"
#include "platform/ui/Message.h"
#include "termdesk/frame/CommandForm.h"
#include "termdesk/frame/CommandHelpers.h"
#include "termdesk/frame/JsonText.h"

using namespace cmdform;

namespace {
// A kind other than 0 or 1 gives an empty name.
std::wstring KindName(int kind) { return kind == 0 ? LangText(13025) : kind == 1 ? LangText(13026) : L""; }
}  // namespace

CDlgCallPhone::CDlgCallPhone() : CBaseDlg(kTemplateId) {
    Label(this, 4164, 16, 20, 150);
    DropList(this, 4194, 180, 18, 200);
    Label(this, 4048, 16, 56, 150);
    Edit(this, 4195, 180, 54, 200, true);
    Label(this, 4326, 390, 56, 200);
    m_btnSet = Button(this, 3031, 400, 100);
    m_btnCancel = Button(this, 3032, 492, 100);
    QObject::connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnBtnSet(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
}

bool CDlgCallPhone::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    auto* kind = static_cast<QComboBox*>(platform::ui::GetDlgItem(this, 4194));
    // The item data, not the list position, is stored in m_nKind and sent as "Flag". KindName and
    // the privilege test use the same 0 and 1, so the values must change together.
    ComboInsertItem(kind, LangText(13025), 0);
    ComboInsertItem(kind, LangText(13026), 1);
    kind->setCurrentIndex(0);
    LimitItemText(this, 4195, 20);
    SetItemText(this, 4164, LangText(12954));
    SetItemText(this, 4048, LangText(13024));
    SetItemText(this, 4326, LangText(13106));
    return true;
}

void CDlgCallPhone::OnBtnSet() {
    auto* kind = static_cast<QComboBox*>(platform::ui::GetDlgItem(this, 4194));
    // Without a selection the kind falls back to 0, a normal call.
    m_nKind = kind->currentIndex() >= 0 ? kind->currentData().toInt() : 0;
    m_strPhone = GetItemText(this, 4195);
    SendCommand(kMsgId);
}

bool CDlgCallPhone::CheckInput() {
    // Tested before the privilege, so a listen-in without a number gets the number's tip first.
    if (m_strPhone.empty()) {
        ShowFieldTip(LangText(13024));
        return false;
    }
    // Listening in is covert audio monitoring: it needs the user's right to it.
    if (m_nKind == 1 && !CUserPrivilegeManger::GetInstance()->IsPrivilege(PRIVILEGE_MONITOR)) {
        ShowFieldTip(LangText(13026));
        return false;
    }
    return true;
}

Json::Value CDlgCallPhone::BuildParam() {
    Json::Value param;
    JsonSetInt(param, "Flag", m_nKind);
    // The number may be URL-encoded here, while DescribeParam shows it as entered.
    JsonSetString(param, "PHONE", UrlEncodeIfNeeded(m_strPhone.c_str()).c_str());
    return param;
}

std::wstring CDlgCallPhone::DescribeParam() {
    return platform::Format(L"%s:%s;\r\n%s:%s;\r\n", LangText(12954).c_str(), KindName(m_nKind).c_str(),
                            LangText(13024).c_str(), m_strPhone.c_str());
}

void CDlgCallPhone::EnableControls(bool enable) {
    for (int id : {4194, 4195, 3031, 3032}) EnableItem(this, id, enable);
}
