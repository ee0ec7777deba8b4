/*
 * Supplies the shared frame, buttons and command flow of the recorder pages. OnGet and SendSet
 * each set m_bExpectAnswer before calling SendCommand, because BuildParam chooses between the read
 * parameter and the derived page's SetParam by that flag. A reply reaches OnDeviceAnswer, which
 * clears the page and passes only an accepted answer to ReadAnswer. The static helpers convert
 * answer members and field input for the pages.
 */
#include "termdesk/dialogs/recorder/RecorderPage.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QTimeEdit>

#include <algorithm>

#include "platform/ui/Message.h"
#include "termdesk/controls/XGroupBox.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/recorder/RecorderPageParams.h"
#include "termdesk/dialogs/recorder/StatusSignalNames.h"
#include "termdesk/frame/CommandForm.h"
#include "termdesk/frame/CommandHelpers.h"
#include "termdesk/frame/JsonText.h"

using namespace cmdform;

CRecorderPage::CRecorderPage(int templateId, int height, int readWord, int setWord, bool require2012)
    : CBaseDlg(templateId), m_nReadWord(readWord), m_nSetWord(setWord), m_bRequire2012(require2012) {
    // Attaching a page hands it the host's list, whose columns stand already.
    m_bNoResultColumns = true;
    // The size has to be set first, since the group box below is measured from width().
    resize(kMinWidth, height);
    m_grpTitle = Group(this, kTitleId, 4, 2, width() - 8, height - 4);
    m_btnSet = Button(this, kSetId, kButtonX, RowY(0) - 2, kButtonWidth);
    m_btnQuery = Button(this, kGetId, kButtonX + kButtonWidth + 4, RowY(0) - 2, kButtonWidth);
    m_btnCancel = Button(this, kCancelId, kButtonX + kButtonWidth + 4, RowY(1) - 2, kButtonWidth);
    m_btnCancel->hide();
    // OnSet is called through the page object at click time, so a derived override runs although
    // the connection is made in the base constructor.
    QObject::connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnSet(); });
    QObject::connect(m_btnQuery, &QAbstractButton::clicked, this, [this] { OnGet(); });
}

bool CRecorderPage::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    m_btnCancel->hide();
    return true;
}

// No member keeps the two editors. The page owns them as their Qt parent, and control ids 4245 and
// 4246 are what identifies them afterwards.
void CRecorderPage::MakePickers(int row) {
    auto* date = new QDateEdit(QDate::currentDate(), this);
    date->setCalendarPopup(true);
    platform::ui::SetControlId(date, 4245);
    date->setGeometry(kFieldX, RowY(row) - 1, 120, 24);
    auto* time = new QTimeEdit(QTime::currentTime(), this);
    platform::ui::SetControlId(time, 4246);
    time->setGeometry(kFieldX + 126, RowY(row) - 1, 100, 24);
}

void CRecorderPage::SetTitle(const std::wstring& text) { m_grpTitle->SetText(QString::fromStdWString(text)); }

void CRecorderPage::OnGet() {
    m_bExpectAnswer = true;
    SendCommand(kReadMessage);
}

void CRecorderPage::SendSet() {
    m_bExpectAnswer = false;
    SendCommand(kSetMessage);
}

Json::Value CRecorderPage::BuildParam() { return m_bExpectAnswer ? RecorderReadParam(m_nReadWord) : SetParam(); }

void CRecorderPage::OnDeviceAnswer(const CommandContext*) {
    // Clearing comes before the check, so a refused answer leaves empty fields instead of values
    // from an earlier one.
    ClearAnswer();
    Json::Value answer;
    if (AcceptRecorderPageAnswer(ReplyText().c_str(), m_bRequire2012, &answer)) ReadAnswer(answer);
}

void CRecorderPage::EnableControls(bool enable) {
    // The derived page's InputIds decides what is switched; an input missing from that list keeps
    // its state.
    for (int id : InputIds()) EnableItem(this, id, enable);
    for (int id : {kCancelId, kSetId, kGetId}) EnableItem(this, id, enable);
}

std::wstring CRecorderPage::ReadAnswerNumber(const Json::Value& answer, const char* key) {
    int value = 0;
    // A missing number gives empty text, which keeps it distinct from a reported 0.
    return JsonGetInt(answer, key, &value) ? std::to_wstring(value) : std::wstring();
}

SYSTEMTIME CRecorderPage::ReadAnswerTime(const Json::Value& answer, const char* key) {
    SYSTEMTIME time{};
    char text[32] = {};
    if (JsonGetString(answer, key, text, sizeof(text))) TextToSystemTime(text, &time);
    return time;
}

int CRecorderPage::ClampEditNumber(QLineEdit* edit, int min, int max) {
    if (!edit) return 0;
    const WtoiResult read = ParseWtoi(edit->text().toStdWString());
    // Clamping is done in 64 bits, before the narrowing to int, so a huge entry cannot wrap. With
    // a range of 0 to 255, "300" returns 255 and the field is rewritten. Text that is no number is
    // left as typed. min must not exceed max.
    const int value = int(std::clamp<int64_t>(read.value, min, max));
    if (read.number && value != read.value) edit->setText(QString::number(value));
    return value;
}

void CRecorderPage::resizeEvent(QResizeEvent* event) {
    CBaseDlg::resizeEvent(event);
    m_grpTitle->setGeometry(4, 2, std::max(1, width() - 8), std::max(1, height() - 4));
    // The buttons keep to the right edge, never left of the fields' room.
    const int x = std::max(kButtonX, width() - 2 * kButtonWidth - 12);
    // The 12 in x is the gap of 4 between the buttons plus 8 at the right edge.
    m_btnSet->move(x, m_btnSet->y());
    m_btnQuery->move(x + kButtonWidth + 4, m_btnQuery->y());
}
