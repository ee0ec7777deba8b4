/*
 * Collects data from vehicle recorders: the operator picks a standard, a command word and, for
 * some words, a time range, and the answers gather newest first in a read-only box. The dialog
 * looks after the controls while m_collection runs the collection: StartCollection hands it the
 * request, then CheckInput, BuildParam and OnDeviceAnswer draw on it. The chosen standard is held
 * by CRecorderCollection's static functions, not by the dialog, so it has to be set before the
 * word list is filled.
 */
#include "termdesk/dialogs/DlgGatherRecord.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimeEdit>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/Language.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/SpinButtonCtrl.h"
#include "termdesk/controls/XGroupBox.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/recorder/RecorderFormat.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

namespace {
constexpr int kGroupDisplay = 4209;
constexpr int kDisplay = 4210;
constexpr int kWordBox = 4211;
constexpr int kGetButton = 4212;
constexpr int kStandardBox = 4213;
constexpr int kStartDate = 4293, kStartTime = 4294, kEndDate = 3020, kEndTime = 4013;
constexpr int kBlockEdit = 4396;
constexpr int kBlockSpin = 4397;
// Shown only while the chosen word asks for a time range.
constexpr int kRangeControls[] = {4393, kStartDate, kStartTime, 4394, kEndDate, kEndTime, 4382, kBlockEdit, kBlockSpin, 4383};

QLabel* Caption(QWidget* dlg, int id, int x, int y, int w, const wchar_t* text) {
    QLabel* label = Label(dlg, id, x, y, w, 22);
    label->setText(QString::fromWCharArray(text));
    return label;
}

template <class Picker>
Picker* MakePicker(QWidget* dlg, int id, int x, int y, int w) {
    auto* picker = new Picker(dlg);
    platform::ui::SetControlId(picker, id);
    picker->setGeometry(x, y, w, 22);
    return picker;
}
}  // namespace

CDlgGatherRecord::CDlgGatherRecord() : CBaseDlg(kTemplateId) {
    Caption(this, 4193, 12, 10, 66, L"标准版本");
    m_comboStandard = DropList(this, kStandardBox, 80, 10, 150);
    Caption(this, 4192, 246, 10, 110, L"类型");
    m_comboWord = DropList(this, kWordBox, 358, 10, 222);

    Caption(this, 4393, 12, 40, 66, L"时间范围");
    m_dateStart = MakePicker<QDateEdit>(this, kStartDate, 80, 40, 104);
    m_timeStart = MakePicker<QTimeEdit>(this, kStartTime, 186, 40, 84);
    Caption(this, 4394, 276, 40, 18, L"--");
    m_dateEnd = MakePicker<QDateEdit>(this, kEndDate, 300, 40, 104);
    m_timeEnd = MakePicker<QTimeEdit>(this, kEndTime, 406, 40, 84);
    for (QDateEdit* d : {m_dateStart, m_dateEnd}) d->setDate(QDate::currentDate());

    Caption(this, 4382, 12, 70, 110, L"最大单位数据块");
    m_editBlocks = Edit(this, kBlockEdit, 124, 70, 40, true);
    m_spinBlocks = new CSpinButtonCtrl(this);
    platform::ui::SetControlId(m_spinBlocks, kBlockSpin);
    m_spinBlocks->setGeometry(164, 70, 16, 22);
    Caption(this, 4383, 186, 70, 60, L"(1-99)");

    m_btnGet = Button(this, kGetButton, 412, 68);
    m_btnGet->SetText(L"获取");
    m_btnCancel = Button(this, 3032, 500, 68);

    m_grpDisplay = Group(this, kGroupDisplay, 8, 100, 580, 300);
    m_grpDisplay->SetText(QString::fromWCharArray(L"显示信息"));
    m_editDisplay = new QPlainTextEdit(this);
    platform::ui::SetControlId(m_editDisplay, kDisplay);
    m_editDisplay->setReadOnly(true);
    m_editDisplay->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_editDisplay->setGeometry(18, 124, 560, 266);

    QObject::connect(m_btnGet, &QAbstractButton::clicked, this, [this] { OnGet(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
    // Qt emits activated only for a choice made by the user, so filling the lists from code does
    // not reach these handlers; FillCommandWords therefore calls OnCommandWordChanged itself.
    QObject::connect(m_comboStandard, &QComboBox::activated, this, [this] { OnStandardChanged(); });
    QObject::connect(m_comboWord, &QComboBox::activated, this, [this] { OnCommandWordChanged(); });
    m_spinBlocks->SetDeltaHandler([this](int delta) { return OnBlockCountSpin(delta); });
    // Lets eventFilter see the edit lose focus, which is when a typed count is checked.
    m_editBlocks->installEventFilter(this);
}

bool CDlgGatherRecord::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    for (auto [id, text] : {std::pair{kGroupDisplay, 13311}, {4192, 13022}, {4193, 20100}}) {
        // A text missing from the language file keeps the caption given in the constructor.
        const std::wstring t = LangText(text);
        if (!t.empty()) SetItemText(this, id, t);
    }
    m_btnGet->SetSkin();
    const std::wstring get = LangText(13312);
    if (!get.empty()) m_btnGet->SetText(get.c_str());

    m_comboStandard->clear();
    m_comboStandard->addItem("GB/T 19056-2003", kRecorderStandard2003);
    m_comboStandard->addItem("GB/T 19056-2012", kRecorderStandard2012);
    // A negative result means no entry carries the stored standard; the first entry is shown then.
    if (SelectComboByData(m_comboStandard, CRecorderCollection::Standard()) < 0) m_comboStandard->setCurrentIndex(0);

    m_spinBlocks->SetBuddy(m_editBlocks);
    m_spinBlocks->SetRange(kBlockMin, kBlockMax);
    SetPickerDefaultFormats(m_dateStart, m_timeStart);
    SetPickerDefaultFormats(m_dateEnd, m_timeEnd);
    SetPickerDayStart(m_timeStart);
    SetPickerDayEnd(m_timeEnd);
    // Two characters are enough for the 1-99 range named in the caption.
    LimitEditText(m_editBlocks, 2);
    SetDlgItemText(this, kBlockEdit, L"1");

    FillCommandWords();
    return true;
}

void CDlgGatherRecord::FillCommandWords() {
    const int standard = CRecorderCollection::Standard();
    m_comboWord->clear();
    for (int word : CRecorderCollection::Words(standard))
        m_comboWord->addItem(QString::fromStdWString(GetRecorderCommandName(standard, word)), word);
    m_comboWord->insertItem(0, QString::fromStdWString(LangText(13313)), kRecorderAllWords);
    // Needed although the list was just filled: Qt makes the first word added the current one, and
    // inserting the all-words entry above it moves that selection to row 1.
    m_comboWord->setCurrentIndex(0);
    OnCommandWordChanged();
}

bool CDlgGatherRecord::NeedsTimeRange() const {
    // Without a selection currentData() is invalid and toInt() would give 0, which would then be
    // looked up as if it were a word.
    if (m_comboWord->currentIndex() < 0) return false;
    return CRecorderCollection::NeedsTimeRange(m_comboWord->currentData().toInt());
}

void CDlgGatherRecord::ShowRangeControls(bool show) {
    for (int id : kRangeControls)
        if (QWidget* w = DlgItem(this, id)) w->setVisible(show);
}

void CDlgGatherRecord::OnStandardChanged() {
    if (m_comboStandard->currentIndex() >= 0) CRecorderCollection::SetStandard(m_comboStandard->currentData().toInt());
    // The words depend on the standard, so the list is rebuilt and the earlier choice is dropped
    // in favour of the all-words entry.
    FillCommandWords();
}

void CDlgGatherRecord::OnCommandWordChanged() { ShowRangeControls(NeedsTimeRange()); }

int CDlgGatherRecord::OnBlockCountSpin(int delta) {
    StepEditNumber(m_editBlocks, delta, kBlockMin, kBlockMax);
    return 0;
}

// Uses the spin button's helper with a step of 0, so typed counts and stepped counts go through
// the same limits.
void CDlgGatherRecord::OnBlockCountKillFocus() { StepEditNumber(m_editBlocks, 0, kBlockMin, kBlockMax); }

bool CDlgGatherRecord::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editBlocks && event->type() == QEvent::FocusOut) OnBlockCountKillFocus();
    // The focus event is only observed here and still goes on to the base class.
    return CBaseDlg::eventFilter(watched, event);
}

