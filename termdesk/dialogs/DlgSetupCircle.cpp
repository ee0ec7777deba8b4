/*
 * Supplies the circle's own part of the shared area form: the centre picker, the radius row and
 * the body of each item. RunPicker fills m_vecCenters, which the checks and BuildItemBody then
 * read. The radius stays text in m_strRadius until BuildItemBody converts it.
 */
#include "termdesk/dialogs/DlgSetupCircle.h"

#include <QLabel>
#include <QLineEdit>

#include "platform/core/Text.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/area/DlgAreaCenter.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

CDlgSetupCircle::CDlgSetupCircle() : CAreaSetupDlg(kTemplateId, kMsgId, true, true, L"选择区域中心") {
    const int row = RadiusRow();
    Label(this, 3025, 20, row + 2, 104)->setText(QStringLiteral("半径"));
    Edit(this, kRadiusId, 126, row, 100, true)->setMaxLength(8);
    Label(this, 4009, 230, row + 2, 40)->setText(QStringLiteral("(米)"));
    Label(this, 0, 272, row + 2, 120)->setText(QStringLiteral("(0~99999999)"));
}

void CDlgSetupCircle::ApplyTexts() {
    CAreaSetupDlg::ApplyTexts();
    for (auto [control, text] : {std::pair{3025, 12510}, std::pair{4009, 12511}}) {
        std::wstring t = LangText(text);
        // An empty language text leaves the constructor's caption standing.
        if (!t.empty()) SetItemText(this, control, t);
    }
    SetDlgItemText(this, kRadiusId, m_strRadius);
}

bool CDlgSetupCircle::RunPicker(std::wstring* latitude, std::wstring* longitude, std::wstring* summary) {
    CDlgAreaCenter picker;
    picker.SetFenceLevel(m_nFenceLevel);
    // The picker starts from the earlier choice and works on its own result; a cancel returns
    // before anything is copied back, so the former centres stay.
    picker.Result() = m_vecCenters;
    if (picker.DoModal() != IDOK) return false;
    m_nFenceLevel = picker.FenceLevel();
    m_vecCenters = picker.Result();
    // The first centre fills the form's coordinates; with none picked the caller's values are left
    // alone.
    if (!m_vecCenters.empty()) {
        *latitude = m_vecCenters[0].latitude;
        *longitude = m_vecCenters[0].longitude;
    }
    *summary = picker.SummaryText();
    return true;
}

void CDlgSetupCircle::ReadRadius() { m_strRadius = GetDlgItemText(this, kRadiusId); }

bool CDlgSetupCircle::CheckRadius() {
    // Only an empty field is refused; the initial 0 passes.
    if (!m_strRadius.empty()) return true;
    ShowFieldTip(LangText(12510));
    return false;
}

bool CDlgSetupCircle::CheckItems() const {
    // One centre rated below zero against the 90 or 180 degree bound refuses the whole set, naming
    // its mark.
    for (const PickedCenter& c : m_vecCenters) {
        if (CoordinateSign(c.latitude, 90.0) < 0 || CoordinateSign(c.longitude, 180.0) < 0) {
            RefuseMark(c.markId);
            return false;
        }
    }
    return true;
}

std::optional<Json::Value> CDlgSetupCircle::BuildItemBody(const AreaItemCommon& common, int index) const {
    return BuildCircleBody(common, m_vecCenters[size_t(index)], TextToInt(m_strRadius), index);
}

std::wstring CDlgSetupCircle::RadiusLine() const {
    return platform::Format(L"%s:%s;\r\n", LangText(12510).c_str(), m_strRadius.c_str());
}
