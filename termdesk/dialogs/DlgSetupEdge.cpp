/*
 * Lets the user pick rectangles on the map and hands the area-setting base one command body per
 * rectangle. RunPicker fills m_vecRects, and the remaining overrides read that list by index or in
 * full. CheckItems tries the same body builder that BuildItemBody uses.
 */
#include "termdesk/dialogs/DlgSetupEdge.h"

#include "basekit/foundation/core/HostCallbacks.h"
#include "termdesk/dialogs/area/DlgAreaRect.h"
#include "termdesk/frame/CommandForm.h"

CDlgSetupEdge::CDlgSetupEdge() : CAreaSetupDlg(kTemplateId, kMsgId, true, false, L"请选择区域") {}

bool CDlgSetupEdge::RunPicker(std::wstring* latitude, std::wstring* longitude, std::wstring* summary) {
    CDlgAreaRect picker;
    // The picker starts from the current level and rectangles. Both are taken back only after
    // IDOK, so a cancelled pick keeps the earlier choice.
    picker.SetFenceLevel(m_nFenceLevel);
    picker.Result() = m_vecRects;
    if (picker.DoModal() != IDOK) return false;
    m_nFenceLevel = picker.FenceLevel();
    m_vecRects = picker.Result();
    // With no rectangle picked, the caller's two strings stay as they were.
    if (!m_vecRects.empty()) {
        *latitude = m_vecRects[0].latitude1;
        *longitude = m_vecRects[0].longitude1;
    }
    *summary = picker.SummaryText();
    return true;
}

bool CDlgSetupEdge::CheckItems() const {
    for (const PickedRect& r : m_vecRects) {
        const int s1 = CoordinateSign(r.latitude1, 90.0), s2 = CoordinateSign(r.latitude2, 90.0);
        const int w1 = CoordinateSign(r.longitude1, 180.0), w2 = CoordinateSign(r.longitude2, 180.0);
        if (s1 < 0 || s2 < 0 || w1 < 0 || w2 < 0) {
            RefuseMark(r.markId);
            return false;
        }
        // A trial build with default common values and index 0; only whether a body comes out
        // matters here.
        if (!BuildRectBody(AreaItemCommon{}, r, 0)) {  // corners in two hemispheres
            ShowMsgTipEx(cmdform::LangText(12810).c_str(), L"", 0);
            return false;
        }
    }
    return true;
}

std::optional<Json::Value> CDlgSetupEdge::BuildItemBody(const AreaItemCommon& common, int index) const {
    return BuildRectBody(common, m_vecRects[size_t(index)], index);
}
