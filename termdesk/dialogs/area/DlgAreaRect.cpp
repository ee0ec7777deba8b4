/*
 * Lists rectangle marks by two corner points in four editable cells and returns the checked ones.
 * FillRows shows either the mark's own corners or those confirmed earlier, and OnConfirm reads the
 * cells back once CheckHemispheres has passed them.
 */
#include "termdesk/dialogs/area/DlgAreaRect.h"

#include <cwchar>
#include <map>

#include "basekit/foundation/core/HostCallbacks.h"
#include "termdesk/controls/MultiListCtrl.h"
#include "termdesk/frame/CommandForm.h"

using cmdform::LangText;

namespace {
// Text that does not start with a number, an empty cell included, gives 0.
double CellNumber(const std::wstring& text) { return std::wcstod(text.c_str(), nullptr); }
}  // namespace

CDlgAreaRect::CDlgAreaRect() : CAreaPicker(kTemplateId, kMarkType, 640, 440) {
    m_strSummary = LangText(12704);
    m_bRedrawWhileFilling = false;
}

void CDlgAreaRect::ApplyTexts() {
    CAreaPicker::ApplyTexts();
    SetHint({{12807, L"提示：经度(-180.0~180),纬度(-90~90)"},
             {12808, L"正值：东经，北纬"},
             {12809, L"负值：西经，南纬"},
             {12810, L"所有的点共用区域属性，即同为东经或西经，同为北纬或南纬"}});
}

void CDlgAreaRect::InitColumns() {
    AddColumns({LangText(12100), LangText(11005) + LangText(12101), LangText(11005) + LangText(12102),
                LangText(11006) + LangText(12101), LangText(11006) + LangText(12102)});
}

void CDlgAreaRect::FillRows() {
    std::map<int, const PickedRect*> chosen;
    for (const PickedRect& r : m_vecResult) chosen.emplace(r.markId, &r);
    for (int i = 0; i < int(m_vecRecords.size()); ++i) {
        const MarkPoints& record = m_vecRecords[size_t(i)];
        const int row = InsertRecordRow(i);
        // Needs two points in the record, as both corners are read without a check of the count.
        PickedRect shown{record.markId, record.points[0].first, record.points[0].second, record.points[1].first,
                         record.points[1].second};
        if (auto it = chosen.find(record.markId); it != chosen.end()) {
            List()->SetCellCheck(row, 0, 1);
            // The earlier choice replaces all four coordinates at once, never a single corner.
            shown = *it->second;
        }
        SetCoordinateCell(row, 1, shown.latitude1, true);
        SetCoordinateCell(row, 2, shown.longitude1, false);
        SetCoordinateCell(row, 3, shown.latitude2, true);
        SetCoordinateCell(row, 4, shown.longitude2, false);
    }
}

// Multiplies the two corners' values: a negative product means opposite signs, so latitudes 30 and
// -5 give -150 and are refused. A corner at 0 gives 0 and fits either side, so a rectangle may
// touch the equator or the zero meridian.
bool CDlgAreaRect::CheckHemispheres() {
    for (int row : CheckedRows()) {
        const double lat = CellNumber(List()->GetItemText(row, 1)) * CellNumber(List()->GetItemText(row, 3));
        const double lng = CellNumber(List()->GetItemText(row, 2)) * CellNumber(List()->GetItemText(row, 4));
        if (lat < 0 || lng < 0) {
            ShowMsgTipEx(LangText(12810).c_str(), L"", 0);
            return false;
        }
    }
    return true;
}

void CDlgAreaRect::OnConfirm() {
    SetFenceLevel(ComboFenceLevel());
    m_vecResult.clear();
    // Returning before FinishConfirm leaves out the closing steps, so the user can correct the
    // cells and confirm again.
    if (!CheckHemispheres()) return;
    std::wstring firstName;
    for (int row : CheckedRows()) {
        // Holds only for the first checked row, before anything is pushed.
        if (m_vecResult.empty()) firstName = List()->GetItemText(row, 0);
        m_vecResult.push_back({RowRecord(row)->markId, List()->GetItemText(row, 1), List()->GetItemText(row, 2),
                               List()->GetItemText(row, 3), List()->GetItemText(row, 4)});
    }
    FinishConfirm(int(m_vecResult.size()), firstName);
}
