/*
 * Loads the user's map lines into m_entries, shows one row for each and hands back the points of
 * the ticked one. A row finds its entry through the mark id stored as row data. m_nTickedMark
 * carries the tick across a rebuild, while m_nLastRow is the row to clear when another is ticked.
 * SetResult must come before the run, because OnInitDialog loads the entries against the mark id
 * and points it stores.
 */
#include "termdesk/dialogs/area/DlgThreadSelect.h"

#include <QLabel>

#include <memory>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/Language.h"
#include "basekit/model/VMgrMyMapInfomation.h"
#include "platform/core/Text.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/ControlHelpers.h"
#include "termdesk/controls/CxTextButton.h"
#include "termdesk/controls/EditMessages.h"
#include "termdesk/controls/GuiCheckBox.h"
#include "termdesk/controls/MultiListCtrl.h"
#include "termdesk/dialogs/area/AreaPicker.h"
#include "termdesk/dialogs/area/DlgThreadInfo.h"
#include "termdesk/dialogs/area/RoutePoints.h"

namespace {
std::wstring Text(int id) { return CLanguage::GetInstance()->GetString(id); }
constexpr int kMapLineType = 4;
}  // namespace

CDlgThreadSelect::CDlgThreadSelect() : CDlgPopupBase(kTemplateId, nullptr) {
    resize(TdScaleByDpi(420), TdScaleByDpi(400));
}

CDlgThreadSelect::~CDlgThreadSelect() { ClearRoutes(); }

// Two copies are kept because OnInitDialog clears the count of m_result. m_handedIn has its count
// taken from the points and serves each later reload. m_nTickedMark starts at the chosen mark and
// then follows the clicks, while m_nMarkId changes only on OK.
void CDlgThreadSelect::SetResult(const RoutePointList& points, int markId) {
    m_result = points;
    m_handedIn = points;
    m_handedIn.count = int(points.points.size());
    m_nMarkId = markId;
    m_nTickedMark = markId;
}

int CDlgThreadSelect::OnCreateBody() {
    m_list = new CMultiListCtrl(this);
    platform::ui::SetControlId(m_list, kListId);
    m_gpsFix = new CGuiCheckBox(this);
    platform::ui::SetControlId(m_gpsFix, kGpsFixId);
    m_hint = new QLabel(this);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setWordWrap(true);
    platform::ui::SetControlId(m_hint, 4383);
    m_hintHidden = new QLabel(this);
    m_hintHidden->setTextFormat(Qt::PlainText);
    platform::ui::SetControlId(m_hintHidden, 4384);
    m_hintHidden->hide();
    m_btnOk = new CCxTextButton(this);
    m_btnCancel = new CCxTextButton(this);
    WireOkCancel(this, m_btnOk, m_btnCancel, [this] { OnConfirm(); });
    // Qt does not emit clicked for setChecked, so a state set that way does not run OnGpsFix; a
    // user's click does.
    QObject::connect(m_gpsFix, &QAbstractButton::clicked, this, [this] { OnGpsFix(); });
    QObject::connect(m_list, &QAbstractItemView::doubleClicked, this,
                     [this](const QModelIndex& index) { OnEditSegments(index); });
    return 0;
}

bool CDlgThreadSelect::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    ApplyTexts();
    m_gpsFix->SetCheck(CConfigLumaraINI::GetInstance()->ReadIniInt(CFGID_MapIni_GpsFix_Setup808) != 0);
    m_list->SetFullRowSelect(true);
    // The column width below comes from the list's width, so the layout runs first: a list 404
    // wide gives two columns of 196.
    OnSizeBody(0, width(), height());
    const int width = std::max(60, (m_list->width() - 12) / 2);
    m_list->InsertColumn(0, Text(12100), 0, width);
    m_list->InsertColumn(1, Text(12410), 0, width);
    LoadRoutes();
    FillRouteList();
    // Cleared after loading, so the count stays 0 until OnConfirm finds a ticked route.
    m_result.count = 0;  // the points stay as handed in
    return false;
}

