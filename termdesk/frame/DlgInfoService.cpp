/*
 * Sends one information type with one text. OnBtnSet copies both fields into m_strType and
 * m_strText before SendCommand, and the check, the JSON and the log text are made from these
 * copies, so later edits in the controls do not alter them. The constructor only places the
 * controls; ranges, limits and texts are set in OnInitDialog.
 */
#include "termdesk/frame/DlgInfoService.h"

#include "platform/core/Text.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/EditBounds.h"
#include "termdesk/frame/CommandForm.h"
#include "termdesk/frame/CommandHelpers.h"
#include "termdesk/frame/JsonText.h"

using namespace cmdform;

CDlgInfoService::CDlgInfoService() : CBaseDlg(kTemplateId) {
    Label(this, 4192, 16, 20, 150);
    BoundsEdit(this, 4193, 180, 18, 120);
    Label(this, 4169, 16, 56, 150);
    MultiEdit(this, 4161, 180, 54, 400, 110, 127);
    Label(this, 4170, 180, 168, 400);
    m_btnSet = Button(this, 3031, 400, 200);
    m_btnCancel = Button(this, 3032, 492, 200);
    QObject::connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnBtnSet(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
}

bool CDlgInfoService::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    // The cast relies on control 4193 being the one made by BoundsEdit in the constructor; another
    // control type there would break it.
    static_cast<CEditBounds*>(platform::ui::GetDlgItem(this, 4193))->SetRange(0, 255);
    // Three characters can still spell 999, so CheckInput tests the value again.
    LimitItemText(this, 4193, 3);
    LimitItemText(this, 4161, 127);
    SetItemText(this, 4193, L"0");
    SetItemText(this, 4192, LangText(13022));
    SetItemText(this, 4169, LangText(13023));
    SetItemText(this, 4170, LangText(13009));
    return true;
}

void CDlgInfoService::OnBtnSet() {
    m_strType = GetItemText(this, 4193);
    m_strText = GetItemText(this, 4161);
    SendCommand(kMsgId);
}

bool CDlgInfoService::CheckInput() {
    // A type above 255 does not fit the command's byte.
    if (m_strType.empty() || TextToInt(m_strType) > 255) {
        ShowFieldTip(LangText(13022));
        return false;
    }
    // The edit's limit of 127 counts characters, while this test concerns the text in GBK.
    if (!FitsGbk(m_strText)) {
        ShowFieldTip(LangText(13023));
        return false;
    }
    return true;
}

Json::Value CDlgInfoService::BuildParam() {
    Json::Value param;
    // Without a type the parameter stays empty, and the text is left out as well.
    if (m_strType.empty()) return param;
    JsonSetInt(param, "INTY", TextToInt(m_strType));
    JsonSetString(param, "TextInfo", UrlEncodeIfNeeded(m_strText.c_str()).c_str());
    return param;
}

// Uses the text as typed, not the encoded form that BuildParam puts into the JSON.
std::wstring CDlgInfoService::DescribeParam() {
    return platform::Format(L"%s:%s;\r\n%s:%s;\r\n", LangText(13022).c_str(), m_strType.c_str(),
                            LangText(13023).c_str(), m_strText.c_str());
}

void CDlgInfoService::EnableControls(bool enable) {
    for (int id : {4193, 4161, 3031, 3032}) EnableItem(this, id, enable);
}