void CDlgGatherRecord::OnGet() {
    const int word = m_comboWord->currentIndex() >= 0 ? m_comboWord->currentData().toInt() : kRecorderAllWords;
    // The pickers are read even while the range controls are hidden; StartCollection receives both
    // times whatever the word is.
    SYSTEMTIME start{}, end{};
    GetPickerDateTime(m_dateStart, m_timeStart, &start);
    GetPickerDateTime(m_dateEnd, m_timeEnd, &end);
    StartCollection(word, start, end, GetDlgItemInt(this, kBlockEdit));
}

void CDlgGatherRecord::StartCollection(int word, const SYSTEMTIME& start, const SYSTEMTIME& end, int blockCount) {
    // Start comes first because IsAllRun and PacketCount below describe the run it sets up.
    // Resetting the packet index and the display keeps the previous run's position and answers out
    // of the new one.
    m_collection.Start(word, start, end, blockCount);
    m_bExpectAnswer = true;
    m_nPacketIndex = 0;
    m_bPerPacket = m_collection.IsAllRun();
    // Set only for an all-words run; a single word is sent without packets, so the count is not
    // used to stop it below.
    if (m_bPerPacket) m_nPacketCount = m_collection.PacketCount();
    m_strDisplay.clear();
    m_editDisplay->clear();
    // A language file without the standard's word names leaves nothing to ask.
    if (m_bPerPacket && m_nPacketCount == 0) return;
    SendCommand(kMessageId);
}

void CDlgGatherRecord::EnableControls(bool enable) {
    for (int id : {kWordBox, kDisplay, kGetButton, 3032, kStandardBox, kStartDate, kStartTime, kEndDate, kEndTime,
                   kBlockEdit})
        EnableItem(this, id, enable);
}

bool CDlgGatherRecord::CheckInput() {
    // The collection answers 0 for valid input, otherwise the number of the message to show.
    int message = m_collection.CheckInput();
    if (message == 0) return true;
    ShowMsgTipEx(message, L"", 0);
    return false;
}

// StartCollection resets the index to 0, so the first request of a run is built for packet 0.
Json::Value CDlgGatherRecord::BuildParam() { return m_collection.BuildParam(m_nPacketIndex); }

void CDlgGatherRecord::OnDeviceAnswer(const CommandContext* context) {
    if (!context) return;
    std::wstring block = m_collection.HandleAnswer(*context, ReplyText());
    // An answer that yields no text leaves both the stored text and the box untouched.
    if (block.empty()) return;
    // New text goes in front in the string and in the box alike: after block A and then block B,
    // both start with B.
    m_strDisplay = block + m_strDisplay;
    PrependEditText(m_editDisplay, block, L"");
}

// Takes the collection's own answer text and not m_strDisplay, which holds the blocks of the whole
// run.
std::wstring CDlgGatherRecord::DescribeParam() { return m_collection.AnswerText(); }
