/*
 * Runs the shared form of the two driving rules, with the differences between them held in m_twin.
 * OnSet and OnQuery first set m_nAnswerFlag, which decides what BuildParam and DescribeParam do,
 * and then call SendCommand. CheckInput turns the controls into m_send, from which a set command
 * is built and described. For a query, OnDeviceAnswer parses the reply into m_answered, and
 * DescribeParam copies it into the controls as well as describing it.
 */
#include "termdesk/dialogs/DrivingRuleDlg.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>

#include "platform/core/Time.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/CxTextButton.h"
#include "termdesk/controls/GuiCheckBox.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/RefusalTip.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

namespace {
// Row 0 of the numbers lies at y 188 and row 1 at 218, between the time group, which ends at 178,
// and the buttons at 252.
constexpr int kNumbersTop = 188;

// Makes a date or time picker and gives it its control id, by which the rest of the dialog finds
// it.
template <class Picker>
Picker* MakePicker(QWidget* dlg, int id, int x, int y) {
    auto* picker = new Picker(dlg);
    platform::ui::SetControlId(picker, id);
    picker->setGeometry(x, y, 120, 22);
    return picker;
}
}  // namespace

CDrivingRuleDlg::CDrivingRuleDlg(int templateId, const Twin& twin) : CBaseDlg(templateId), m_twin(twin) {
    Group(this, 4234, 8, 4, 470, 84);
    CGuiCheckBox* dates = Check(this, 4349, 20, 22, 300);
    dates->setText(QString::fromStdWString(twin.cancelDates));
    Label(this, 4339, 20, 55, 80)->setText(QString::fromStdWString(L"开始日期"));
    m_dateFirst = MakePicker<QDateEdit>(this, 4341, 104, 54);
    Label(this, 4340, 246, 55, 80)->setText(QString::fromStdWString(L"结束日期"));
    m_dateLast = MakePicker<QDateEdit>(this, 4342, 330, 54);

    Group(this, twin.timeGroupId, 8, 94, 470, 84);
    CGuiCheckBox* times = Check(this, 4350, 20, 112, 300);
    times->setText(QString::fromStdWString(twin.cancelTimes));
    Label(this, 4280, 20, 145, 110)->setText(QString::fromStdWString(twin.startTime));
    m_timeStart = MakePicker<QTimeEdit>(this, 4337, 134, 144);
    // Time pickers are narrower than the 120 of MakePicker. The end picker starts at x 360, so 120
    // would take it to 480, past the group's right edge at 478.
    m_timeStart->setFixedWidth(100);
    Label(this, 4029, 246, 145, 110)->setText(QString::fromStdWString(twin.endTime));
    m_timeEnd = MakePicker<QTimeEdit>(this, 4338, 360, 144);
    m_timeEnd->setFixedWidth(100);

    m_btnSet = Button(this, 4000, 214, 252);
    m_btnQuery = Button(this, 4001, 306, 252);
    m_btnCancel = Button(this, 3032, 398, 252);
    connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnSet(); });
    connect(m_btnQuery, &QAbstractButton::clicked, this, [this] { OnQuery(); });
    connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
    connect(dates, &QAbstractButton::clicked, this, [this] { OnCancelDateClicked(); });
    connect(times, &QAbstractButton::clicked, this, [this] { OnCancelTimeClicked(); });
}

void CDrivingRuleDlg::AddNumber(int row, int labelId, const wchar_t* label, int editId, int limit, int unitId,
                                const wchar_t* unit) {
    const int y = kNumbersTop + row * 30;
    Label(this, labelId, 20, y + 1, 170)->setText(QString::fromStdWString(label));
    Edit(this, editId, 194, y, 90, true)->setMaxLength(limit);
    if (unit) Label(this, unitId, 300, y + 1, 80)->setText(QString::fromStdWString(unit));
}

bool CDrivingRuleDlg::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    // Each date picker is paired with a time picker, first with start and last with end. Together
    // a pair reads and writes one SYSTEMTIME; CheckInput uses the same pairing.
    SetPickerDefaultFormats(m_dateFirst, m_timeStart);
    SetPickerDefaultFormats(m_dateLast, m_timeEnd);
    // The pickers start at today and now.
    const SYSTEMTIME now = platform::GetLocalTime();
    SetDlgPickerDateTime(this, 4341, 4337, now);
    SetDlgPickerDateTime(this, 4342, 4338, now);
    // Brings m_bDatesOn, m_bTimesOn and the pickers in line with the boxes as they stand now.
    OnCancelDateClicked();
    OnCancelTimeClicked();
    return true;
}

void CDrivingRuleDlg::OnSet() {
    m_nAnswerFlag = 0;
    m_bExpectAnswer = false;
    SendCommand(m_twin.setMsgId);
}

