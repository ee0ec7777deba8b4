/*
 * Offers five terminal commands as radio buttons and sends the word of the chosen one. The
 * kCommands table drives the radios, their language texts and the result description. A click
 * stores its word in m_nCommand, which BuildParam and DescribeParam read when the command goes
 * out.
 */
#include "termdesk/dialogs/DlgSetupOtherCtrl.h"

#include <QRadioButton>
#include <QVBoxLayout>

#include "termdesk/controls/Foundation.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/frame/JsonText.h"

namespace {
const struct {
    int id;
    int word;
    int text;
    const wchar_t* caption;
} kCommands[] = {
    {4153, 3, 13200, L"终端关机"},         {4149, 4, 13201, L"终端复位"},
    {4150, 5, 13202, L"终端恢复出厂设置"}, {4151, 6, 13203, L"关闭数据通讯"},
    {4152, 7, 13204, L"关闭所有无线通讯"},
};
}  // namespace

CDlgSetupOtherCtrl::CDlgSetupOtherCtrl() : CTransparentRunDlg(kTemplateId) {
    auto* box = new QVBoxLayout(this);
    for (const auto& c : kCommands) {
        QRadioButton* radio = MakeRadio(c.id, c.caption);
        box->addWidget(radio);
        // Copied into the lambda by value, so each radio keeps its own word.
        const int word = c.word;
        connect(radio, &QAbstractButton::clicked, this, [this, word] { OnPickCommand(word); });
    }
    m_btnSet = MakeButton(3031, L"确定");
    box->addWidget(m_btnSet);
    box->addWidget(m_btnCancel);
    connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnSend(); });
}

bool CDlgSetupOtherCtrl::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    for (const auto& c : kCommands) {
        std::wstring text = CLanguage::GetInstance()->GetString(c.text);
        // An empty language text leaves the caption given in the constructor.
        if (!text.empty()) SetDlgItemText(this, c.id, text);
    }
    CheckDlgButton(this, 4153, true);
    // Qt emits clicked for a press, not for setChecked, so the word is set here beside the radio;
    // 3 belongs to 4153 in kCommands.
    m_nCommand = 3;
    return true;
}

void CDlgSetupOtherCtrl::EnableControls(bool enable) {
    for (int id : {4153, 4149, 4150, 4151, 4152, 3031, 3032})
        if (QWidget* w = DlgItem(this, id)) w->setEnabled(enable);
}

Json::Value CDlgSetupOtherCtrl::BuildParam() {
    Json::Value v;
    JsonSetInt(v, "Command", m_nCommand);
    return v;
}

std::wstring CDlgSetupOtherCtrl::DescribeParam() {
    for (const auto& c : kCommands)
        if (c.word == m_nCommand) return CLanguage::GetInstance()->GetString(c.text);
    return {};
}

void CDlgSetupOtherCtrl::OnPickCommand(int word) { m_nCommand = word; }

void CDlgSetupOtherCtrl::OnSend() {
    SendCommand(kMessageId);
}
