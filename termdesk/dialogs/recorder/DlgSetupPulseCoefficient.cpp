/*
 * Sends and shows the recorder clock and the pulse coefficient together. OnSet takes both from the
 * controls into m_timeSend and m_strSend, which CheckInput, SetParam and DescribeParam then use.
 * Answers are kept in a second pair of members and reach the controls through DescribeParam.
 */
#include "termdesk/dialogs/recorder/DlgSetupPulseCoefficient.h"

#include <QLabel>

#include "basekit/foundation/switches/ValueTexts.h"
#include "platform/core/Text.h"
#include "platform/ui/Message.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/recorder/RecorderPageParams.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

namespace {
constexpr int kClockLabel = 4233, kCoefficientLabel = 4234;
}  // namespace

CDlgSetupPulseCoefficient::CDlgSetupPulseCoefficient()
    : CRecorderPage(kTemplateId, 92, kReadWord, kRecorderSetCoefficient, true) {
    Label(this, kClockLabel, kLabelX, RowY(0), kFieldX - kLabelX);
    MakePickers(0);
    Label(this, kCoefficientLabel, kLabelX, RowY(1), kFieldX - kLabelX);
    Edit(this, kCoefficientId, kFieldX, RowY(1) - 1, kFieldWidth, true);
    Label(this, 0, kHintX, RowY(1), kButtonX - kHintX)->setText("(0~65535)");
}

bool CDlgSetupPulseCoefficient::OnInitDialog() {
    CRecorderPage::OnInitDialog();
    SetDlgPickerFormats(this, kDateId, kTimeId);
    // Five digits still allow values up to 99999, so CheckInput has to test the range.
    LimitItemText(this, kCoefficientId, 5);
    SetTitle(LangText(20136));
    SetItemText(this, kClockLabel, LangText(13429));
    SetItemText(this, kCoefficientLabel, LangText(20108));
    return true;
}

void CDlgSetupPulseCoefficient::OnSet() {
    // The moment is taken once, so the request and its description carry the same time however
    // long the command runs.
    GetDlgPickerDateTime(this, kDateId, kTimeId, &m_timeSend);
    m_strSend = GetItemText(this, kCoefficientId);
    SendSet();
}

bool CDlgSetupPulseCoefficient::CheckInput() {
    // Only the upper bound is tested: 65535 passes, while 65536 brings the tip and puts the focus
    // in the edit. The value is refused rather than clamped, so the typed text stays for
    // correction. Answer mode passes without a test.
    if (IsAnswerMode() || TextToInt(m_strSend) <= kMaxCoefficient) return true;
    ShowFieldTip(LangText(20108));
    if (QWidget* edit = platform::ui::GetDlgItem(this, kCoefficientId)) edit->setFocus();
    return false;
}

Json::Value CDlgSetupPulseCoefficient::SetParam() {
    return RecorderPulseCoefficientSetParam(m_timeSend, TextToInt(m_strSend));
}

void CDlgSetupPulseCoefficient::ClearAnswer() {
    // The zero time marks that no time has been answered yet.
    m_timeAnswer = SYSTEMTIME{};
    m_strAnswer.clear();
}

void CDlgSetupPulseCoefficient::ReadAnswer(const Json::Value& answer) {
    m_timeAnswer = ReadAnswerTime(answer, "DTM");
    m_strAnswer = ReadAnswerNumber(answer, "FEA");
}

std::wstring CDlgSetupPulseCoefficient::DescribeParam() {
    if (IsAnswerMode()) {
        // A zero time leaves the pickers as they are, while the coefficient edit takes its answer
        // text in any case.
        SetDlgPickerDateTime(this, kDateId, kTimeId, m_timeAnswer);
        SetItemText(this, kCoefficientId, m_strAnswer);
    }
    const bool answered = IsAnswerMode();
    return platform::Format(L"%s:%s;\r\n%s:%s;\r\n", LangText(13429).c_str(),
                            FormatSystemTime(answered ? m_timeAnswer : m_timeSend).c_str(), LangText(20108).c_str(),
                            (answered ? m_strAnswer : m_strSend).c_str());
}
