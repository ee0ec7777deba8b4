/*
 * Runs a popup that lists stored map marks with check boxes, leaving columns, rows and
 * confirmation to derived pickers. OnCreateBody makes the controls; OnInitDialog then sets texts,
 * layout, columns and switches before the first FillList. FillList filters the store's marks into
 * m_vecRecords and has FillRows show them, each row finding its record through its item data.
 * Changing the fence level or the coordinate switch runs FillList again, which replaces records
 * and rows, so ticks and cell edits are lost. The free functions are helpers for buttons, combos,
 * texts and edit rules.
 */
#include "termdesk/dialogs/area/AreaPicker.h"

#include <QComboBox>
#include <QLabel>

#include <cstring>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/model/VMgrMyMapInfomation.h"
#include "platform/core/Text.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/ControlHelpers.h"
#include "termdesk/controls/CxButton.h"
#include "termdesk/controls/GuiCheckBox.h"
#include "termdesk/controls/MultiListCtrl.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/frame/CommandForm.h"

using cmdform::LangText;

namespace {
constexpr int kMargin = 8;
constexpr int kBottomRow = 34;  // the row of the switches and buttons
constexpr int kHintHeight = 64;

// A fixed-width text field of the marker record (not always terminated).
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
}  // namespace

std::wstring AreaText(int id, const wchar_t* caption) {
    std::wstring text = LangText(id);
    return text.empty() ? std::wstring(caption) : text;
}

CellEditRule CoordinateEditRule(bool latitude) {
    CellEditRule rule;
    rule.editable = true;
    rule.checkRange = true;
    rule.maxLength = 11;
    rule.valueType = 2;
    const float limit = latitude ? 90.0f : 180.0f;
    rule.SetFloatRange(-limit, limit);
    rule.errorTitle = LangText(12701);
    rule.errorText = LangText(12702) + L"[MIN]~[MAX]";
    return rule;
}

void PlaceOkCancel(QWidget* ok, QWidget* cancel, int cx, int bottom, int rowHeight) {
    // A button that has no size yet is laid out as 75 by 24.
    const int bw = ok->width() > 0 ? ok->width() : 75;
    const int bh = ok->height() > 0 ? ok->height() : 24;
    const int by = bottom + (rowHeight - bh) / 2;
    cancel->setGeometry(cx - kMargin - bw, by, bw, bh);
    // For cx 400 and bw 75, Cancel starts at 317 and OK at 234, leaving 8 between them and 8 at
    // the right edge.
    ok->setGeometry(cx - 2 * kMargin - 2 * bw, by, bw, bh);
}

void PlaceOkCancelCorner(QWidget* ok, QWidget* cancel, int cx, int cy, int bw, int bh) {
    ok->setGeometry(cx - 2 * bw - 20, cy - bh - 8, bw, bh);
    cancel->setGeometry(cx - bw - 10, cy - bh - 8, bw, bh);
}

void WireOkCancel(CDlgPopupBase* popup, CCxButton* ok, CCxButton* cancel, std::function<void()> onOk) {
    platform::ui::SetControlId(ok, CAreaPicker::kOkId);
    platform::ui::SetControlId(cancel, CAreaPicker::kCancelId);
    // Passing popup as the context object makes Qt drop the connection when the popup is
    // destroyed, so onOk cannot run after that.
    QObject::connect(ok, &QAbstractButton::clicked, popup, std::move(onOk));
    QObject::connect(cancel, &QAbstractButton::clicked, popup, [popup] { popup->EndDialog(IDCANCEL); });
}

void SkinOkCancel(CCxButton* ok, CCxButton* cancel, const std::wstring& okText, const std::wstring& cancelText) {
    ok->SetSkin();
    ok->SetText(okText.c_str());
    cancel->SetSkin();
    cancel->SetText(cancelText.c_str());
}

void FillFenceTypeCombo(QComboBox* combo, int level, bool xinJiang) {
    if (!combo) return;
    combo->clear();
    const int last = xinJiang ? 4 : -1;
    // The level is stored as item data because it differs from the index: level -1 sits at index
    // 0. ComboFenceLevel reads the data back.
    for (int l = -1; l <= last; ++l) combo->addItem(QString::fromStdWString(FenceTypeName(l)), l);
    if (SelectComboByData(combo, level) < 0) combo->setCurrentIndex(0);
}

