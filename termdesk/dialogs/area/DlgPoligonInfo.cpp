/*
 * Fills a grid from a copy of one polygon's vertices and lets the user edit the coordinates as
 * text. Until OK, edits live only in the grid. OK gathers the rows, tests them with SameHemisphere
 * and only then replaces the points of the copy, which the caller fetches afterwards. The controls
 * must exist before OnInitDialog fills them.
 */
#include "termdesk/dialogs/area/DlgPoligonInfo.h"

#include <QLabel>

#include <cwchar>

#include "basekit/foundation/core/HostCallbacks.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/ControlHelpers.h"
#include "termdesk/controls/CxButton.h"
#include "termdesk/controls/MultiListCtrl.h"
#include "termdesk/dialogs/area/AreaPicker.h"
#include "termdesk/frame/CommandForm.h"

using cmdform::LangText;

namespace {
constexpr int kMargin = 8;
constexpr int kHintHeight = 70;
constexpr int kBottomRow = 34;

// Text that does not start with a number reads as 0, so an empty cell counts as 0 in the sign
// test.
double Number(const std::wstring& text) { return std::wcstod(text.c_str(), nullptr); }
}  // namespace

CDlgPoligonInfo::CDlgPoligonInfo() : CDlgPopupBase(kTemplateId, nullptr) {
    resize(TdScaleByDpi(420), TdScaleByDpi(400));
}

CDlgPoligonInfo::~CDlgPoligonInfo() = default;

// A negative product means opposite signs: latitudes 31.2 and -0.5 give -15.6 and are refused. A
// single vertex never enters the loop and passes.
bool CDlgPoligonInfo::SameHemisphere(const CoordinatePairs& points) {
    if (points.empty()) return false;
    for (size_t i = 1; i < points.size(); ++i) {
        if (Number(points[i].first) * Number(points[i - 1].first) < 0) return false;
        if (Number(points[i].second) * Number(points[i - 1].second) < 0) return false;
    }
    return true;
}

int CDlgPoligonInfo::OnCreateBody() {
    m_pList = new CMultiListCtrl(this);
    platform::ui::SetControlId(m_pList, kListId);
    // The position and width given here are placeholders; OnSizeBody sets the real ones.
    m_pHint = cmdform::Label(this, kHintId, 0, 0, 10, kHintHeight);
    m_pHint->setWordWrap(true);
    m_btnOk = new CCxButton(this);
    m_btnCancel = new CCxButton(this);
    WireOkCancel(this, m_btnOk, m_btnCancel, [this] { OnConfirm(); });
    return 0;
}

bool CDlgPoligonInfo::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    SkinOkCancel(m_btnOk, m_btnCancel, AreaText(11002, L"确定"), AreaText(11003, L" 取消"));
    m_pHint->setText(QString::fromStdWString(
        AreaText(12807, L"提示：经度(-180.0~180),纬度(-90~90)") + L"\n" + AreaText(12808, L"正值：东经，北纬") + L"\n" +
        AreaText(12809, L"负值：西经，南纬") + L"\n" +
        AreaText(12810, L"所有的点共用区域属性，即同为东经或西经，同为北纬或南纬")));
    m_pList->SetFullRowSelect(true);
    m_pList->setShowGrid(true);
    // The layout has to run before the next line, which derives the column width from the list's
    // width. In a dialog 420 wide the list gets 404, so each column is (404 - 12) / 3 = 130.
    OnSizeBody(0, width(), height());
    const int w = std::max(20, (m_pList->width() - 12) / 3);
    m_pList->InsertColumn(0, LangText(11007), 2, w);
    m_pList->InsertColumn(1, LangText(12101), 2, w);
    m_pList->InsertColumn(2, LangText(12102), 2, w);
    const CellEditRule latitude = CoordinateEditRule(true), longitude = CoordinateEditRule(false);
    for (size_t i = 0; i < m_record.points.size(); ++i) {
        const int row = m_pList->InsertItem(int(i), LangText(12200) + std::to_wstring(i + 1));
        m_pList->SetItemText(row, 1, m_record.points[i].first);
        m_pList->SetCellEditRule(row, 1, latitude);
        m_pList->SetItemText(row, 2, m_record.points[i].second);
        m_pList->SetCellEditRule(row, 2, longitude);
    }
    SetTitle(QString::fromStdWString(m_record.name));
    return true;
}

void CDlgPoligonInfo::OnSizeBody(int, int cx, int cy) {
    // A resize can come before OnCreateBody has made the list.
    if (!m_pList) return;
    const int top = TitleHeight() + kMargin;
    const int bottom = cy - kBottomRow;
    // With cy = 400, bottom is 366, the hint starts at 292 and the list ends at 288, four pixels
    // above it.
    m_pList->setGeometry(kMargin, top, std::max(0, cx - 2 * kMargin), std::max(0, bottom - kHintHeight - 4 - top - 4));
    m_pHint->setGeometry(kMargin, bottom - kHintHeight - 4, std::max(0, cx - 2 * kMargin), kHintHeight);
    PlaceOkCancel(m_btnOk, m_btnCancel, cx, bottom, kBottomRow);
}

void CDlgPoligonInfo::OnConfirm() {
    // Collected in a local list, so a refusal leaves m_record as it was.
    CoordinatePairs rows;
    for (int row = 0; row < m_pList->GetItemCount(); ++row)
        rows.emplace_back(m_pList->GetItemText(row, 1), m_pList->GetItemText(row, 2));
    if (!SameHemisphere(rows)) {
        ShowMsgTipEx(LangText(12810).c_str(), L"", 0);
        return;
    }
    // The count is taken before the move, which leaves rows in an unspecified state. The record's
    // other fields, such as the name, go back as handed in.
    m_record.count = int(rows.size());
    m_record.points = std::move(rows);
    EndDialog(IDOK);
}
