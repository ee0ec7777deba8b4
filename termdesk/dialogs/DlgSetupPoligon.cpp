/*
 * Lets the user pick polygons on the map and hands the area-setting base one command body per
 * polygon. RunPicker fills m_vecPolygons, which the remaining overrides read. CheckItems tests the
 * coordinates first and then tries the body builder.
 */
#include "termdesk/dialogs/DlgSetupPoligon.h"

#include "basekit/foundation/core/HostCallbacks.h"
#include "termdesk/dialogs/area/DlgAreaPoligon.h"
#include "termdesk/frame/CommandForm.h"

CDlgSetupPoligon::CDlgSetupPoligon() : CAreaSetupDlg(kTemplateId, kMsgId, false, false, L"请选择区域") {}

bool CDlgSetupPoligon::RunPicker(std::wstring* latitude, std::wstring* longitude, std::wstring* summary) {
    CDlgAreaPoligon picker;
    // The picker works on copies, so a cancelled pick changes neither the level nor the polygons.
    picker.SetFenceLevel(m_nFenceLevel);
    picker.Result() = m_vecPolygons;
    if (picker.DoModal() != IDOK) return false;
    m_nFenceLevel = picker.FenceLevel();
    m_vecPolygons = picker.Result();
    // The strings receive the first vertex of the first polygon, which exists only if both lists
    // are filled.
    if (!m_vecPolygons.empty() && !m_vecPolygons[0].vertices.empty()) {
        *latitude = m_vecPolygons[0].vertices[0].first;
        *longitude = m_vecPolygons[0].vertices[0].second;
    }
    *summary = picker.SummaryText();
    return true;
}

bool CDlgSetupPoligon::CheckItems() const {
    for (const PickedPolygon& p : m_vecPolygons) {
        // A polygon without vertices counts as refused, as does one with a single bad coordinate.
        bool numbers = !p.vertices.empty();
        for (const auto& [lat, lng] : p.vertices)
            numbers = numbers && CoordinateSign(lat, 90.0) >= 0 && CoordinateSign(lng, 180.0) >= 0;
        if (!numbers) {
            RefuseMark(p.markId);
            return false;
        }
        if (!BuildPolygonBody(AreaItemCommon{}, p, 0)) {  // vertices in two hemispheres
            ShowMsgTipEx(cmdform::LangText(12810).c_str(), L"", 0);
            return false;
        }
    }
    return true;
}

std::optional<Json::Value> CDlgSetupPoligon::BuildItemBody(const AreaItemCommon& common, int index) const {
    return BuildPolygonBody(common, m_vecPolygons[size_t(index)], index);
}
