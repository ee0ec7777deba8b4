/*
 * Turns route points into a grid of editable texts and back. On the way in, each coordinate gets
 * its sign from the attribute's hemisphere bits; on OK the signs in the cells decide those bits
 * again. m_points holds the input until the rows are filled and the edited list after OK. The
 * columns, the choice texts and the base edit rule must be ready before the rows are filled.
 */
#include "termdesk/dialogs/area/DlgThreadInfo.h"

#include <QLabel>

#include <cwchar>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/Language.h"
#include "platform/core/Text.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/ControlHelpers.h"
#include "termdesk/controls/CxTextButton.h"
#include "termdesk/controls/MultiListCtrl.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/area/AreaBodies.h"
#include "termdesk/dialogs/area/AreaPicker.h"
#include "termdesk/dialogs/area/RoutePoints.h"

namespace {
std::wstring Text(int id) { return CLanguage::GetInstance()->GetString(id); }

// A cell without a leading number reads as 0, which the hemisphere check accepts beside either
// sign.
double CellNumber(const CMultiListCtrl* list, int row, int column) {
    return std::wcstod(list->GetItemText(row, column).c_str(), nullptr);
}
int CellInt(const CMultiListCtrl* list, int row, int column) {
    return ParseWtoi(list->GetItemText(row, column)).clamped;
}

// The editable integer columns: characters, range. Latitude (2) and longitude
// (3) take the coordinate rule of the area pickers.
struct ColumnRule {
    int column;
    int length;
    int32_t minimum, maximum;
};
// Column 0 is absent because it gets no edit rule, and column 5 because it is a drop-down. {4, 3,
// 0, 255} lets column 4 take three characters and values 0 to 255, which fit the uint8_t that
// OnConfirm casts to.
constexpr ColumnRule kRules[] = {
    {1, 3, 0, 255}, {4, 3, 0, 255}, {6, 5, 0, 65535}, {7, 5, 0, 65535}, {8, 3, 0, 300}, {9, 3, 0, 255},
};
}  // namespace

CDlgThreadInfo::CDlgThreadInfo() : CDlgPopupBase(kTemplateId, nullptr) {
    resize(TdScaleByDpi(900), TdScaleByDpi(440));
}

int CDlgThreadInfo::OnCreateBody() {
    m_list = new CMultiListCtrl(this);
    platform::ui::SetControlId(m_list, kListId);
    m_hint = new QLabel(this);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setWordWrap(true);
    platform::ui::SetControlId(m_hint, 4027);
    m_btnOk = new CCxTextButton(this);
    m_btnCancel = new CCxTextButton(this);
    WireOkCancel(this, m_btnOk, m_btnCancel, [this] { OnConfirm(); });
    return 0;
}

bool CDlgThreadInfo::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    ApplyTexts();
    // FillRows indexes this list and SegmentAttrOfRow compares cell texts with it, so it must be
    // filled before the rows and keep its order.
    m_choices = {Text(12308), Text(12309), Text(12310)};
    InitEditRule();
    m_list->SetFullRowSelect(true);
    // Gives the list its real width, from which InitColumns computes the column width.
    OnSizeBody(0, width(), height());
    InitColumns();
    FillRows();
    // Clears the count but not the points. FillRows walks the points themselves, so it does not
    // depend on the count.
    m_points.count = 0;  // set again on OK
    return true;
}

void CDlgThreadInfo::ApplyTexts() {
    SkinOkCancel(m_btnOk, m_btnCancel, Text(11002), Text(11003));
    m_hint->setText(QString::fromStdWString(Text(12806) + L"," + Text(12810)));
    SetTitle(QString::fromStdWString(m_name));
}

// Base rule for the integer columns. FillRows copies it for each cell and replaces the length,
// value type and limits; the editable and range-check flags and the error texts carry over.
void CDlgThreadInfo::InitEditRule() {
    m_rule = CellEditRule{};
    m_rule.editable = true;
    m_rule.checkRange = true;
    m_rule.maxLength = 10;
    m_rule.valueType = 2;
    m_rule.SetFloatRange(0.0f, 180.0f);
    m_rule.errorTitle = Text(12701);
    m_rule.errorText = Text(12702) + L"[MIN]~[MAX]";
}

void CDlgThreadInfo::InitColumns() {
    const int titles[kColumns] = {12200, 12201, 12101, 12102, 12202, 12203, 12204, 12305, 12306, 12307};
    // A list 884 wide gives (884 - 12) / 10 = 87 for each column; 40 is the least.
    const int width = std::max(40, (m_list->width() - 12) / kColumns);
    for (int c = 0; c < kColumns; ++c) {
        std::wstring title = Text(titles[c]);
        // Text 12200 also starts each row label in FillRows; the suffix marks the column heading.
        if (c == 0) title += L"ID";
        m_list->InsertColumn(c, title, 2, width);
    }
}