bool FenceLevelListsMark(int level, int fenceClass) {
    if (level == -1) return true;
    if (level == 0) return fenceClass < 2 || fenceClass > 5;
    // Level 1 takes class 2 and level 4 takes class 5, which together cover exactly the classes
    // that level 0 leaves out.
    return fenceClass == level + 1;
}

CAreaPicker::CAreaPicker(int templateId, int markType, int width, int height)
    : CDlgPopupBase(templateId, nullptr), m_nMarkType(markType) {
    resize(TdScaleByDpi(width), TdScaleByDpi(height));
}

CAreaPicker::~CAreaPicker() = default;

int CAreaPicker::OnCreateBody() {
    m_pList = new CMultiListCtrl(this);
    platform::ui::SetControlId(m_pList, kListId);
    m_pFenceLabel = cmdform::Label(this, kFenceLabelId, kMargin, 0, 70);
    m_pFenceLabel->setText(QStringLiteral("围栏类型"));
    m_pFenceCombo = cmdform::DropList(this, kFenceComboId, 0, 0, 160);
    m_pCount = cmdform::Label(this, kCountId, 0, 0, 120);
    m_pCount->setText(QStringLiteral("0"));
    m_pHint = cmdform::Label(this, kHintId, 0, 0, 10, kHintHeight);
    m_pHint->setWordWrap(true);
    // Stays hidden until SetHint shows it; OnSizeBody reserves no room for a hidden hint.
    m_pHint->hide();
    m_pGpsFix = cmdform::Check(this, kGpsFixId, 0, 0, 110);
    m_pGpsFix->setText(QStringLiteral("GpsFix"));
    m_pSelectAll = cmdform::Check(this, kSelectAllId, 0, 0, 90);
    m_pSelectAll->setText(QStringLiteral("全选"));
    m_btnOk = new CCxButton(this);
    m_btnCancel = new CCxButton(this);
    WireOkCancel(this, m_btnOk, m_btnCancel, [this] { OnConfirm(); });
    QObject::connect(m_pSelectAll, &QAbstractButton::clicked, this, [this] { OnSelectAll(); });
    QObject::connect(m_pGpsFix, &QAbstractButton::clicked, this, [this] { OnGpsFix(); });
    // Qt emits activated only when the user picks an item, so filling the combo from code does not
    // start a FillList.
    QObject::connect(m_pFenceCombo, &QComboBox::activated, this, [this](int) { OnFenceLevelChanged(); });
    return 0;
}

bool CAreaPicker::OnInitDialog() {
    // Without the shadow the popup base's own initialisation is bypassed and CDialogBase's is
    // called directly.
    if (m_bShadow) CDlgPopupBase::OnInitDialog();
    else CDialogBase::OnInitDialog();
    ApplyTexts();
    m_pList->SetFullRowSelect(true);
    m_pList->setShowGrid(true);
    OnSizeBody(0, width(), height());  // the list's width gives the columns theirs
    InitColumns();
    CConfigLumaraINI* config = CConfigLumaraINI::GetInstance();
    m_pGpsFix->SetCheck(config->ReadIniInt(CFGID_MapIni_GpsFix_Setup808) != 0);
    const bool xinJiang = config->ReadIniInt(CFGID_XinJiang) != 0;
    m_pFenceLabel->setVisible(xinJiang);
    m_pCount->setVisible(xinJiang);
    m_pFenceCombo->setVisible(xinJiang);
    // Must come before FillList, which takes its filter level from the combo's current item and
    // not from m_nFenceLevel.
    FillFenceTypeCombo(m_pFenceCombo, m_nFenceLevel, xinJiang);
    FillList();
    return true;
}

void CAreaPicker::ApplyTexts() {
    SkinOkCancel(m_btnOk, m_btnCancel, AreaText(11002, L"确定"), AreaText(11003, L" 取消"));
    m_pSelectAll->setText(QString::fromStdWString(AreaText(11025, L"全选")));
    m_pGpsFix->setText(QString::fromStdWString(AreaText(11021, L"GpsFix")));
    // The title bar names what the popup is for: the text of the pick button
    // that opens it.
    SetTitle(QString::fromStdWString(AreaText(12514, L"请选择区域")));
}

