/*
 * Lets the user check polygon marks and edit their vertices. Edited points live in the row's
 * record rather than in the list, so FillRows restores earlier points into the records,
 * OnEditPoints changes them there and OnConfirm copies them out.
 */
#include "termdesk/dialogs/area/DlgAreaPoligon.h"

#include <QMouseEvent>

#include <map>

#include "basekit/foundation/core/HostCallbacks.h"
#include "platform/core/Text.h"
#include "termdesk/controls/MultiListCtrl.h"
#include "termdesk/dialogs/area/DlgPoligonInfo.h"
#include "termdesk/frame/CommandForm.h"

using cmdform::LangText;

CDlgAreaPoligon::CDlgAreaPoligon() : CAreaPicker(kTemplateId, kMarkType, 420, 400) {
    m_bRedrawWhileFilling = false;
    m_bShadow = false;
}

void CDlgAreaPoligon::InitColumns() {
    AddColumns({LangText(12100), LangText(12410)});
    // Qt delivers an item view's mouse events to its viewport, so a filter on the list itself
    // would miss the double click.
    List()->viewport()->installEventFilter(this);
}

void CDlgAreaPoligon::FillRows() {
    std::map<int, const PickedPolygon*> chosen;
    for (const PickedPolygon& p : m_vecResult) chosen.emplace(p.markId, &p);
    for (int i = 0; i < int(m_vecRecords.size()); ++i) {
        MarkPoints& record = m_vecRecords[size_t(i)];
        const int row = InsertRecordRow(i);
        List()->SetItemText(row, 1, platform::Format(L"(%d) %s", record.count, LangText(11027).c_str()));
        if (auto it = chosen.find(record.markId); it != chosen.end()) {
            List()->SetCellCheck(row, 0, 1);
            record.points = it->second->vertices;  // the row keeps the mark's own count
        }
    }
}

bool CDlgAreaPoligon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == List()->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // The event position is already in viewport coordinates, which is what indexAt expects.
        const QModelIndex at = List()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (at.isValid()) OnEditPoints(at.row(), at.column());
        // Consumes the double click so that the list does not act on it as well.
        return true;
    }
    return CAreaPicker::eventFilter(watched, event);
}

void CDlgAreaPoligon::OnEditPoints(int row, int column) {
    // Only the point-count column opens the editor.
    if (row < 0 || row >= List()->GetItemCount() || column != 1) return;
    MarkPoints* record = RowRecord(row);
    if (!record) return;
    CDlgPoligonInfo editor;
    editor.SetPoints(*record);
    // The editor's points reach the record on OK; any other result leaves it unchanged.
    if (editor.DoModal() == IDOK) editor.GetPoints(record);
}

void CDlgAreaPoligon::OnConfirm() {
    SetFenceLevel(ComboFenceLevel());
    m_vecResult.clear();
    m_strSummary = LangText(12514);
    const std::vector<int> rows = CheckedRows();
    // All checked rows are tested before any is taken, so a refusal never leaves a partial result.
    for (int row : rows) {
        if (!CDlgPoligonInfo::SameHemisphere(RowRecord(row)->points)) {
            ShowMsgTipEx(LangText(12810).c_str(), L"", 0);
            return;
        }
    }
    std::wstring firstName;
    for (int row : rows) {
        if (m_vecResult.empty()) firstName = List()->GetItemText(row, 0);
        const MarkPoints* record = RowRecord(row);
        m_vecResult.push_back({record->markId, record->points});
    }
    FinishConfirm(int(m_vecResult.size()), firstName);
}
