/*
 * Sends one block of text as a regional command. OnSet copies the edit into m_strText before
 * SendCommand, and the check, the parameter and the description all use that copy rather than the
 * live edit. The text kind picks the label and is handed to the body builders, so a derived dialog
 * differs by its constructor arguments alone.
 */
#include "termdesk/dialogs/DlgHBExternalScreen.h"

#include <QLabel>

#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

namespace {
constexpr int kTextId = 4360;
constexpr int kMaxChars = 512;
}  // namespace

CDlgHBExternalScreen::CDlgHBExternalScreen() : CDlgHBExternalScreen(kTemplateId, RegionalTextKind::ExternalScreen) {}

CDlgHBExternalScreen::CDlgHBExternalScreen(int templateId, RegionalTextKind kind) : CBaseDlg(templateId), m_kind(kind) {
    // LabelText reads m_kind, which the initializer list has already set at this point.
    Label(this, 0, 12, 12, 400)->setText(QString::fromStdWString(LabelText()));
    MultiEdit(this, kTextId, 12, 36, 560, 150, kMaxChars);
    m_btnSet = Button(this, 4000, 400, 196);
    m_btnCancel = Button(this, 3032, 492, 196);
    Button(this, 4001, 12, 196)->hide();
    Button(this, 4213, 100, 196, 120)->hide();
    QObject::connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnSet(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
}

std::wstring CDlgHBExternalScreen::LabelText() const {
    return m_kind == RegionalTextKind::ExternalScreen ? L"车外屏信息项内容" : L"顶灯信息";
}

bool CDlgHBExternalScreen::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    LimitDlgItemText(this, kTextId, kMaxChars);
    return true;
}

void CDlgHBExternalScreen::OnSet() {
    m_strText = GetDlgItemText(this, kTextId);
    // Set before sending, since the flag belongs to the command about to go out.
    m_bExpectAnswer = false;
    SendCommand(kMsgId);
}

bool CDlgHBExternalScreen::CheckInput() {
    if (FitsGbk(m_strText)) return true;
    // The tip names the field by the same label that stands above the edit.
    ShowFieldTip(LabelText());
    return false;
}

Json::Value CDlgHBExternalScreen::BuildParam() { return BuildRegionalTextParam(m_kind, m_strText); }

std::wstring CDlgHBExternalScreen::DescribeParam() { return DescribeRegionalText(m_kind, m_strText); }

void CDlgHBExternalScreen::EnableControls(bool enable) {
    for (int id : {kTextId, 4000, 3032}) EnableItem(this, id, enable);
}
