/*
 * Shows a platform question and sends one typed answer for the first host record. QuestionText
 * builds the display text from the record's fields, and OnConfirm takes the answer from the edit,
 * has CheckInput convert it to GBK and sends it. m_strAnswer keeps the answer as it was at confirm
 * time, so OnAckResult can report that same text to the parent once the platform command has
 * succeeded.
 */
#include "termdesk/frame/DlgCheckPost.h"

#include <QLabel>
#include <QPlainTextEdit>

#include "basekit/foundation/switches/LanguageTerm.h"
#include "basekit/foundation/text/TextConvert.h"
#include "basekit/model/DevGroup.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "platform/core/Text.h"
#include "platform/ui/Message.h"
#include "termdesk/frame/manage/ManageCommon.h"

using manage::LangText;

namespace {
constexpr size_t kAnswerBytes = 474;   // the answer field holds 474 bytes and a NUL
constexpr size_t kQuestionBytes = 411;
}  // namespace

CDlgCheckPost::CDlgCheckPost(QWidget* parent) : CPlatformAckDlg(kTemplateId, WM_CHECKPOST_ACK_RESULT, parent) {
    setFixedSize(440, 360);
    m_lblContent = manage::MakeLabel(this, 4169, QRect{12, 16, 96, 20});
    m_editQuestion = manage::MakeTextEdit(this, kQuestionId, QRect{112, 12, 316, 138}, true);
    m_lblAnswer = manage::MakeLabel(this, 4160, QRect{12, 162, 96, 40}, true);
    m_editAnswer = manage::MakeTextEdit(this, kAnswerId, QRect{112, 158, 316, 104}, false, manage::kTextChars);
    m_lblHint = manage::MakeLabel(this, 4163, QRect{112, 268, 316, 40}, true);
}

bool CDlgCheckPost::OnInitDialog() {
    CPlatformAckDlg::OnInitDialog();
    m_btnOk->move(220, 318);
    m_btnCancel->move(330, 318);
    m_lblContent->setText(QString::fromStdWString(LangText(13008)));
    m_lblAnswer->setText(QString::fromStdWString(LangText(12941)));
    m_lblHint->setText(QString::fromStdWString(LangText(12943)));
    return true;
}

void CDlgCheckPost::EnableControls(bool enable) {
    m_editAnswer->setEnabled(enable);
    m_btnOk->setEnabled(enable);
    m_btnCancel->setEnabled(enable);
}

std::wstring CDlgCheckPost::QuestionText(const uint8_t* r) {
    const int objectKind = int(hostrec::U32(r, hostrec::kObjectKind));
    std::wstring groupLine;
    // Only for object kind 2 is the field at kWarnClass read as a group id. A group that is not
    // found is shown by its number, so the line still identifies it.
    if (objectKind == 2) {
        const int groupId = int(hostrec::U32(r, hostrec::kWarnClass));
        CDevGroup* group = CVehicleBaseMgr::GetInstance()->FindDvsGroupByID(groupId);
        groupLine = group ? platform::Format(L"%s:%s\r\n", GetLanguageStr(5).c_str(), COMMONGROUP_GetGroupName(group).c_str())
                          : platform::Format(L"%s:(id)%d\r\n", GetLanguageStr(5).c_str(), groupId);
    }
    const std::wstring header = platform::Format(
        L"%s:%d\r\n%s:%d\r\n%s%s:%s\r\n", LangText(12945).c_str(), objectKind, LangText(12947).c_str(),
        int(hostrec::U32(r, hostrec::kId)), groupLine.c_str(), LangText(12946).c_str(),
        AnsiToWide(hostrec::Text(r, hostrec::kText).c_str()).c_str());
    // Two texts, one after the other: a NUL inside the first 256 bytes does not hide the second.
    std::string content = hostrec::Text(r, hostrec::kQuestionHead, 256) + hostrec::Text(r, hostrec::kQuestionTail);
    // The limit applies to the joined text: a head of 256 bytes and a tail of 200 make 456, of
    // which 411 are kept.
    if (content.size() > kQuestionBytes) content.resize(kQuestionBytes);
    return platform::Format(L"%s%s:%s", header.c_str(), LangText(13008).c_str(), AnsiToWide(content.c_str()).c_str());
}

void CDlgCheckPost::FormatQuestion() {
    if (!m_pHostData || m_nHostDataCount <= 0) return;
    m_strQuestion = QuestionText(hostrec::Record(m_pHostData, 0));
    manage::SetEditText(m_editQuestion, m_strQuestion);
}

bool CDlgCheckPost::CheckInput() {
    // The order matters: the conversion runs only when length and '|' tests pass, and m_answerGbk
    // may be used only when the whole check succeeds. The byte limit is separate from the
    // character limit, since a Chinese character takes two bytes in GBK: 237 of them fill the 474
    // exactly.
    bool ok = m_strAnswer.size() < size_t(manage::kTextChars) && m_strAnswer.find(L'|') == std::wstring::npos &&
              manage::ToGbk(m_strAnswer, &m_answerGbk) && manage::IsSendableText(m_answerGbk, kAnswerBytes);
    if (!ok) manage::ShowTip(LangText(12943));
    return ok;
}

void CDlgCheckPost::OnConfirm() {
    m_strAnswer = manage::EditText(m_editAnswer);
    // Comes before the record test, so an unusable text gets its own tip even when there are no
    // records.
    if (!CheckInput()) return;
    if (!m_pHostData || m_nHostDataCount <= 0) {
        manage::ShowTip(L"ERR");
        return;
    }
    SendAck(BuildCheckPostAck(hostrec::Record(m_pHostData, 0), m_answerGbk));
}

void CDlgCheckPost::OnAckResult(int code) {
    if (code == 0) {
        if (QWidget* parent = parentWidget()) {
            const std::string text = WideToAnsiStr(m_strAnswer.c_str());
            // Sent and not posted, because the pointer refers to a local string that is gone after
            // this block. The parent has to copy the text if it needs it beyond the call.
            platform::ui::SendWindowMessage(parent, WM_CHECKPOST_ANSWERED, reinterpret_cast<uintptr_t>(text.c_str()), 0);
        }
    }
    // Runs for success and failure alike, after the parent has been given the answer.
    FinishAck(code);
}
