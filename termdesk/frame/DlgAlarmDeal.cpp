/*
 * Sends one alarm-handling command per host record as a chain rather than a loop. OnConfirm checks
 * and converts the text, resets the run's state and sends the first record; each posted answer
 * then comes back through OnWindowMessage to OnHandleAlarmResult, which sends the next record or
 * ends the run. m_bHandling marks a run in progress, and m_nAlarmIndex is the next record to send.
 * The converted text and the handling kind are fixed at confirm time, so later edits do not reach
 * a run. ShowHandleResult is the single end of a run, whether the last answer came or a send was
 * refused.
 */
#include "termdesk/frame/DlgAlarmDeal.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/switches/VersionsMgr.h"
#include "basekit/foundation/text/ErrorString.h"
#include "basekit/foundation/text/TextConvert.h"
#include "platform/core/Tick.h"
#include "platform/ui/Message.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/frame/WindowMessages.h"
#include "termdesk/frame/manage/ManageCommon.h"
#include "termdesk/frame/manage/MngRecords.h"

using manage::LangText;
using manage::ShowTip;

namespace {
// Lives at namespace scope because the constructor stores its address in m_pCtrlIds, so it must
// outlast the dialogs. m_nCtrlIdCount has to match its length.
const int kRemembered[] = {CDlgAlarmDeal::kHandleTextId};
}

CDlgAlarmDeal::CDlgAlarmDeal(QWidget* parent)
    : CBaseDlg(kTemplateId, parent), m_hCommand(this, WM_HANDLE_ALARM_RESULT) {
    m_pCtrlIds = kRemembered;
    m_nCtrlIdCount = 1;
    m_bNoResultList = true;
    setFixedSize(440, 360);

    m_lblContent = manage::MakeLabel(this, 4160, QRect{12, 14, 96, 40}, true);
    m_edit = manage::MakeTextEdit(this, kHandleTextId, QRect{112, 12, 316, 230}, false, manage::kTextChars);
    m_lblHint = manage::MakeLabel(this, 4163, QRect{112, 248, 316, 40}, true);
    // The kind row is created in every variant but stays hidden and without a size until
    // OnInitDialog places it. InitTexts fills the combo even when hidden, so OnConfirm then reads
    // kind 1 from its first item.
    m_lblKind = manage::MakeLabel(this, 4351, QRect{});
    m_lblKind->hide();
    m_cmbHandleKind = manage::MakeCombo(this, kHandleKindId, QRect{});
    m_cmbHandleKind->hide();

    m_btnOk = new CCxTextButton(this);
    platform::ui::SetControlId(m_btnOk, kConfirmId);
    m_btnCancel = new CCxTextButton(this);
    platform::ui::SetControlId(m_btnCancel, kCancelId);
    connect(m_btnOk, &QAbstractButton::clicked, this, [this] { OnConfirm(); });
    connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
}

CDlgAlarmDeal::~CDlgAlarmDeal() = default;

bool CDlgAlarmDeal::OnInitDialog() {
    CBaseDlg::OnInitDialog();  // skins, texts, the remembered handling text
    m_btnOk->move(220, 318);
    m_btnCancel->move(330, 318);
    InitTexts();
    if (CVersionsMgr::GetInstance()->IsVersions(12)) {
        // The kind row takes the place of the content label; label and edit move down.
        const QRect label = m_lblContent->geometry();
        const QRect edit = m_edit->geometry();
        m_lblKind->setGeometry(label.x(), label.y(), label.width(), 28);
        m_cmbHandleKind->setGeometry(edit.x(), edit.y(), edit.width(), 25);
        const int content = 4160;
        MoveControls(this, &content, 1, 0, 30);
        // The height shrinks by the same 30 the edit moves down, so its bottom edge stays put: y
        // 12 with height 230 becomes y 42 with height 200, both ending at 242, above the hint at
        // 248.
        m_edit->setGeometry(edit.x(), edit.y() + 30, edit.width(), edit.height() - 30);
        m_lblKind->show();
        m_cmbHandleKind->show();
    }
    return true;
}

void CDlgAlarmDeal::InitTexts() {
    m_lblContent->setText(QString::fromStdWString(LangText(12941)));
    m_lblHint->setText(QString::fromStdWString(LangText(12943)));
    m_lblKind->setText(QString::fromStdWString(LangText(12948)));
    // Cleared first so that a repeated call does not double the entries. The numbers 1 and 3 are
    // item data, which is what the command carries, not positions in the list.
    m_cmbHandleKind->clear();
    ComboInsertItem(m_cmbHandleKind, LangText(12949), 1);
    ComboInsertItem(m_cmbHandleKind, LangText(12962), 3);
    m_cmbHandleKind->setCurrentIndex(0);
}

void CDlgAlarmDeal::EnableControls(bool enable) {
    m_edit->setEnabled(enable);
    m_btnOk->setEnabled(enable);
    m_btnCancel->setEnabled(enable);
}

// Also fills m_textGbk, which SendHandleAlarm sends, so a run may start only after this has
// passed. The limit counts bytes: 128 Chinese characters take 256 bytes in GBK and are refused,
// while 127 take 254 and fit. The second search for '|' matters because that byte can be the
// trailing half of a GBK character.
bool CDlgAlarmDeal::CheckInput() {
    if (m_strHandleText.find(L'|') != std::wstring::npos) return false;
    // What goes out is GBK: it must fit the 255 bytes of the field and hold no '|' byte.
    return manage::ToGbk(m_strHandleText, &m_textGbk) && manage::IsSendableText(m_textGbk, 255);
}

