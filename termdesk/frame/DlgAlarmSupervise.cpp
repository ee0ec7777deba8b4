/*
 * Shows the first supervision request as text and answers all host records one at a time.
 * OnConfirm fixes the result code and resets the run, SendSupervisionAck sends the record at
 * m_nRecordIndex and moves the index on, and OnAckResult continues from there until the index
 * reaches the record count. FinishAck is called once, after the last answer, with the first
 * failure or 0.
 */
#include "termdesk/frame/DlgAlarmSupervise.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

#include <cstring>

#include "basekit/foundation/records/GPSRecords.h"
#include "basekit/foundation/switches/ValueTexts.h"
#include "basekit/foundation/text/TextConvert.h"
#include "basekit/foundation/theme/CodeTexts.h"
#include "platform/core/Tick.h"
#include "platform/ui/Message.h"
#include "termdesk/frame/manage/ManageCommon.h"

using manage::LangText;

namespace {
// Copies the 32 bits into the time structure with memcpy, which avoids reading the record through
// a pointer of another type. The copy takes its size from the target, so _tagGPSTime must not be
// larger than four bytes.
_tagGPSTime TimeAt(const uint8_t* record, int offset) {
    _tagGPSTime t;
    uint32_t bits = hostrec::U32(record, offset);
    std::memcpy(&t, &bits, sizeof(t));
    return t;
}
}  // namespace

CDlgAlarmSupervise::CDlgAlarmSupervise(QWidget* parent)
    : CPlatformAckDlg(kTemplateId, WM_PLATFORM_ACK_RESULT, parent) {
    setFixedSize(440, 300);
    m_lblContent = manage::MakeLabel(this, 4169, QRect{12, 16, 96, 20});
    m_edit = manage::MakeTextEdit(this, kDescriptionId, QRect{112, 12, 316, 196}, true);
    m_lblResult = manage::MakeLabel(this, 4170, QRect{12, 218, 96, 25});
    m_cmbResult = manage::MakeCombo(this, kResultId, QRect{112, 218, 316, 25});
}

bool CDlgAlarmSupervise::OnInitDialog() {
    CPlatformAckDlg::OnInitDialog();
    m_btnOk->move(220, 258);
    m_btnCancel->move(330, 258);
    m_lblContent->setText(QString::fromStdWString(LangText(13008)));
    m_lblResult->setText(QString::fromStdWString(LangText(15001)));
    manage::FillResultCombo(m_cmbResult);
    return true;
}

// The description is left out, so it can still be scrolled while answers are being sent.
void CDlgAlarmSupervise::EnableControls(bool enable) {
    m_cmbResult->setEnabled(enable);
    m_btnOk->setEnabled(enable);
    m_btnCancel->setEnabled(enable);
}

void CDlgAlarmSupervise::RefreshHostData() {
    if (m_pHostData && m_nHostDataCount > 0) manage::SetEditText(m_edit, FormatSupervision(hostrec::Record(m_pHostData, 0)));
}

void CDlgAlarmSupervise::SplitSupervisionText(const uint8_t* record, std::wstring parts[3]) {
    const std::string bytes = hostrec::Text(record, hostrec::kText);
    const std::wstring text = AnsiToWide(bytes.c_str());
    // Cleared up front so that the early returns leave the missing parts empty. "a" gives "a", "",
    // ""; "a;b" gives "a", "b", ""; "a;b;c;d" gives "a", "b", "c;d", as only the first two
    // semicolons separate.
    parts[0] = parts[1] = parts[2] = L"";
    size_t first = text.find(L';');
    if (first == std::wstring::npos) {
        parts[0] = text;
        return;
    }
    parts[0] = text.substr(0, first);
    std::wstring rest = text.substr(first + 1);
    size_t second = rest.find(L';');
    if (second == std::wstring::npos) {
        parts[1] = rest;
        return;
    }
    parts[1] = rest.substr(0, second);
    parts[2] = rest.substr(second + 1);
}

std::wstring CDlgAlarmSupervise::FormatSupervision(const uint8_t* record) {
    std::wstring parts[3];
    SplitSupervisionText(record, parts);
    // The order here is the order on screen, each entry pairing a label's text id with its value.
    // An entry with an empty value still produces its line, so the count stays at nine.
    const std::pair<int, std::wstring> lines[] = {
        {13421, GetVehicleNameByDev(hostrec::Text(record, hostrec::kDevice, 32).c_str())},
        {15004, GetWarnSrc(hostrec::U16(record, hostrec::kWarnSource))},
        {15005, GetWarnClass(int(hostrec::U32(record, hostrec::kWarnClass)))},
        {15034, GetWarnType(hostrec::U16(record, hostrec::kWarnType))},
        {15035, FormatGpsTime(TimeAt(record, hostrec::kAlarmTime))},
        {15006, FormatGpsTime(TimeAt(record, hostrec::kSecondTime))},
        {15007, parts[0]},
        {15008, parts[1]},
        {15009, parts[2]},
    };
    std::wstring out;
    for (const auto& [label, value] : lines) out += LangText(label) + L": " + value + L"\r\n";
    return out;
}

void CDlgAlarmSupervise::OnConfirm() {
    if (!m_pHostData || m_nHostDataCount <= 0) return;
    // Read once, so changing the combo later cannot give the records of one run different codes.
    // Index and run result are reset before the first send because OnAckResult relies on both.
    m_nResult = manage::SelectedData(m_cmbResult, 0);
    m_nRecordIndex = 0;
    m_nRunResult = 0;
    SendSupervisionAck();
}

void CDlgAlarmSupervise::SendSupervisionAck() {
    const uint8_t* record = hostrec::Record(m_pHostData, m_nRecordIndex);
    ++m_nRecordIndex;
    SendAck(BuildSupervisionAck(record, m_nResult));
}

void CDlgAlarmSupervise::OnAckResult(int code) {
    // Keeps the first failure without stopping. With three records where the second fails with
    // code 5, the third is still sent and FinishAck receives 5.
    if (code != 0 && m_nRunResult == 0) m_nRunResult = code;
    if (m_nRecordIndex < m_nHostDataCount) {
        // Blocks the UI thread for 10 ms between two answers.
        platform::SleepMs(10);
        SendSupervisionAck();
        return;
    }
    FinishAck(m_nRunResult);
}
