/*
 * Lists circle-centre marks with editable coordinates and returns the checked ones. FillRows lays
 * the earlier choice over the marks' own points, and OnConfirm rebuilds that choice from the
 * cells, so hand-edited values come back the next time.
 */
#include "termdesk/dialogs/area/DlgAreaCenter.h"

#include <map>

#include "termdesk/controls/MultiListCtrl.h"
#include "termdesk/frame/CommandForm.h"

using cmdform::LangText;

CDlgAreaCenter::CDlgAreaCenter() : CAreaPicker(kTemplateId, kMarkType, 460, 420) { m_strSummary = LangText(12704); }

void CDlgAreaCenter::ApplyTexts() {
    CAreaPicker::ApplyTexts();
    SetHint({{12807, L"提示：经度(-180.0~180),纬度(-90~90)"}, {12808, L"正值：东经，北纬"}, {12809, L"负值：西经，南纬"}});
}

void CDlgAreaCenter::InitColumns() { AddColumns({LangText(12100), LangText(12101), LangText(12102)}); }

void CDlgAreaCenter::FillRows() {
    // The pointers refer into m_vecResult, which must not change while the rows are filled.
    std::map<int, const PickedCenter*> chosen;
    for (const PickedCenter& c : m_vecResult) chosen.emplace(c.markId, &c);
    for (int i = 0; i < int(m_vecRecords.size()); ++i) {
        const MarkPoints& record = m_vecRecords[size_t(i)];
        const int row = InsertRecordRow(i);
        // Relies on each record having at least one point.
        std::wstring lat = record.points[0].first, lng = record.points[0].second;
        if (auto it = chosen.find(record.markId); it != chosen.end()) {
            List()->SetCellCheck(row, 0, 1);
            lat = it->second->latitude;
            lng = it->second->longitude;
        }
        SetCoordinateCell(row, 1, lat, true);
        SetCoordinateCell(row, 2, lng, false);
    }
}

void CDlgAreaCenter::OnConfirm() {
    SetFenceLevel(ComboFenceLevel());
    m_vecResult.clear();
    std::wstring firstName;
    for (int row : CheckedRows()) {
        // The empty test must precede the push_back, as it marks the first checked row, whose name
        // goes to FinishConfirm.
        if (m_vecResult.empty()) firstName = List()->GetItemText(row, 0);
        m_vecResult.push_back({RowRecord(row)->markId, List()->GetItemText(row, 1), List()->GetItemText(row, 2)});
    }
    FinishConfirm(int(m_vecResult.size()), firstName);
}
