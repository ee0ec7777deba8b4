/*
 * Hands CDrivingRuleDlg the ids and texts of the night rule, adds two number rows and puts an
 * up-down beside the percentage, which is held to 0 to 100 both when stepped and when typed.
 */
#include "termdesk/dialogs/DlgNightdrive.h"

#include "platform/ui/Message.h"
#include "termdesk/controls/SpinButtonCtrl.h"
#include "termdesk/dialogs/DlgItems.h"

#include <QLineEdit>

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
    m_spinPercent = new CSpinButtonCtrl(this);
    platform::ui::SetControlId(m_spinPercent, 4334);
    m_spinPercent->setGeometry(286, 218, 16, 22);  // beside edit 4335 in the second numbers' row
    // The limits are read from the control at each step, so the range set in OnInitDialog is the
    // one that counts.
    m_spinPercent->SetDeltaHandler([this](int delta) {
        StepDlgItemNumber(this, 4335, delta, m_spinPercent->Lower(), m_spinPercent->Upper());
        return 0;
    });
    if (auto* percent = qobject_cast<QLineEdit*>(DlgItem(this, 4335))) {
        m_spinPercent->SetBuddy(percent);
        connect(percent, &QLineEdit::textChanged, this, [this] { OnPercentChanged(); });
    }
}

bool CDlgNightdrive::OnInitDialog() {
    CDrivingRuleDlg::OnInitDialog();
    m_spinPercent->SetRange(0, 100);
    return true;
}

// Writing the corrected text fires textChanged again, but that second pass ends at once because
// the value is now in range: 150 becomes 100, and 100 is left alone.
void CDlgNightdrive::OnPercentChanged() {
    // An empty edit is left empty, so the user can clear it and type a new number.
    if (GetDlgItemText(this, 4335).empty()) return;
    const int value = GetDlgItemInt(this, 4335);
    if (value < 0) SetDlgItemText(this, 4335, L"0");
    else if (value > 100) SetDlgItemText(this, 4335, L"100");
}
