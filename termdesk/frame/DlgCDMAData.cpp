/*
 * Collects a message type and a content and sends them as one command. The button only calls
 * SendCommand; the values are taken from the controls in CheckInput, which stores them in
 * m_strType and m_strContent. BuildParam and DescribeParam read those members and not the
 * controls, so CheckInput has to succeed before either is used.
 */
#include "termdesk/frame/DlgCDMAData.h"

#include "platform/core/Text.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/EditBounds.h"
#include "termdesk/frame/CommandForm.h"
#include "termdesk/frame/CommandHelpers.h"
#include "termdesk/frame/JsonText.h"

using namespace cmdform;

namespace {
constexpr int kTypeChars = 3;
constexpr int kContentChars = 1024;
}  // namespace

CDlgCDMAData::CDlgCDMAData() : CBaseDlg(kTemplateId) {
    Label(this, 4304, 16, 20, 150);
    BoundsEdit(this, 4301, 180, 18, 120);
    Label(this, 4303, 16, 56, 150);
    Edit(this, 4302, 180, 54, 400);
    m_btnSet = Button(this, 3031, 400, 100);
    m_btnCancel = Button(this, 3032, 492, 100);
    QObject::connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnBtnSet(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
}

bool CDlgCDMAData::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    static_cast<CEditBounds*>(platform::ui::GetDlgItem(this, 4301))->SetRange(0, 255);
    SetItemText(this, 4304, LangText(13480));
    SetItemText(this, 4303, LangText(13481));
    return true;
}

void CDlgCDMAData::OnBtnSet() { SendCommand(kMsgId); }

bool CDlgCDMAData::CheckInput() {
    // The values are read here, with the limits of the fields: a type of more
    // than three digits or above 255 does not fit the command's byte.
    const std::wstring type = GetItemText(this, 4301);
    const std::wstring content = GetItemText(this, 4302);
    // The length is tested besides the value: "255" passes, "256" fails on value, and "0001" fails
    // on length although its value is 1.
    if (type.size() > size_t(kTypeChars) || TextToInt(type) > 255) {
        ShowFieldTip(LangText(13480));
        return false;
    }
    if (content.size() > size_t(kContentChars) || !FitsGbk(content)) {
        ShowFieldTip(LangText(13481));
        return false;
    }
    // Stored only after both fields have passed, so a refused input leaves the previous pair
    // intact.
    m_strType = type;
    m_strContent = content;
    return true;
}

Json::Value CDlgCDMAData::BuildParam() {
    Json::Value param;
    JsonSetInt(param, "CMT", TextToInt(m_strType));
    // The content may be URL-encoded for the command, whereas DescribeParam shows it as typed.
    JsonSetString(param, "CMC", UrlEncodeIfNeeded(m_strContent.c_str()).c_str());
    return param;
}

std::wstring CDlgCDMAData::DescribeParam() {
    return platform::Format(L"%s:%s;\r\n%s:%s;\r\n", LangText(13480).c_str(), m_strType.c_str(),
                            LangText(13481).c_str(), m_strContent.c_str());
}

void CDlgCDMAData::EnableControls(bool enable) {
    for (int id : {4301, 4302, 3031, 3032}) EnableItem(this, id, enable);
}
