/*
 * Sends one control byte, restrict or release, through the transparent run. OnSend fixes the byte
 * from the radios before the run starts; SendToTarget sends it to the device it is given and adds
 * that device's result row.
 */
#include "termdesk/dialogs/DlgXjCarCtrl.h"

#include <QRadioButton>
#include <QVBoxLayout>

#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/control/TransparentBodies.h"

CDlgXjCarCtrl::CDlgXjCarCtrl() : CTransparentRunDlg(kTemplateId) {
    m_nMsgId = kMessageId;
    auto* box = new QVBoxLayout(this);
    box->addWidget(MakeRadio(4374, L"车辆管制"));
    box->addWidget(MakeRadio(4375, L"解除车辆管制"));
    m_btnSet = MakeButton(3031, L"确定");
    box->addWidget(m_btnSet);
    box->addWidget(m_btnCancel);
    connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnSend(); });
}

bool CDlgXjCarCtrl::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    CheckDlgButton(this, 4374, true);
    return true;
}

std::wstring CDlgXjCarCtrl::DescribeParam() {
    // Describes the byte that was sent, not the radios, which may have changed since.
    if (m_control == 1) return L"车辆管制";
    if (m_control == 2) return L"解除车辆管制";
    return {};
}

void CDlgXjCarCtrl::OnSend() {
    // If 4375 is not checked the command restricts, so m_control is 1 or 2 here.
    m_control = IsDlgButtonChecked(this, 4375) ? 2 : 1;
    m_bExpectAnswer = false;
    RunTransparent([this](const std::string& dev) { SendToTarget(dev); });
}

void CDlgXjCarCtrl::SendToTarget(const std::string& dev) {
    int result = CallTransparent(dev, kMessageId, {m_control});
    // The reply is examined only after a call that returned 0; after a failed call LastReply would
    // not belong to this command.
    if (result != 0) result = 22;
    else result = CheckRestrictionReply(LastReply().data, LastReply().nLength);
    AddRowFor(dev, result);
}