void CAreaPicker::SetHint(const std::vector<std::pair<int, const wchar_t*>>& lines) {
    std::wstring text;
    for (const auto& [id, fallback] : lines) {
        if (!text.empty()) text += L"\n";
        text += AreaText(id, fallback);
    }
    m_pHint->setText(QString::fromStdWString(text));
    m_pHint->show();
    // Lays the popup out again, because the list must now give up 68 pixels (64 for the hint and 4
    // of gap).
    OnSizeBody(0, width(), height());
}

void CAreaPicker::OnSizeBody(int, int cx, int cy) {
    // The list is null until OnCreateBody has run; a size call before that has nothing to place.
    if (!m_pList) return;
    int top = TitleHeight() + kMargin;
    // Asks isHidden and not isVisible: a child is never visible before its popup is shown, so
    // isVisible would drop this row from a layout made during initialisation.
    if (m_pFenceCombo && !m_pFenceCombo->isHidden()) {
        m_pFenceLabel->move(kMargin, top + 2);
        m_pFenceCombo->move(kMargin + 74, top);
        m_pCount->move(kMargin + 250, top + 2);
        top += 30;
    }
    const int hint = m_pHint && !m_pHint->isHidden() ? kHintHeight + 4 : 0;
    const int bottom = cy - kBottomRow;
    // With cy 400 the button row starts at 366. A shown hint then starts at 298 and the list ends
    // at 294; without a hint the list ends at 362. The max calls keep a very small popup from
    // producing negative sizes.
    m_pList->setGeometry(kMargin, top, std::max(0, cx - 2 * kMargin), std::max(0, bottom - hint - top - 4));
    if (hint) m_pHint->setGeometry(kMargin, bottom - hint, std::max(0, cx - 2 * kMargin), kHintHeight);
    const int rowY = bottom + (kBottomRow - 20) / 2;
    m_pGpsFix->move(kMargin, rowY);
    m_pSelectAll->move(kMargin + 120, rowY);
    PlaceOkCancel(m_btnOk, m_btnCancel, cx, bottom, kBottomRow);
}

void CAreaPicker::AddColumns(const std::vector<std::wstring>& titles) {
    const int n = int(titles.size());
    // A list 412 wide with 4 titles gives columns of 100; none gets narrower than 20. The test on
    // n avoids a division by zero when there are no titles.
    const int w = n > 0 ? std::max(20, (m_pList->width() - 12) / n) : 0;
    for (int c = 0; c < n; ++c) m_pList->InsertColumn(c, titles[c], 2, w);
}

void CAreaPicker::FillList() {
    const int level = ComboFenceLevel();
    // Pointers obtained from RowRecord before this point are invalid from here on.
    m_vecRecords.clear();
    CVMgrMyMapInfomation* store = CVMgrMyMapInfomation::GetInstance();
    const bool convert = CConfigLumaraINI::GetInstance()->ReadIniInt(CFGID_MapIni_GpsFix_Setup808) != 0;
    int* ids = nullptr;
    int count = 0;
    const int types[] = {m_nMarkType};
    store->GetAllMyMapMarkerExFormType(&ids, count, types, 1);
    for (int i = 0; i < count; ++i) {
        _tagGPSMapMarker mark;
        // An id whose mark the store cannot find is skipped, not treated as an error.
        if (!store->FindMapMarker(ids[i], mark)) continue;
        int32_t fenceClass = 0;
        // Copies the raw bytes, so the field's type and alignment do not matter.
        std::memcpy(&fenceClass, mark.Reserved8, sizeof(fenceClass));
        if (!FenceLevelListsMark(level, fenceClass)) continue;
        const std::string lats = FieldText(mark.Latitude, sizeof(mark.Latitude));
        const std::string lngs = FieldText(mark.Longitude, sizeof(mark.Longitude));
        if (lats.empty() || lngs.empty()) continue;  // no point
        MarkPoints record;
        record.markId = ids[i];
        record.name = store->GetMarkerName(mark);
        // The points are parsed into the record first, and the returned count decides whether the
        // mark is listed; a derived picker raises the minimum through MinPoints.
        if (ParseMarkerPoints(lats.c_str(), lngs.c_str(), &record, convert, mark.MapType) < MinPoints()) continue;
        m_vecRecords.push_back(std::move(record));
    }
    // The id array is released here by hand, so the loop above must skip marks with continue and
    // never return early.
    BASEKIT_Release(ids);
    m_pCount->setText(QString::fromStdWString(platform::Format(L"数量: %d", int(m_vecRecords.size()))));
    // With m_bRedrawWhileFilling off, painting is suspended while the rows are replaced; the
    // matching call below must always be reached or the list stays frozen.
    if (!m_bRedrawWhileFilling) m_pList->setUpdatesEnabled(false);
    m_pList->DeleteAllItems();
    FillRows();
    if (!m_bRedrawWhileFilling) m_pList->setUpdatesEnabled(true);
}

