/*
 * Sends a question with up to four candidate answers and turns the answer number in a terminal's
 * reply back into text. The set button copies flags and texts into members, which the check, the
 * parameters and the description read. Building the parameters also numbers the filled answers and
 * stores that numbering per target terminal. A reply is looked up in its terminal's table, so the
 * numbering must be stored before replies can be resolved.
 */
#include "termdesk/frame/DlgSendQuition.h"

#include <QLineEdit>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/text/TextHelpers.h"
#include "platform/core/Text.h"
#include "termdesk/controls/GuiCheckBox.h"
#include "termdesk/controls/XGroupBox.h"
#include "termdesk/frame/CommandForm.h"
#include "termdesk/frame/CommandHelpers.h"
#include "termdesk/frame/JsonText.h"

using namespace cmdform;

namespace {
constexpr int kAnswerItem = 148;  // configuration item: answer id -> text
// The base class gets a pointer to this array, so it must outlive the dialog, and its length must
// match the count set in the constructor.
const int kRemembered[] = {4171, 4172, 4173, 4174, 4175};
// The edits, labels and notes are parallel arrays: index i is the same answer slot in all three.
const int kAnswerEdits[] = {4172, 4173, 4174, 4175};
const int kAnswerLabels[] = {4179, 4180, 4181, 4182};
const int kAnswerNotes[] = {4184, 4185, 4186, 4187};
// Flag bits with their boxes and names, in the order the description lists them.
const struct {
    uint8_t bit;
    int box;
    int text;
} kFlags[] = {{0x01, 4191, 12950}, {0x08, 4189, 12952}, {0x10, 4190, 12953}};
}  // namespace

