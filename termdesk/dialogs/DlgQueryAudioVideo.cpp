#include "termdesk/dialogs/DlgQueryAudioVideo.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "platform/ui/Message.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/control/TransparentBodies.h"

namespace {
constexpr int kAnswerEdit = 4368;
const wchar_t* const kSeparator = L"\r\n\r\n\r\n";
}  // namespace

CDlgQueryAudioVideo::CDlgQueryAudioVideo() : CTransparentRunDlg(kTemplateId) {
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

bool CDlgQueryAudioVideo::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    m_btnQuery->SetText(L"查询");
    return true;
}

void CDlgQueryAudioVideo::OnQuery() {
    if (!m_pTree) return;
    SetDlgItemText(this, kAnswerEdit, L"");
    RunTransparent([this](const std::string& dev) { QueryTarget(dev); });
}

void CDlgQueryAudioVideo::QueryTarget(const std::string& dev) {
    int result = CallTransparent(dev, kMessageId, {});
    std::wstring text;
    if (result == 0 &&
        FormatAudioVideoAnswer(LastReply().data, LastReply().nLength, GetVehicleNameByDev(dev.c_str()), &text)) {
        m_strAnswer = text;
        AppendDlgItemText(this, kAnswerEdit, m_strAnswer, kSeparator);
        AddRowFor(dev, 0);
        return;
    }
    ShowFailure(dev);
    AddRowFor(dev, 22);
}

void CDlgQueryAudioVideo::ShowFailure(const std::string& dev) {
    m_strAnswer = TransparentFailureText(GetVehicleNameByDev(dev.c_str()));
    AppendDlgItemText(this, kAnswerEdit, m_strAnswer, kSeparator);
}