void CDlgThreadSelect::ApplyTexts() {
    SkinOkCancel(m_btnOk, m_btnCancel, Text(11002), Text(11003));
    m_hint->setText(QString::fromStdWString(Text(11020)));
    m_hintHidden->setText(QStringLiteral("仅保存选中项的修改参数"));
    m_gpsFix->setText(QString::fromStdWString(Text(11021)));
    SetTitle(QString::fromStdWString(Text(12407)));
}

void CDlgThreadSelect::OnSizeBody(int, int cx, int cy) {
    if (!m_list) return;
    const int top = TitleHeight() + 6, row = TdScaleByDpi(26), bw = TdScaleByDpi(80);
    // At scale 1 with cy = 400 the list ends at 324 and the switch starts at 334.
    m_list->setGeometry(8, top, std::max(0, cx - 16), std::max(0, cy - top - 2 * row - 24));
    // The switch and, beside it, the hint (wrapped when it needs more than its
    // row); the buttons alone in the bottom row.
    const int boxWidth = TdScaleByDpi(90), boxY = cy - 2 * row - 14;
    m_gpsFix->setGeometry(8, boxY, boxWidth, TdScaleByDpi(20));
    m_hint->setGeometry(16 + boxWidth, boxY - 4, std::max(0, cx - 24 - boxWidth), row + 4);
    PlaceOkCancelCorner(m_btnOk, m_btnCancel, cx, cy, bw, row);
}

// Also invalidates pointers from EntryOfRow. m_nTickedMark is left alone so that FillRouteList can
// tick the same route again.
void CDlgThreadSelect::ClearRoutes() {
    m_entries.clear();
    m_nLastRow = -1;
}

void CDlgThreadSelect::LoadRoutes() {
    ClearRoutes();
    CVMgrMyMapInfomation* store = CVMgrMyMapInfomation::GetInstance();
    int* ids = nullptr;
    int count = 0;
    // The mask has every bit set except bit 4, the map line type. The store hands over the id
    // array, which is released at the end of this method.
    store->GetAllMyMapMarkerEx(&ids, count, ~(1 << kMapLineType));
    // One line record is reused for all ids.
    auto line = std::make_unique<_tagGPSMapLine>();
    for (int i = 0; ids && i < count; ++i) {
        if (!store->FindMapLine(ids[i], *line)) continue;  // a line that cannot be read is left out
        Entry entry;
        entry.mark.markId = ids[i];
        entry.mark.name = store->GetMarkerName(line->Marker);
        // Read from the configuration and not from the box, so OnGpsFix must write the new value
        // before it reloads.
        const bool convert = CConfigLumaraINI::GetInstance()->ReadIniInt(CFGID_MapIni_GpsFix_Setup808) != 0;
        ParseMarkerPoints(line->Latitude, line->Longitude, &entry.mark, convert, line->Marker.MapType);
        // The chosen route keeps the points the route dialog handed in (its
        // count restored: the result's count is cleared after the first load).
        if (ids[i] == m_nMarkId && !m_handedIn.points.empty()) entry.edited = m_handedIn;
        m_entries.push_back(std::move(entry));
    }
    if (ids) BASEKIT_Release(ids);
}

// Rebuilds the rows from m_entries and ticks at most one, the first whose mark id equals
// m_nTickedMark; 0 means no route is ticked.
void CDlgThreadSelect::FillRouteList() {
    m_list->DeleteAllItems();
    m_nLastRow = -1;
    if (m_entries.empty()) return;
    // Holds back repainting while rows are added. The return for an empty list comes earlier, so
    // updates are not left switched off.
    m_list->setUpdatesEnabled(false);
    bool ticked = false;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        const int row = m_list->InsertItem(int(i), e.mark.name);
        const bool tick = !ticked && e.mark.markId == m_nTickedMark && m_nTickedMark != 0;
        m_list->SetCellCheck(row, 0, tick ? 1 : 0);
        m_list->SetItemText(row, 1, platform::Format(L"(%d) %s", e.mark.count, Text(11027).c_str()));
        // EntryOfRow casts this back to int and looks the entry up by it.
        m_list->SetItemData(row, uint32_t(e.mark.markId));
        if (tick) {
            m_nLastRow = row;
            ticked = true;
        }
    }
    m_list->setUpdatesEnabled(true);
}