CDlgSendQuition::CDlgSendQuition() : CBaseDlg(kTemplateId) {
    m_grpFlag = Group(this, 4164, 8, 4, 580, 52);
    m_chkUrgent = Check(this, 4191, 24, 26, 160);
    m_chkTts = Check(this, 4189, 204, 26, 160);
    m_chkAdScreen = Check(this, 4190, 384, 26, 180);
    m_grpQuestion = Group(this, 4177, 8, 62, 580, 176);
    Label(this, 4178, 24, 86, 94);
    Edit(this, 4171, 120, 84, 300);
    Label(this, 4183, 430, 86, 150);
    for (int i = 0; i < 4; ++i) {
        // The four rows start at y 116, 144, 172 and 200, and the labels sit 2 px lower than their
        // edits.
        const int y = 116 + 28 * i;
        Label(this, kAnswerLabels[i], 24, y + 2, 94);
        Edit(this, kAnswerEdits[i], 120, y, 300);
        Label(this, kAnswerNotes[i], 430, y + 2, 150);
    }
    m_grpReply = Group(this, 4305, 8, 244, 580, 52);
    Label(this, 4188, 24, 268, 94);
    auto* reply = Edit(this, 4176, 120, 266, 300);
    reply->setReadOnly(true);
    m_btnSet = Button(this, 3031, 400, 304);
    m_btnCancel = Button(this, 3032, 492, 304);
    QObject::connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnBtnSet(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
    m_pCtrlIds = kRemembered;
    m_nCtrlIdCount = 5;
}

CDlgSendQuition::~CDlgSendQuition() = default;

bool CDlgSendQuition::OnInitDialog() {
    // The limits stand before the remembered texts come back.
    for (int id : kRemembered) LimitItemText(this, id, kTextChars);
    CBaseDlg::OnInitDialog();
    InitLangTexts();
    return true;
}

void CDlgSendQuition::InitLangTexts() {
    SetItemText(this, 4164, LangText(12954));
    for (const auto& f : kFlags) SetItemText(this, f.box, LangText(f.text));
    SetItemText(this, 4177, LangText(13020));
    SetItemText(this, 4178, LangText(13020));
    SetItemText(this, 4183, LangText(13009));
    for (int i = 0; i < 4; ++i) {
        // Labels count the slots from 1, whereas the answer ids that are sent count from 0.
        SetItemText(this, kAnswerLabels[i], LangText(13021) + std::to_wstring(i + 1));
        SetItemText(this, kAnswerNotes[i], LangText(13009));
    }
    SetItemText(this, 4305, LangText(13010));
    SetItemText(this, 4188, LangText(13027));
}

void CDlgSendQuition::OnBtnSet() {
    // Cutting here holds the 127 character limit for the copies whatever the edits contain.
    m_strQuestion = GetItemText(this, 4171).substr(0, kTextChars);
    for (int i = 0; i < 4; ++i) m_strAnswer[i] = GetItemText(this, kAnswerEdits[i]).substr(0, kTextChars);
    // Starting from 0 drops the bits of the previous send. Boxes 4191 and 4190 checked together
    // give 0x01 | 0x10 = 0x11.
    m_byFlag = 0;
    for (const auto& f : kFlags)
        if (IsItemChecked(this, f.box)) m_byFlag |= f.bit;
    SendCommand(kMsgId);
}

bool CDlgSendQuition::CheckInput() {
    // Empty texts pass; a character the terminal's code page cannot hold would
    // arrive as '?' and is refused with the field's tip.
    if (!FitsGbk(m_strQuestion)) {
        ShowFieldTip(LangText(13020));
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (FitsGbk(m_strAnswer[i])) continue;
        ShowFieldTip(LangText(13021) + std::to_wstring(i + 1));
        return false;
    }
    return true;
}

Json::Value CDlgSendQuition::BuildParam() {
    Json::Value param;
    JsonSetInt(param, "Flag", m_byFlag);
    JsonSetString(param, "QS", UrlEncodeIfNeeded(m_strQuestion.c_str()).c_str());
    // Holds the answers of this send alone, while m_mapAnswer also keeps ids from earlier sends
    // that had more answers.
    std::map<int, std::wstring> sent;
    int counter = 0;
    for (const std::wstring& answer : m_strAnswer) {
        // Blank slots use up no id. With "Yes" in slot 1 and "No" in slot 3, the ids are 0 for
        // "Yes" and 1 for "No".
        if (answer.empty()) continue;
        m_mapAnswer[counter] = answer;
        sent[counter] = answer;
        Json::Value item;
        JsonSetInt(item, "ASR", counter);
        JsonSetString(item, "TEXT", UrlEncodeIfNeeded(answer.c_str()).c_str());
        JsonSetValue(param, "ANSL", item);
        ++counter;
    }
    // All four ids are written, the unused ones as empty text. Otherwise a question with two
    // answers would leave the texts of an earlier one at ids 2 and 3.
    for (int k = 0; k < 4; ++k) {
        auto it = sent.find(k);
        CConfigLumaraINI::GetInstance()->WriteIniStrEx(kAnswerItem, k, it == sent.end() ? L"" : it->second);
    }
    // BuildParam runs once per send with its targets in place (UI thread).
    for (const std::string& dev : m_vecTargets) m_mapDevAnswers[dev] = sent;
    return param;
}

void CDlgSendQuition::OnReplyPacket(const CommandContext* context) {
    // Cleared before any early return, so a reply that cannot be resolved does not put the
    // previous reply's answer into the description.
    m_strReplyAnswer.clear();
    if (!context) return;
    Json::Value reply;
    int id = 0;
    if (!JsonParse(ReplyText().c_str(), &reply) || !JsonGetInt(reply, "ASR", &id)) return;
    // The length is bounded by the array, because a device number that fills it completely has no
    // terminating zero.
    const std::string dev(context->devIdno, strnlen(context->devIdno, sizeof(context->devIdno)));
    auto table = m_mapDevAnswers.find(dev);
    // A terminal without a table of its own falls back to the latest text known for the id from
    // any send.
    const std::map<int, std::wstring>& answers = table != m_mapDevAnswers.end() ? table->second : m_mapAnswer;
    auto it = answers.find(id);
    if (it == answers.end()) return;
    m_strReplyAnswer = it->second;
    SetItemText(this, 4176, m_strReplyAnswer);
}

std::wstring CDlgSendQuition::DescribeParam() {
    std::wstring flags;
    for (const auto& f : kFlags)
        if (m_byFlag & f.bit) AddStringStatus(flags, LangText(f.text), L",");
    std::wstring answers;
    for (int i = 0; i < 4; ++i) {
        if (m_strAnswer[i].empty()) continue;
        // Numbered by slot to match the labels on screen, not by the id sent: "Yes" in slot 1 and
        // "No" in slot 3 are listed as 1 and 3, although their ids are 0 and 1.
        AddStringStatus(answers, platform::Format(L"%s%d=%s", LangText(13021).c_str(), i + 1, m_strAnswer[i].c_str()),
                        L";");
    }
    return platform::Format(L"%s:%s;\r\n%s:%s;\r\n%s:%s;\r\n%s:%s;\r\n", LangText(12954).c_str(), flags.c_str(),
                            LangText(13020).c_str(), m_strQuestion.c_str(), LangText(13021).c_str(),
                            answers.c_str(), LangText(13027).c_str(), m_strReplyAnswer.c_str());
}

void CDlgSendQuition::EnableControls(bool enable) {
    for (int id : {4191, 4189, 4190, 4171, 4172, 4173, 4174, 4175, 4176, 3032, 3031}) EnableItem(this, id, enable);
}
