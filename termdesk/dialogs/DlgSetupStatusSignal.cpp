/*
 * Edits the names of eight status signals and exchanges them with a recorder through the read and
 * set commands of CRecorderPage. OnSet gathers the edits into m_toSend, which is checked and built
 * into the set command. An answer goes into m_answered instead, and DescribeParam puts those names
 * into the edits.
 */
#include "termdesk/dialogs/DlgSetupStatusSignal.h"

#include <QLineEdit>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/TextHelpers.h"
#include "platform/core/Text.h"
#include "termdesk/controls/CxTextButton.h"
#include "termdesk/controls/XGroupBox.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

namespace {
constexpr int kLabelText = 20138;
constexpr int kHintText = 20139;
constexpr int kLabelWidth = 190;
constexpr int kEditX = 12 + kLabelWidth + 4;
constexpr int kEditWidth = 150;
// Eight rows of 30 below a top margin of 12 end at 252; with a gap of 4 the buttons stand at 256,
// and the constructor asks for a page height of 292.
constexpr int kButtonsY = 12 + 30 * 8 + 4;

// Falls back to a built-in format if the language text is empty; the signal index takes the place
// of %1.
std::wstring SignalLabel(int i) {
    std::wstring format = LangText(kLabelText);
    if (format.empty()) format = L"D%1 的状态信号名称";
    return FormatStringInt(format.c_str(), i);
}
}  // namespace

CDlgSetupStatusSignal::CDlgSetupStatusSignal()
    : CRecorderPage(kTemplateId, kButtonsY + 36, kStatusSignalReadWord, kStatusSignalSetWord, true) {
    // A window of its own: the command window's list gets this dialog's columns,
    // and the rows stand without a page title.
    m_bNoResultColumns = false;
    m_grpTitle->hide();
    for (int i = 0; i < 8; ++i) {
        const int y = 12 + 30 * i;
        // Ids advance by three per signal: signal 2 has label 4396, edit 4397 and hint 4398.
        Label(this, kFirstLabel + 3 * i, 12, y, kLabelWidth, 22);
        m_editName[i] = Edit(this, kFirstEdit + 3 * i, kEditX, y, kEditWidth);
        Label(this, kFirstHint + 3 * i, kEditX + kEditWidth + 8, y, 120, 22);
    }
    // Under the rows; the page keeps them at the right edge.
    const int buttons[] = {kSetId, kGetId};
    // The shift is measured from the set button's present position, so both buttons move by the
    // same distance and the set button ends at kButtonsY.
    MoveControls(this, buttons, 2, 0, kButtonsY - m_btnSet->y());
    setMinimumSize(size());
}

bool CDlgSetupStatusSignal::OnInitDialog() {
    CRecorderPage::OnInitDialog();
    std::wstring hint = LangText(kHintText);
    if (hint.empty()) hint = L"(小于10字节)";
    for (int i = 0; i < 8; ++i) {
        LimitEditText(m_editName[i], kStatusSignalNameBytes);
        SetItemText(this, kFirstLabel + 3 * i, SignalLabel(i));
        SetItemText(this, kFirstHint + 3 * i, hint);
    }
    return true;
}

void CDlgSetupStatusSignal::OnSet() {
    // Copied before SendSet, because CheckInput and SetParam read m_toSend and not the edits.
    for (int i = 0; i < 8; ++i) m_toSend[size_t(i)] = m_editName[i]->text().toStdWString();
    SendSet();
}

bool CDlgSetupStatusSignal::CheckInput() {
    // Names left in m_toSend from an earlier set must not refuse a command in answer mode.
    if (IsAnswerMode()) return true;
    const int overlong = FindOverlongStatusSignalName(m_toSend);
    // A negative result means that no name is too long; otherwise it is the index of the edit that
    // gets the focus.
    if (overlong < 0) return true;
    ShowMsgTipEx(kMessageTooLong, L"", 0);
    m_editName[overlong]->setFocus();
    return false;
}

Json::Value CDlgSetupStatusSignal::SetParam() { return BuildStatusSignalSetParam(m_toSend); }

void CDlgSetupStatusSignal::ClearAnswer() {
    // Empties all the names, so that none from an earlier answer remains beside the new ones.
    for (auto& name : m_answered) name.clear();
}

void CDlgSetupStatusSignal::ReadAnswer(const Json::Value& answer) { ReadStatusSignalNames(answer, &m_answered); }

std::vector<int> CDlgSetupStatusSignal::InputIds() const {
    std::vector<int> ids;
    // Yields 4391, 4394 and so on up to 4412.
    for (int i = 0; i < 8; ++i) ids.push_back(kFirstEdit + 3 * i);
    return ids;
}

std::wstring CDlgSetupStatusSignal::DescribeParam() {
    // Besides describing, this step replaces the edits' texts with the answered names; in the
    // other mode the edits are left alone.
    if (IsAnswerMode())
        for (int i = 0; i < 8; ++i) m_editName[i]->setText(QString::fromStdWString(m_answered[size_t(i)]));
    const StatusSignalNames& names = IsAnswerMode() ? m_answered : m_toSend;
    std::wstring text;
    for (int i = 0; i < 8; ++i)
        AddStringStatus(text, platform::Format(L"%s=%s", SignalLabel(i).c_str(), names[size_t(i)].c_str()), L";");
    return text;
}