// Returns null for a row outside the list or a mark id without an entry. The pointer leads into
// m_entries and is good only until the next reload.
CDlgThreadSelect::Entry* CDlgThreadSelect::EntryOfRow(int row) {
    if (row < 0 || row >= m_list->GetItemCount()) return nullptr;
    const int markId = int(m_list->GetItemData(row));
    for (Entry& e : m_entries)
        if (e.mark.markId == markId) return &e;
    return nullptr;
}

// Returns a copy: the edited list if there is one, even an empty one, otherwise defaults built
// afresh from the mark's coordinates.
RoutePointList CDlgThreadSelect::PointsOf(const Entry& entry) const {
    if (entry.edited) return *entry.edited;
    return DefaultRoutePoints(entry.mark.points);
}

intptr_t CDlgThreadSelect::OnWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool* handled) {
    if (msg == WM_XLISTCTRL_CHECKBOX_CLICKED) {
        *handled = true;
        OnCheckClicked(int(wParam), int(lParam));
        return 0;
    }
    return CDlgPopupBase::OnWindowMessage(msg, wParam, lParam, handled);
}

// Keeps a single row ticked. With row 1 ticked, ticking row 3 clears row 1 and sets m_nLastRow to
// 3. The comparison with row keeps a row from clearing its own tick.
void CDlgThreadSelect::OnCheckClicked(int row, int column) {
    if (m_list->GetCellCheck(row, column) == 1) {
        if (m_nLastRow >= 0 && m_nLastRow != row) m_list->SetCellCheck(m_nLastRow, column, 0);
        m_nLastRow = row;
        if (Entry* e = EntryOfRow(row)) m_nTickedMark = e->mark.markId;
    } else {
        m_nLastRow = -1;
        m_nTickedMark = 0;
        m_result.count = 0;
    }
}

void CDlgThreadSelect::OnEditSegments(const QModelIndex& index) {
    // Column 0 holds the check box, so a double click there does not open the editor.
    if (!index.isValid() || index.column() != 1) return;
    Entry* entry = EntryOfRow(index.row());
    if (!entry) return;
    // Copied before the modal run, since the entry pointer may no longer be valid after it.
    const int markId = entry->mark.markId;
    CDlgThreadInfo editor;
    editor.SetPairs(entry->mark.points);
    editor.SetPoints(PointsOf(*entry));
    editor.SetRouteName(entry->mark.name);
    m_pEditor = &editor;
    const int code = editor.DoModal();
    // The editor is a local object; resetting the pointer at once keeps Editor() from returning
    // one that is gone.
    m_pEditor = nullptr;
    if (code != IDOK) return;
    // Found again by mark id: the entries may not be where they were.
    for (Entry& e : m_entries)
        if (e.mark.markId == markId) e.edited = editor.GetResult();
}

// Takes the first ticked row that still has an entry. The count is set from the points, so it
// agrees with the list handed back.
void CDlgThreadSelect::OnConfirm() {
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        if (m_list->GetCellCheck(row, 0) != 1) continue;
        Entry* entry = EntryOfRow(row);
        if (!entry) continue;
        m_nMarkId = entry->mark.markId;
        m_result = PointsOf(*entry);
        m_result.count = int(m_result.points.size());
        EndDialog(IDOK);
        return;
    }
    // Nothing ticked: no points, so the route dialog treats the route as not chosen.
    m_result.count = 0;
    // m_nMarkId keeps its earlier value on this path, so a count of 0, not the mark id, says that
    // nothing was chosen.
    EndDialog(IDOK);
}

// Written first because LoadRoutes reads the setting back; the refill then ticks the same route by
// its mark id.
void CDlgThreadSelect::OnGpsFix() {
    CConfigLumaraINI::GetInstance()->WriteIniInt(CFGID_MapIni_GpsFix_Setup808, m_gpsFix->GetCheck() ? 1 : 0);
    LoadRoutes();
    FillRouteList();
}