int CAreaPicker::InsertRecordRow(int record) {
    const int row = m_pList->InsertItem(m_pList->GetItemCount(), m_vecRecords[size_t(record)].name);
    m_pList->SetCellCheck(row, 0, 0);
    // Record 0 is stored as 1 and record 4 as 5, which keeps 0 free to mean no record.
    m_pList->SetItemData(row, uint32_t(record + 1));
    m_pList->SetCellToolTip(row, 0, m_vecRecords[size_t(record)].name);
    return row;
}

MarkPoints* CAreaPicker::RowRecord(int row) {
    const uint32_t data = m_pList->GetItemData(row);
    // With 3 records the values 1 to 3 are accepted; 0 and 4 give null.
    if (data == 0 || data > m_vecRecords.size()) return nullptr;
    return &m_vecRecords[data - 1];
}

void CAreaPicker::SetCoordinateCell(int row, int column, const std::wstring& text, bool latitude) {
    m_pList->SetItemText(row, column, text);
    m_pList->SetCellEditRule(row, column, CoordinateEditRule(latitude));
    m_pList->SetCellToolTip(row, column, text);
}

std::vector<int> CAreaPicker::CheckedRows() const {
    std::vector<int> rows;
    // RowRecord is not const because it hands out a writable record; here the result is only
    // tested for null.
    auto* self = const_cast<CAreaPicker*>(this);
    for (int row = 0; row < m_pList->GetItemCount(); ++row)
        if (m_pList->GetCellCheck(row, 0) == 1 && self->RowRecord(row)) rows.push_back(row);
    return rows;
}

int CAreaPicker::ComboFenceLevel() const {
    // Without this test an empty combo would yield invalid data that converts to 0, and FillList
    // would filter by level 0 instead of listing all.
    if (!m_pFenceCombo || m_pFenceCombo->currentIndex() < 0) return -1;
    return m_pFenceCombo->currentData().toInt();
}

void CAreaPicker::FinishConfirm(int count, const std::wstring& firstName) {
    // Three elements with the first named "A" give "(3)A". With none the previous summary stays,
    // and the popup still ends with IDOK.
    if (count > 1) m_strSummary = platform::Format(L"(%d)%s", count, firstName.c_str());
    else if (count == 1) m_strSummary = firstName;
    EndDialog(IDOK);
}

void CAreaPicker::OnSelectAll() {
    const int state = m_pSelectAll->GetCheck() ? 1 : 0;
    // Ticks rows without a record as well; CheckedRows leaves those out later.
    for (int row = 0; row < m_pList->GetItemCount(); ++row) m_pList->SetCellCheck(row, 0, state);
    m_pList->viewport()->update();
}

// The new level stays in the combo; m_nFenceLevel is not changed here.
void CAreaPicker::OnFenceLevelChanged() { FillList(); }

void CAreaPicker::OnGpsFix() {
    // Written before FillList because FillList reads the switch from the configuration and not
    // from the box. Cancelling the popup does not restore the old value.
    CConfigLumaraINI::GetInstance()->WriteIniInt(CFGID_MapIni_GpsFix_Setup808, m_pGpsFix->GetCheck() ? 1 : 0);
    FillList();
}
