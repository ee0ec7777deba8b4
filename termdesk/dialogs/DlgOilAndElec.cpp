/*
 * Sends one oil and electricity command to the chosen terminals. OnSend turns the checked radio
 * and the two pickers into m_control, m_validUntil and m_body, then starts the transparent run,
 * which calls SendToTarget per terminal. DescribeParam words the same stored values, so they have
 * to be set before the run starts.
 */
#include "termdesk/dialogs/DlgOilAndElec.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QTimeEdit>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/switches/ValueTexts.h"
#include "platform/core/Text.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/XGroupBox.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/control/TransparentBodies.h"

namespace {
// The one table serves the constructor, OnSend and DescribeParam, so a new kind of control needs
// its row here and its id in EnableControls.
const struct {
    int id;
    uint8_t control;
    const wchar_t* text;
} kTypes[] = {{4363, 0x00, L"恢复油电"}, {4364, 0x01, L"正常断开"}, {4365, 0x55, L"立即断开"}};
}  // namespace

CDlgOilAndElec::CDlgOilAndElec() : CTransparentRunDlg(kTemplateId) {
    m_nMsgId = kMessageId;
    // The type group (4366) holds the three radios, the time group (4367) the
    // label 4235 and the two pickers.
    auto* grid = new QGridLayout(this);
    auto* types = new CXGroupBox(this);
    platform::ui::SetControlId(types, 4366);
    types->SetText(QStringLiteral("类型"));
    auto* typeRow = new QHBoxLayout(types);
    typeRow->setContentsMargins(12, 22, 12, 8);
    for (const auto& t : kTypes) {
        QRadioButton* radio = MakeRadio(t.id, t.text);
        // Qt makes radio buttons with the same parent exclude each other, so the three share the
        // group box to allow one choice at a time.
        radio->setParent(types);
        typeRow->addWidget(radio);
    }
    grid->addWidget(types, 0, 0, 1, 3);
    auto* times = new CXGroupBox(this);
    platform::ui::SetControlId(times, 4367);
    times->SetText(QStringLiteral("时间"));
    auto* timeRow = new QHBoxLayout(times);
    timeRow->setContentsMargins(12, 22, 12, 8);
    QLabel* label = MakeLabel(L"有效时间");
    label->setParent(times);
    platform::ui::SetControlId(label, 4235);
    auto* date = new QDateEdit(QDate::currentDate(), times);
    auto* time = new QTimeEdit(QTime::currentTime(), times);
    platform::ui::SetControlId(date, 4362);
    platform::ui::SetControlId(time, 4361);
    timeRow->addWidget(label);
    timeRow->addWidget(date);
    timeRow->addWidget(time);
    grid->addWidget(times, 1, 0, 1, 3);
    m_btnSet = MakeButton(4000, L"确定");
    auto* multiple = MakeButton(4213, L"设置到多个设备");
    // The button exists under its id but is hidden and not placed in the grid.
    multiple->hide();
    grid->addWidget(m_btnSet, 2, 1);
    grid->addWidget(m_btnCancel, 2, 2);
    connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnSend(); });
}

bool CDlgOilAndElec::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    // Restore is checked from the start, so a press without a choice sends control byte 0x00.
    CheckDlgButton(this, 4363, true);
    SetDlgPickerFormats(this, 4362, 4361);
    return true;
}

void CDlgOilAndElec::EnableControls(bool enable) {
    for (int id : {4363, 4364, 4365, 4362, 4361, 4000, 3032})
        if (QWidget* w = DlgItem(this, id)) w->setEnabled(enable);
}

std::wstring CDlgOilAndElec::DescribeParam() {
    std::wstring type;
    // The stored byte is turned back into its caption: 0x55 gives 立即断开.
    for (const auto& t : kTypes)
        if (t.control == m_control) type = t.text;
    return platform::Format(L"%s:%s;\r\n%s:%s;\r\n", L"类型", type.c_str(), L"有效时间",
                            FormatSystemTime(m_validUntil).c_str());
}

void CDlgOilAndElec::OnSend() {
    // 0x00 also remains the value if no radio is checked.
    m_control = 0x00;
    for (const auto& t : kTypes) {
        if (IsDlgButtonChecked(this, t.id)) {
            m_control = t.control;
            break;
        }
    }
    GetDlgPickerDateTime(this, 4362, 4361, &m_validUntil);
    // The body is built once before the run, so each terminal of the run gets the same bytes.
    m_body = BuildOilElecBody(m_control, m_validUntil);
    m_bExpectAnswer = false;
    RunTransparent([this](const std::string& dev) { SendToTarget(dev); }, false, L"无设备,获取失败");
}

void CDlgOilAndElec::SendToTarget(const std::string& dev) {
    // The call's result is reduced to two row states: 0 stays 0, and any other value, such as 3,
    // becomes 22.
    AddRowFor(dev, CallTransparent(dev, kMessageId, m_body) == 0 ? 0 : 22);
}