void CDrivingRuleDlg::OnQuery() {
    // With the flag at 1, BuildParam gives an empty value and the description comes from the
    // terminal's answer.
    m_nAnswerFlag = 1;
    m_bExpectAnswer = true;
    SendCommand(m_twin.queryMsgId);
}

void CDrivingRuleDlg::OnCancelDateClicked() {
    // Besides clicks, this handler serves code that ticks the box or enables the pickers itself.
    // The flag and the pickers change together here, so such code must call it afterwards.
    m_bDatesOn = !IsDlgButtonChecked(this, 4349);
    EnableItem(this, 4341, m_bDatesOn);
    EnableItem(this, 4342, m_bDatesOn);
}

void CDrivingRuleDlg::OnCancelTimeClicked() {
    m_bTimesOn = !IsDlgButtonChecked(this, 4350);
    EnableItem(this, 4337, m_bTimesOn);
    EnableItem(this, 4338, m_bTimesOn);
}

void CDrivingRuleDlg::EnableControls(bool enable) {
    for (int id : {m_twin.firstEditId, m_twin.secondEditId, 4349, 4350, 4000, 4001, 3032}) EnableItem(this, id, enable);
    // Without pickersFollowRun the pickers keep the state their boxes gave them, also during a
    // run.
    if (!m_twin.pickersFollowRun) return;
    for (int id : {4341, 4342, 4337, 4338}) EnableItem(this, id, enable);
    // The loop above has just enabled all four pickers, even those whose box is ticked. The two
    // handlers disable those again.
    if (enable) {
        OnCancelDateClicked();
        OnCancelTimeClicked();
    }
}

bool CDrivingRuleDlg::CheckInput() {
    DrivingRuleInput in;
    in.datesOn = m_bDatesOn;
    in.timesOn = m_bTimesOn;
    GetPickerDateTime(m_dateFirst, m_timeStart, &in.firstDate);
    GetPickerDateTime(m_dateLast, m_timeEnd, &in.lastDate);
    // firstDate and lastDate already hold date and time of their pair, so the same readings serve
    // as the start and end of the daily period.
    in.startTime = in.firstDate;
    in.endTime = in.lastDate;
    in.first = GetDlgItemText(this, m_twin.firstEditId);
    in.second = GetDlgItemText(this, m_twin.secondEditId);
    // The check also fills m_send, which BuildParam and DescribeParam use, so it has to run before
    // them. It reads the whole form for a query too, although a query sends none of it.
    return PassOrShowRefusal(this, CheckDrivingRule(m_twin.kind, in, &m_send));
}

Json::Value CDrivingRuleDlg::BuildParam() {
    if (m_nAnswerFlag == 1) return Json::Value();
    return BuildDrivingRuleParam(m_twin.kind, m_send);
}

void CDrivingRuleDlg::OnDeviceAnswer(const CommandContext*) {
    ParseDrivingRuleAnswer(m_twin.kind, ReplyText().c_str(), &m_answered);
}

// Shows m_answered in the controls. For a part the answer cancels, the box is ticked and its
// handler called, which updates the flag and disables the pickers.
void CDrivingRuleDlg::ApplyAnswer() {
    const DrivingRuleRecord& r = m_answered;
    auto setDate = [this](int id, const SYSTEMTIME& t) {
        const QDate d(t.wYear, t.wMonth, t.wDay);
        // A year of 0 or an impossible day, such as month 2 with day 30, leaves the picker's date
        // as it was.
        if (auto* picker = qobject_cast<QDateEdit*>(DlgItem(this, id)); picker && t.wYear != 0 && d.isValid())
            picker->setDate(d);
    };
    auto setTime = [this](int id, const SYSTEMTIME& t) {
        const QTime time(t.wHour, t.wMinute, t.wSecond);
        if (auto* picker = qobject_cast<QTimeEdit*>(DlgItem(this, id)); picker && time.isValid()) picker->setTime(time);
    };
    if (AnswerCancelsDates(r)) {
        CheckDlgButton(this, 4349, true);
        OnCancelDateClicked();
    } else {
        setDate(4341, r.begin);
        setDate(4342, r.end);
    }
    if (AnswerCancelsTimes(r)) {
        CheckDlgButton(this, 4350, true);
        OnCancelTimeClicked();
    }
    // Runs for cancelled times too. QTime accepts 0:00:00, so zero fields show as midnight.
    setTime(4337, r.begin);
    setTime(4338, r.end);
    SetDlgItemText(this, m_twin.firstEditId, std::to_wstring(r.first));
    SetDlgItemText(this, m_twin.secondEditId, std::to_wstring(r.second));
}

std::wstring CDrivingRuleDlg::DescribeParam() {
    // For a query this call has a side effect: it overwrites the controls with the answer parsed
    // last. It therefore has to follow OnDeviceAnswer.
    if (m_nAnswerFlag == 1) {
        ApplyAnswer();
        return DescribeDrivingRule(m_twin.kind, m_answered);
    }
    return DescribeDrivingRule(m_twin.kind, m_send);
}
