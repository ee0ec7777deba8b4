/*
 * Sends a picked date and time, and serves as the base for a page that also reads one. The
 * constructor arguments choose the words and texts; a read word of 0 means that there is no Get.
 * OnSet takes the pickers into m_timeSend for SetParam and DescribeParam, and a derived ReadAnswer
 * fills m_timeAnswer.
 */
#include "termdesk/dialogs/recorder/DlgSetupTime.h"

#include <QLabel>

#include "basekit/foundation/switches/ValueTexts.h"
#include "platform/core/Text.h"
#include "platform/ui/Message.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/recorder/RecorderPageParams.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

namespace {
constexpr int kPickerLabelId = 4233;
// Two labels that only carry the texts of a date and a time: hidden, outside
// the page.
constexpr struct {
    int id;
    int text;
    const wchar_t* caption;
} kHiddenLabels[] = {{4234, 13430, L"日期"}, {4235, 13431, L"时间"}};
}  // namespace

// The 0 is the missing read word. The label and the result line use different texts here, 13429
// and 13431.
CDlgSetupTime::CDlgSetupTime() : CDlgSetupTime(kTemplateId, 0, kRecorderSetClock, false, 20142, 13429, 13431) {}

CDlgSetupTime::CDlgSetupTime(int templateId, int readWord, int setWord, bool require2012, int titleText,
                             int labelText, int describeText)
    : CRecorderPage(templateId, 62, readWord, setWord, require2012),
      m_nTitleText(titleText),
      m_nLabelText(labelText),
      m_nDescribeText(describeText) {
    Label(this, kPickerLabelId, kLabelX, RowY(0), kFieldX - kLabelX);
    MakePickers(0);
    for (const auto& l : kHiddenLabels) Label(this, l.id, -400, -400, 80)->hide();
}

bool CDlgSetupTime::OnInitDialog() {
    CRecorderPage::OnInitDialog();
    SetDlgPickerFormats(this, kDateId, kTimeId);
    SetTitle(LangText(m_nTitleText));
    SetItemText(this, kPickerLabelId, LangText(m_nLabelText));
    for (const auto& l : kHiddenLabels) {
        const std::wstring text = LangText(l.text);
        // A language without this text gets the fixed caption, so the label is not left empty.
        SetItemText(this, l.id, text.empty() ? std::wstring(l.caption) : text);
    }
    // The button exists on every page of this kind, so it is taken away here when there is nothing
    // to read.
    if (ReadWord() == 0) {
        m_btnQuery->hide();
        m_btnQuery->setEnabled(false);
    }
    return true;
}

void CDlgSetupTime::OnSet() {
    GetDlgPickerDateTime(this, kDateId, kTimeId, &m_timeSend);
    SendSet();
}

void CDlgSetupTime::EnableControls(bool enable) {
    // The base call comes first, as it may enable the query button again when a command ends; the
    // line below then undoes that.
    CRecorderPage::EnableControls(enable);
    // Without a read word there is nothing to get.
    if (ReadWord() == 0) m_btnQuery->setEnabled(false);
}

// Passing the page's own set word lets a derived page use this method unchanged.
Json::Value CDlgSetupTime::SetParam() { return RecorderTimeSetParam(SetWord(), m_timeSend); }

void CDlgSetupTime::ClearAnswer() { m_timeAnswer = SYSTEMTIME{}; }

// Empty because the clock has no read word; a derived page with one has to override it, or its
// answered time stays zero.
void CDlgSetupTime::ReadAnswer(const Json::Value&) {}

std::wstring CDlgSetupTime::DescribeParam() {
    // A zero time is no date: the pickers keep what they show.
    if (IsAnswerMode()) SetDlgPickerDateTime(this, kDateId, kTimeId, m_timeAnswer);
    const SYSTEMTIME& time = IsAnswerMode() ? m_timeAnswer : m_timeSend;
    return platform::Format(L"%s:%s;\r\n", LangText(m_nDescribeText).c_str(), FormatSystemTime(time).c_str());
}
