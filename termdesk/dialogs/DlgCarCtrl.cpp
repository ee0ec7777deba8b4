/*
 * Lays out the vehicle control form in code and turns the picked list entry into the command's
 * JSON and its description. OnSend copies the choice into m_nFlag before it calls SendCommand;
 * BuildParam and DescribeParam read that member and not the list, so both speak of the same flag.
 */
#include "termdesk/dialogs/DlgCarCtrl.h"

#include <QComboBox>
#include <QHBoxLayout>

#include "platform/ui/Message.h"
#include "termdesk/controls/Foundation.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/frame/JsonText.h"

namespace {
constexpr int kList = 4207;
std::wstring Text(int id) { return CLanguage::GetInstance()->GetString(id); }
}  // namespace

CDlgCarCtrl::CDlgCarCtrl() : CTransparentRunDlg(kTemplateId) {
    auto* box = new QHBoxLayout(this);
    QLabel* label = MakeLabel(L"控制标志");
    platform::ui::SetControlId(label, 4206);
    box->addWidget(label);
    auto* list = new QComboBox(this);
    platform::ui::SetControlId(list, kList);
    box->addWidget(list);
    m_btnSet = MakeButton(3031, L"确定");
    box->addWidget(m_btnSet);
    box->addWidget(m_btnCancel);
    connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnSend(); });
}

bool CDlgCarCtrl::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    // An empty language text leaves the caption set in the constructor.
    if (auto* label = qobject_cast<QLabel*>(DlgItem(this, 4206)); label && !Text(13110).empty())
        label->setText(QString::fromStdWString(Text(13110)));
    if (auto* list = qobject_cast<QComboBox*>(DlgItem(this, kList))) {
        // Clearing first keeps a second initialisation from doubling the entries.
        list->clear();
        list->addItem(QString::fromStdWString(Text(13112)), 0);
        list->addItem(QString::fromStdWString(Text(13111)), 1);
        list->setCurrentIndex(0);
    }
    return true;
}

void CDlgCarCtrl::EnableControls(bool enable) {
    for (int id : {kList, 3032, 3031})
        if (QWidget* w = DlgItem(this, id)) w->setEnabled(enable);
}

Json::Value CDlgCarCtrl::BuildParam() {
    Json::Value v;
    JsonSetInt(v, "CTLA", m_nFlag);
    return v;
}

std::wstring CDlgCarCtrl::DescribeParam() {
    if (m_nFlag == 0) return Text(13112);
    if (m_nFlag == 1) return Text(13111);
    return {};
}

void CDlgCarCtrl::OnSend() {
    auto* list = qobject_cast<QComboBox*>(DlgItem(this, kList));
    // The flag comes from the item data, not the row number; a missing list or no selection falls
    // back to 0.
    m_nFlag = list && list->currentIndex() >= 0 ? list->currentData().toInt() : 0;
    SendCommand(kMessageId);
}