void CDlgThreadInfo::FillRows() {
    m_list->DeleteAllItems();
    int row = 0;
    for (const RoutePoint& p : m_points.points) {
        m_list->InsertItem(row, Text(12200) + std::to_wstring(p.pointId));
        // A stored latitude of 31230000 with the south bit set becomes -31.23 and is shown as
        // -31.230000. Dividing by a double first means the sign is applied to a floating-point
        // value. The six decimals of %lf match the millionths stored, so the text keeps the full
        // resolution.
        const double lat = p.latitude / 1000000.0 * ((p.attribute & kSegmentSouth) ? -1 : 1);
        const double lng = p.longitude / 1000000.0 * ((p.attribute & kSegmentWest) ? -1 : 1);
        const std::wstring texts[kColumns] = {
            {},
            std::to_wstring(p.segmentId),
            platform::Format(L"%lf", lat),
            platform::Format(L"%lf", lng),
            std::to_wstring(p.width),
            m_choices[size_t(SegmentChoiceOfAttr(p.attribute))],
            std::to_wstring(p.tooLongSeconds),
            std::to_wstring(p.tooShortSeconds),
            std::to_wstring(p.maxSpeed),
            std::to_wstring(p.overspeedSeconds),
        };
        // Starts at 1 because InsertItem has already set column 0; texts[0] is only a filler that
        // keeps indexes equal to column numbers.
        for (int c = 1; c < kColumns; ++c) m_list->SetItemText(row, c, texts[c]);
        for (const ColumnRule& r : kRules) {
            CellEditRule rule = m_rule;
            rule.maxLength = r.length;
            rule.valueType = 1;
            rule.minValue = r.minimum;
            rule.maxValue = r.maximum;
            m_list->SetCellEditRule(row, r.column, rule);
        }
        m_list->SetCellEditRule(row, 2, CoordinateEditRule(true));
        m_list->SetCellEditRule(row, 3, CoordinateEditRule(false));
        // The cell gets a copy, so m_choices stays intact for the comparison in SegmentAttrOfRow.
        std::vector<std::wstring> choices = m_choices;
        m_list->SetCellCombo(row, 5, true, &choices, 10, SegmentChoiceOfAttr(p.attribute), false);
        ++row;
    }
}

void CDlgThreadInfo::OnSizeBody(int, int cx, int cy) {
    if (!m_list) return;
    const int top = TitleHeight() + 6;
    const int buttons = TdScaleByDpi(26), hint = TdScaleByDpi(40);
    // At scale 1 with cy = 440 the list ends at 350 and the hint runs from 360 to 400.
    m_list->setGeometry(8, top, std::max(0, cx - 16), std::max(0, cy - top - buttons - hint - 24));
    m_hint->setGeometry(8, cy - buttons - hint - 14, std::max(0, cx - 16), hint);
    PlaceOkCancelCorner(m_btnOk, m_btnCancel, cx, cy, TdScaleByDpi(80), buttons);
}

// Finds the choice by comparing the cell's text with the choice texts. Without a match, choice
// stays -1 and the attribute carries hemisphere bits only. The third choice with latitude -5 and
// longitude 120 gives 3 + 4 = 7.
uint8_t CDlgThreadInfo::SegmentAttrOfRow(int row) const {
    const std::wstring text = m_list->GetItemText(row, 5);
    int choice = -1;
    for (size_t i = 0; i < m_choices.size(); ++i)
        if (m_choices[i] == text) choice = int(i);
    return SegmentAttrOfChoice(choice, CellNumber(m_list, row, 2), CellNumber(m_list, row, 3));
}

// Compares the signed cell values; a list with no rows or one row passes.
bool CDlgThreadInfo::CheckHemispheres() const {
    std::vector<std::pair<double, double>> points;
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        points.emplace_back(CellNumber(m_list, row, 2), CellNumber(m_list, row, 3));
    return RouteHemispheresAgree(points);
}

void CDlgThreadInfo::OnConfirm() {
    if (!CheckHemispheres()) {
        ShowMsgTipEx(Text(12810).c_str(), L"", 0);
        return;
    }
    // The new list is built apart and moved into m_points at the end, so a refused OK changes
    // nothing.
    RoutePointList edited;
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        RoutePoint p;
        // Ids follow the row position; the id shown in column 0 is not read back.
        p.pointId = uint32_t(row);
        p.segmentId = uint32_t(CellInt(m_list, row, 1));
        p.latitude = CoordinateToMicro(m_list->GetItemText(row, 2));
        p.longitude = CoordinateToMicro(m_list->GetItemText(row, 3));
        // The narrowing casts here and below drop high bits without a check, so the ranges in
        // kRules must stay within these field types.
        p.width = uint8_t(CellInt(m_list, row, 4));
        p.attribute = SegmentAttrOfRow(row);
        p.tooLongSeconds = uint16_t(CellInt(m_list, row, 6));
        p.tooShortSeconds = uint16_t(CellInt(m_list, row, 7));
        p.maxSpeed = uint16_t(CellInt(m_list, row, 8));
        p.overspeedSeconds = uint8_t(CellInt(m_list, row, 9));
        edited.points.push_back(p);
    }
    edited.count = int(edited.points.size());
    m_points = std::move(edited);
    EndDialog(IDOK);
}
