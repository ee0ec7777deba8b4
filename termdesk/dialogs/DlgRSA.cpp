/*
 * Sends an RSA public key typed in as exponent and modulus. OnSend copies both edits into m_values
 * before SendCommand, and CheckInput, BuildParam and DescribeParam work from that copy, so the
 * check, the body and the description all see the same input.
 */
#include "termdesk/dialogs/DlgRSA.h"

#include <QLabel>

#include "termdesk/controls/CxTextButton.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/RefusalTip.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

CDlgRSA::CDlgRSA() : CBaseDlg(kTemplateId) {
    Label(this, 4221, 16, 17, 30)->setText("E");
    Edit(this, 4219, 50, 16, 160, true);
    Label(this, 4222, 16, 51, 30)->setText("N");
    MultiEdit(this, 4220, 50, 50, 530, 120, 128);
    QLabel* hint = Label(this, 0, 50, 176, 530);
    hint->setText(QString::fromStdWString(L"(不能大于128个字节)"));
    hint->hide();
    m_btnSet = Button(this, 3031, 408, 184);
    m_btnCancel = Button(this, 3032, 500, 184);
    connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnSend(); });
    connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
}

bool CDlgRSA::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    // Nine digits give 999999999 at most, which still fits a signed 32-bit integer.
    LimitDlgItemText(this, 4219, 9);
    LimitDlgItemText(this, 4220, 128);
    return true;
}

void CDlgRSA::OnSend() {
    m_values.exponent = GetDlgItemText(this, 4219);
    m_values.modulus = GetDlgItemText(this, 4220);
    SendCommand(kMessageId);
}

bool CDlgRSA::CheckInput() { return PassOrShowRefusal(this, CheckRsaKey(m_values)); }

Json::Value CDlgRSA::BuildParam() { return BuildRsaKeyParam(m_values); }

std::wstring CDlgRSA::DescribeParam() { return DescribeRsaKey(m_values); }

// Covers the two edits and both buttons, so Cancel is disabled together with the input.
void CDlgRSA::EnableControls(bool enable) {
    for (int id : {4219, 4220, 3031, 3032}) EnableItem(this, id, enable);
}
