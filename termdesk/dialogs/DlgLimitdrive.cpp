/*
 * Hands CDrivingRuleDlg the ids and texts of the ban and adds two number rows.
 */
#include "termdesk/dialogs/DlgLimitdrive.h"

namespace {
const CDrivingRuleDlg::Twin kBan{DrivingRuleKind::Ban,
                                 0xA041,
                                 0xA043,
                                 L"取消禁驾限制",
                                 L"取消禁驾报警设置",
                                 L"禁止驾驶开始时间",
                                 L"禁止驾驶结束时间",
                                 4236,
                                 4332,
                                 4333,
                                 true};
}  // namespace

CDlgLimitdrive::CDlgLimitdrive() : CDrivingRuleDlg(kTemplateId, kBan) {
    // The edit ids 4332 and 4333 also stand in kBan, so a changed id has to be changed in both
    // places.
    AddNumber(0, 4235, L"行车时间", 4332, 3, 4346, L"(分钟)");
    AddNumber(1, 4347, L"行车速度", 4333, 3, 4348, L"(KM/H)");
}
