/*
 * Answers a single platform request from the first host record. RefreshHostData puts that record's
 * message id into the edit, and OnConfirm reads the id back from the edit, so a change made by the
 * user is what goes out. The answer's result code returns through OnAckResult, which passes it
 * straight to FinishAck since there is no further record to send.
 */
#include "termdesk/frame/DlgAlarmHandleReport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <cwchar>

#include "basekit/model/DevFunc.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "platform/ui/Message.h"
#include "termdesk/frame/manage/ManageCommon.h"

using manage::LangText;

CDlgAlarmHandleReport::CDlgAlarmHandleReport(QWidget* parent)
    : CPlatformAckDlg(kTemplateId, WM_PLATFORM_ACK_RESULT, parent) {
    setFixedSize(440, 130);
    m_lblMessageId = manage::MakeLabel(this, 4164, QRect{12, 12, 96, 25});
    m_editMessageId = new QLineEdit(this);
    platform::ui::SetControlId(m_editMessageId, kMessageIdEditId);
    // Lets through an optional minus and up to ten digits. An empty edit or a lone minus also
    // matches, and OnConfirm reads either as 0.
    m_editMessageId->setValidator(new QRegularExpressionValidator(QRegularExpression("-?[0-9]{0,10}"), m_editMessageId));
    m_editMessageId->setGeometry(112, 12, 316, 25);
    m_lblResult = manage::MakeLabel(this, 4170, QRect{12, 46, 96, 25});
    m_cmbResult = manage::MakeCombo(this, kResultId, QRect{112, 46, 316, 25});
}

bool CDlgAlarmHandleReport::OnInitDialog() {
    CPlatformAckDlg::OnInitDialog();
    m_btnOk->move(220, 90);
    m_btnCancel->move(330, 90);
    m_lblMessageId->setText(QString::fromStdWString(LangText(15040)));
    m_lblResult->setText(QString::fromStdWString(LangText(15001)));
    manage::FillResultCombo(m_cmbResult);
    return true;
}

void CDlgAlarmHandleReport::EnableControls(bool enable) {
    m_cmbResult->setEnabled(enable);
    m_editMessageId->setEnabled(enable);
    m_btnOk->setEnabled(enable);
    m_btnCancel->setEnabled(enable);
}

void CDlgAlarmHandleReport::RefreshHostData() {
    if (!m_pHostData || m_nHostDataCount <= 0) return;
    // The unsigned 16 bits are reinterpreted as signed, so 0xFFFE is shown as -2.
    const int16_t id = int16_t(hostrec::U16(hostrec::Record(m_pHostData, 0), hostrec::kMessageId));
    m_editMessageId->setText(QString::number(id));
}

void CDlgAlarmHandleReport::OnConfirm() {
    if (!m_pHostData || m_nHostDataCount <= 0) {
        manage::ShowTip(L"ERR");
        return;
    }
    // The edit's number as the desktop reads it: leading digits, else 0.
    const int messageId = int(std::wcstol(m_editMessageId->text().toStdWString().c_str(), nullptr, 10));
    std::string device;
    CDevFunc dev = CVehicleBaseMgr::GetInstance()->FindDevByVehicleID(m_nPresetVehicleId);
    // The null test is needed because assigning a null pointer to a std::string is undefined. When
    // either test fails, the answer still goes out with an empty device number.
    if (dev.IsValid() && dev.GetDevIDNOForChar()) device = dev.GetDevIDNOForChar();
    SendAck(BuildHandleReportAck(device, messageId, manage::SelectedData(m_cmbResult, 0)));
}
