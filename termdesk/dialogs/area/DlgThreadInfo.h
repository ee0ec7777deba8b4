// CDlgThreadInfo: the segment editor of a route (popup, template 4007), opened
// from the route picker by a double click. One row per inflection point in a
// CMultiListCtrl (4007): the point id (fixed), then the segment id, latitude,
// longitude, width, segment attribute (a drop-down cell over the three choices
// "driving time", "speed limit", "both"), the too-long and too-short thresholds,
// the maximum speed and the overspeed duration, each cell with its own edit rule.
// Coordinates show the point's hemisphere as their sign (bits 2 and 3 of the
// segment attribute), so that a route is read back as it was handed in.
// OK (4000) refuses rows in different hemispheres (text 12810) and otherwise
// hands back a new list: point ids 0..n-1, the cells read back, the segment
// attribute = choice + 4 south + 8 west. Cancel (3032) changes nothing.
// The picker owns the editor for one modal run; UI thread only.
#pragma once

#include <string>
#include <vector>

#include "termdesk/controls/CellEditRule.h"
#include "termdesk/controls/DlgPopupBase.h"
#include "termdesk/frame/CommandHelpers.h"

class CCxTextButton;
class CMultiListCtrl;
class QLabel;

class TERMDESK_API CDlgThreadInfo : public CDlgPopupBase {
public:
    static constexpr int kTemplateId = 4007;
    static constexpr int kListId = 4007;
    static constexpr int kColumns = 10;

    CDlgThreadInfo();

    // Before the run: the mark's coordinate pairs (carried along) and the list to edit.
    void SetPairs(const CoordinatePairs& pairs) { m_pairs = pairs; }
    void SetPoints(const RoutePointList& points) { m_points = points; }
    void SetRouteName(const std::wstring& name) { m_name = name; }
    // After OK: the edited list.
    RoutePointList GetResult() const { return m_points; }
    const CoordinatePairs& Pairs() const { return m_pairs; }

    bool OnInitDialog() override;
    void OnOK() override {}  // Enter ends a cell's edit, never the editor
    void OnConfirm();
    CMultiListCtrl* List() const { return m_list; }
    // The choice texts 12308, 12309, 12310 in their order.
    const std::vector<std::wstring>& Choices() const { return m_choices; }

protected:
    int OnCreateBody() override;
    void OnSizeBody(int type, int cx, int cy) override;

private:
    void ApplyTexts();
    void InitEditRule();
    void InitColumns();
    void FillRows();
    uint8_t SegmentAttrOfRow(int row) const;
    bool CheckHemispheres() const;

    CMultiListCtrl* m_list = nullptr;
    CCxTextButton* m_btnOk = nullptr;
    CCxTextButton* m_btnCancel = nullptr;
    QLabel* m_hint = nullptr;
    CoordinatePairs m_pairs;
    RoutePointList m_points;
    std::wstring m_name;
    std::vector<std::wstring> m_choices;
    CellEditRule m_rule;
};
