/*
 * Sends a text message with four flag bits to terminals. The set button copies the boxes and the
 * text into members before it starts the send, and the check, the parameters and the description
 * use those copies. The text has two limits: a character count in the edit and a byte count of its
 * encoded form, tested before sending.
 */
#include "termdesk/frame/DlgSendText.h"

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/TextHelpers.h"
#include "platform/core/Text.h"
#include "termdesk/controls/GuiCheckBox.h"
#include "termdesk/controls/XGroupBox.h"
#include "termdesk/frame/CommandForm.h"
#include "termdesk/frame/CommandHelpers.h"
#include "termdesk/frame/JsonText.h"

using namespace cmdform;

namespace {
// The base class keeps a pointer to this array; its length must match the count of 1 set in the
// constructor.
const int kRemembered[] = {4167};
// Flag bits with their boxes and names, in the order the description lists them.
const struct {
    uint8_t bit;
    int box;
    int text;
} kFlags[] = {{0x01, 4168, 12950}, {0x04, 4169, 12951}, {0x08, 4170, 12952}, {0x10, 4171, 12953}};
}  // namespace

CDlgSendText::CDlgSendText() : CBaseDlg(kTemplateId) {
    m_grpFlag = Group(this, 4164, 8, 4, 580, 56);
    m_chkUrgent = Check(this, 4168, 24, 28, 136);
    m_chkDisplay = Check(this, 4169, 164, 28, 136);
    m_chkTts = Check(this, 4170, 304, 28, 136);
    m_chkAdScreen = Check(this, 4171, 444, 28, 136);
    m_grpText = Group(this, 4166, 8, 66, 580, 170);
    MultiEdit(this, 4167, 24, 88, 548, 110, kMaxBytes);
    Label(this, 4208, 24, 204, 548);
    m_grpList = Group(this, 4172, 8, 242, 580, 2);
    m_btnSet = Button(this, 3031, 400, 250);
    m_btnCancel = Button(this, 3032, 492, 250);
    QObject::connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnBtnSet(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
    m_pCtrlIds = kRemembered;
    m_nCtrlIdCount = 1;
}

bool CDlgSendText::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    // This limits what can be typed, but encoding may lengthen the text, so CheckInput still has
    // to measure the encoded form.
    LimitItemText(this, 4167, kMaxBytes);
    for (const auto& f : kFlags) SetItemText(this, f.box, LangText(f.text));
    SetItemText(this, 4164, LangText(12954));
    SetItemText(this, 4166, LangText(12955));
    SetItemText(this, 4208, LangText(12956));
    return true;
}

void CDlgSendText::OnBtnSet() {
    // Built anew for each send, so an unchecked box loses its bit. Boxes 4168 and 4170 together
    // give 0x01 | 0x08 = 0x09.
    m_byFlag = 0;
    for (const auto& f : kFlags)
        if (IsItemChecked(this, f.box)) m_byFlag |= f.bit;
    m_strText = GetItemText(this, 4167);
    SendCommand(kMsgId);
}

bool CDlgSendText::CheckInput() {
    if (!FitsGbk(m_strText)) {
        ShowFieldTip(LangText(12955));
        return false;
    }
    // Must use the same encoding as BuildParam, or the measured length would not be the one sent.
    // An encoded size of 1024 passes; 1025 is refused with a tip starting "(1025>1024)". Empty
    // text is not refused here.
    const int n = int(UrlEncodeIfNeeded(m_strText.c_str()).size());
    if (n > kMaxBytes) {
        ShowMsgTipEx(platform::Format(L"(%d>%d)%s", n, kMaxBytes, LangText(12956).c_str()).c_str(), L"", 0);
        return false;
    }
    return true;
}

Json::Value CDlgSendText::BuildParam() {
    Json::Value param;
    JsonSetInt(param, "Flag", m_byFlag);
    JsonSetString(param, "TextInfo", UrlEncodeIfNeeded(m_strText.c_str()).c_str());
    return param;
}

std::wstring CDlgSendText::DescribeParam() {
    std::wstring flags;
    for (const auto& f : kFlags)
        if (m_byFlag & f.bit) AddStringStatus(flags, LangText(f.text), L",");
    // With no flag set, the description shows a single blank as the value.
    if (m_byFlag == 0) flags = L" ";
    return platform::Format(L"%s:%s;\r\n%s:%s;\r\n", LangText(12954).c_str(), flags.c_str(), LangText(12955).c_str(),
                            m_strText.c_str());
}

void CDlgSendText::EnableControls(bool enable) {
    // Covers the four boxes, the text and both buttons, so a disabled dialog accepts neither edits
    // nor a second send by click.
    for (int id : {4168, 4169, 4170, 4171, 4167, 3031, 3032}) EnableItem(this, id, enable);
}
