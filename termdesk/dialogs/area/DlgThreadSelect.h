// CDlgThreadSelect: the route picker (popup, template 4006). Lists the user's
// map lines (map marks of type 4) in a CMultiListCtrl (4007): a check box and
// the name in column 0, "(n) points" in column 1. One route is ticked at a
// time (ticking a second clears the first); a double click on column 1 opens
// the segment editor (CDlgThreadInfo) over the row's points, and its result
// stays with that route while the picker runs. OK (4000) hands back the ticked
// route's points (its edited list, else the defaults of its mark, hemisphere
// bits from the mark's coordinate signs) and its mark id; with nothing ticked
// the result holds no points. The GpsFix box (4385) writes configuration item
// 353 at once and reloads the lines, converted or not.
//
// Entries and list rows: every reload rebuilds the rows, and each row carries
// its entry's mark id (row data), so a row never names an entry that a reload
// dropped. The route chosen before the run keeps the points handed in across
// reloads. The route dialog owns the picker for one modal run; UI thread only.
#pragma once

#include <optional>
#include <vector>

#include "termdesk/controls/DlgPopupBase.h"
#include "termdesk/frame/CommandHelpers.h"

class CCxTextButton;
class CGuiCheckBox;
class CMultiListCtrl;
class QLabel;
class QModelIndex;

class TERMDESK_API CDlgThreadSelect : public CDlgPopupBase {
public:
    static constexpr int kTemplateId = 4006;
    static constexpr int kListId = 4007;
    static constexpr int kGpsFixId = 4385;

    CDlgThreadSelect();
    ~CDlgThreadSelect() override;

    // Before the run: the route dialog's current points and chosen mark id.
    void SetResult(const RoutePointList& points, int markId);
    // After OK: the chosen route's points (count 0: none chosen) and mark id.
    RoutePointList GetResult() const { return m_result; }
    int ChosenMarkId() const { return m_nMarkId; }

    bool OnInitDialog() override;
    void OnOK() override {}  // only the OK button confirms
    void OnConfirm();
    void OnGpsFix();
    CMultiListCtrl* List() const { return m_list; }
    // The editor while it runs (null otherwise), so that a caller may watch it.
    class CDlgThreadInfo* Editor() const { return m_pEditor; }

protected:
    int OnCreateBody() override;
    void OnSizeBody(int type, int cx, int cy) override;
    intptr_t OnWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool* handled) override;

private:
    struct Entry {
        MarkPoints mark;
        std::optional<RoutePointList> edited;  // the segment editor's result
    };
    void ApplyTexts();
    void LoadRoutes();
    void FillRouteList();
    void ClearRoutes();
    void OnCheckClicked(int row, int column);
    void OnEditSegments(const QModelIndex& index);
    Entry* EntryOfRow(int row);
    RoutePointList PointsOf(const Entry& entry) const;

    CMultiListCtrl* m_list = nullptr;
    CGuiCheckBox* m_gpsFix = nullptr;
    CCxTextButton* m_btnOk = nullptr;
    CCxTextButton* m_btnCancel = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_hintHidden = nullptr;
    std::vector<Entry> m_entries;
    RoutePointList m_result;
    RoutePointList m_handedIn;   // the points handed in, for the chosen route's entry
    int m_nMarkId = 0;
    int m_nTickedMark = 0;       // mark id of the ticked row (0: none)
    int m_nLastRow = -1;         // the row whose box was set last
    class CDlgThreadInfo* m_pEditor = nullptr;
};