void CDlgAlarmDeal::SetHandleText(const std::wstring& text) {
    m_strHandleText = text;
    manage::SetEditText(m_edit, text);
}

void CDlgAlarmDeal::OnPresetText(int commandId) {
    std::wstring text = CConfigLumaraINI::GetInstance()->ReadIniStrEx(413, commandId - kFirstPresetCommand);
    // The pattern is four literal characters, replaced by two. Advancing by 2 continues the search
    // just after the inserted break.
    for (size_t at = 0; (at = text.find(L"\\r\\n", at)) != std::wstring::npos; at += 2) text.replace(at, 4, L"\r\n");
    SetHandleText(text);
}

void CDlgAlarmDeal::PostToParent(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    if (QWidget* parent = parentWidget()) platform::ui::PostWindowMessage(parent, msg, wParam, lParam);
}

void CDlgAlarmDeal::OnConfirm() {
    // A posted click while a run goes on would send the records twice.
    if (m_bHandling) return;
    ++m_nConfirms;
    m_strHandleText = manage::EditText(m_edit);
    // Runs before the checks, so a text that is then refused is remembered too.
    SaveCtrlValues();
    if (!CheckInput()) {
        ShowTip(LangText(12943));
        PostToParent(WM_ALARM_HANDLED, 0, 0);
        return;
    }
    if (m_strHandleText.empty()) {
        ShowTip(LangText(12944));
        return;
    }
    if (!m_pHostData || m_nHostDataCount <= 0) {
        ShowTip(L"ERR");
        return;
    }
    // All run state is set before the first send, because a refused command ends the run inside
    // SendHandleAlarm. Setting it afterwards would undo that end and leave the dialog disabled and
    // marked as handling.
    EnableControls(false);
    m_nHandleKind = manage::SelectedData(m_cmbHandleKind, 1);
    m_nAlarmIndex = 0;
    m_nRunResult = 0;
    m_bHandling = true;
    SendHandleAlarm();
}

void CDlgAlarmDeal::SendHandleAlarm() {
    const uint8_t* record = hostrec::Record(m_pHostData, m_nAlarmIndex);
    const std::string user = WideToAnsiStr(CMgrAppInfo::GetInstance()->GetLoginUsr().c_str());
    _tagDevHandleAlarm payload = BuildDevHandleAlarm(record, user, m_textGbk, m_nHandleKind);
    // Advanced before the answer comes, so OnHandleAlarmResult can compare it with the count
    // directly. With two records it is 1 at the first answer (1 < 2, send again) and 2 at the
    // second, which ends the run.
    ++m_nAlarmIndex;
    int r = m_hCommand.Start(&HUBWIRE_MCSetDevHandleAlarm, &payload);
    if (r != 0) {
        // Refused (not logged in): no answer comes, so the run ends here.
        if (m_nRunResult == 0) m_nRunResult = r;
        ShowHandleResult(m_nRunResult);
    }
}

// Answers outside a run, or not belonging to the current command, are dropped. A failed answer
// does not stop the run: the remaining records are still sent and only the first failure code is
// kept.
void CDlgAlarmDeal::OnHandleAlarmResult(_tagMngCmdMsg* message) {
    if (!m_bHandling || !m_hCommand.IsCurrent(message)) return;
    if (message->nMsgCode != 0 && m_nRunResult == 0) m_nRunResult = int(message->nMsgCode);
    if (m_nAlarmIndex < m_nHostDataCount) {
        platform::SleepMs(10);
        SendHandleAlarm();
        return;
    }
    ShowHandleResult(m_nRunResult);
}

void CDlgAlarmDeal::ShowHandleResult(int code) {
    // Cleared before the reports go out, so a confirm that follows them is accepted as a new run.
    m_bHandling = false;
    m_hCommand.Release();
    if (m_bKeepOpen) {
        PostToParent(WM_ALARM_HANDLED, 0, code == 0 ? 2 : 0);
    } else if (code == 0) {
        ShowTip(LangText(11008));
        // Posted ahead of the close request so that the result is queued first.
        PostToParent(WM_ALARM_HANDLED, 0, m_nHandleKind == 3 ? 4 : 2);
        PostToParent(WM_CLOSE_COMMAND_WINDOW, 0, 0);
    } else {
        ShowTip(IDIRErrorString(code));
    }
    EnableControls(true);
}

intptr_t CDlgAlarmDeal::OnWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool* handled) {
    if (msg == WM_HANDLE_ALARM_RESULT) {
        *handled = true;
        // The message is released by the window layer after this returns.
        OnHandleAlarmResult(reinterpret_cast<_tagMngCmdMsg*>(wParam));
        return 0;
    }
    if (msg == WM_COMMAND_MSG) {
        // Only the low word is compared, so whatever the high word carries does not matter. Both
        // ends of the preset range count: 40000 reads entry 0 and 41000 entry 1000.
        const int id = LowWord(wParam);
        if (id == kConfirmId) {
            *handled = true;
            OnConfirm();
            return 0;
        }
        if (id >= kFirstPresetCommand && id <= kLastPresetCommand) {
            *handled = true;
            OnPresetText(id);
            return 0;
        }
    }
    return CBaseDlg::OnWindowMessage(msg, wParam, lParam, handled);
}
