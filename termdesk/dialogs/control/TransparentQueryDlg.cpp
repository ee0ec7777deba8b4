/*
 * Stacks the answer edit, the query button and the cancel button in one column and writes texts
 * into it. A failure takes the same path as an answer, so m_strAnswer holds whichever text came
 * last.
 */
#include "termdesk/dialogs/control/TransparentQueryDlg.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "platform/ui/Message.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/control/TransparentBodies.h"

CTransparentQueryDlg::CTransparentQueryDlg(int templateId, int messageId) : CTransparentRunDlg(templateId) {
    m_nMsgId = messageId;
    m_bExpectAnswer = true;
    auto* box = new QVBoxLayout(this);
    auto* edit = new QPlainTextEdit(this);
    edit->setReadOnly(true);
    platform::ui::SetControlId(edit, kAnswerEdit);
    box->addWidget(edit);
    m_btnQuery = MakeButton(4000, L"确定");
    box->addWidget(m_btnQuery);
    // The base constructor has already made this button; here it only gets its place in the
    // column.
    box->addWidget(m_btnCancel);
    connect(m_btnQuery, &QAbstractButton::clicked, this, [this] { OnQuery(); });
}

void CTransparentQueryDlg::ShowAnswer(const std::wstring& text) {
    m_strAnswer = text;
    AppendDlgItemText(this, kAnswerEdit, m_strAnswer, L"\r\n\r\n\r\n");
}

void CTransparentQueryDlg::ShowFailure(const std::string& dev) {
    ShowAnswer(TransparentFailureText(GetVehicleNameByDev(dev.c_str())));
}
