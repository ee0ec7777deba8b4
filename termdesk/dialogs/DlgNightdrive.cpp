#include "termdesk/dialogs/DlgNightdrive.h"

#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

#include "platform/ui/Message.h"
#include "termdesk/dialogs/DlgItems.h"

namespace {
const CDrivingRuleDlg::Twin kNight{DrivingRuleKind::Night,
                                   0xA040,
                                   0xA042,
                                   L"取消夜间驾驶限制",
                                   L"取消夜间时间设置",
                                   L"夜间开始时间",
                                   L"夜间结束时间",
                                   4235,
                                   4344,
                                   4335,
                                   false};
}  // namespace

CDlgNightdrive::CDlgNightdrive() : CDrivingRuleDlg(kTemplateId, kNight) {
    AddNumber(0, 4343, L"夜间连续驾驶时间门限", 4344, 10, 4345, L"秒");
    AddNumber(1, 4336, L"超速限速值百分比", 4335, 3, 0, nullptr);
    // The up-down beside the percentage: two arrow buttons in one control.
    auto* spin = new QWidget(this);
    platform::ui::SetControlId(spin, 4334);
    spin->setGeometry(286, 218, 16, 22);  // beside edit 4335 of the second numbers' row
    auto* up = new QToolButton(spin);
    up->setArrowType(Qt::UpArrow);
    up->setGeometry(0, 0, 16, 11);
    auto* down = new QToolButton(spin);
    down->setArrowType(Qt::DownArrow);
    down->setGeometry(0, 11, 16, 11);
    connect(up, &QToolButton::clicked, this, [this] { StepPercent(1); });
    connect(down, &QToolButton::clicked, this, [this] { StepPercent(-1); });
    if (auto* percent = qobject_cast<QLineEdit*>(DlgItem(this, 4335)))
        connect(percent, &QLineEdit::textChanged, this, [this] { OnPercentChanged(); });
}

void CDlgNightdrive::OnPercentChanged() {
    const std::wstring text = GetDlgItemText(this, 4335);
    if (text.empty()) return;
    const int value = GetDlgItemInt(this, 4335);
    if (value < 0) SetDlgItemText(this, 4335, L"0");
    else if (value > 100) SetDlgItemText(this, 4335, L"100");
}

void CDlgNightdrive::StepPercent(int delta) {
    SetDlgItemText(this, 4335, std::to_wstring(std::clamp(GetDlgItemInt(this, 4335) + delta, 0, 100)));
}
