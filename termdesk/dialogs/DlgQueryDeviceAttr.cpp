#include "termdesk/dialogs/DlgQueryDeviceAttr.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/Foundation.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/control/TransparentBodies.h"

namespace {
constexpr int kAnswerEdit = 4368;
const wchar_t* const kSeparator = L"\r\n\r\n\r\n";
}  // namespace

CDlgQueryDeviceAttr::CDlgQueryDeviceAttr() : CTransparentRunDlg(kTemplateId) {
    m_nMsgId = kMessageId;
    m_bExpectAnswer = true;
    auto* box = new QVBoxLayout(this);
    auto* edit = new QPlainTextEdit(this);
    edit->setReadOnly(true);
    platform::ui::SetControlId(edit, kAnswerEdit);
    box->addWidget(edit);
    m_btnQuery = MakeButton(4000, L"确定");
    box->addWidget(m_btnQuery);
    box->addWidget(m_btnCancel);
    connect(m_btnQuery, &QAbstractButton::clicked, this, [this] { OnQuery(); });
}

void CDlgQueryDeviceAttr::OnQuery() {
    SetDlgItemText(this, kAnswerEdit, L"");
    RunTransparent([this](const std::string& dev) { QueryTarget(dev); });
}

void CDlgQueryDeviceAttr::QueryTarget(const std::string& dev) {
    if (CallTransparent(dev, kMessageId, {}) != 0) {
        ShowFailure(dev);
        AddRowFor(dev, 22);
        return;
    }
    GetLogWriter()->LogHex(2, LastReply().data, LastReply().nLength, L"0x0107 Data:");
    AddRowFor(dev, ParseAttributes(dev, LastReply().data, LastReply().nLength) ? 0 : 22);
}

bool CDlgQueryDeviceAttr::ParseAttributes(const std::string& dev, const uint8_t* data, int length) {
    DeviceAttributes a;
    if (!ParseDeviceAttributes(data, length, &a)) {
        ShowFailure(dev);
        return false;
    }
    const bool imei = CConfigLumaraINI::GetInstance()->ReadIniInt(CFGID_XinJiang) != 0;
    m_strAnswer = FormatDeviceAttributes(a, GetVehicleNameByDev(dev.c_str()), imei);
    AppendDlgItemText(this, kAnswerEdit, m_strAnswer, kSeparator);
    return true;
}

void CDlgQueryDeviceAttr::ShowFailure(const std::string& dev) {
    m_strAnswer = TransparentFailureText(GetVehicleNameByDev(dev.c_str()));
    AppendDlgItemText(this, kAnswerEdit, m_strAnswer, kSeparator);
}
