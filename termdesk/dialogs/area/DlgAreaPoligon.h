// CDlgAreaPoligon: the polygon picker (template 4009) over the user's map marks
// of type 3. Each row shows a mark and its number of points; a double click on
// that cell opens the vertex editor (CDlgPoligonInfo) on the mark's record, and
// its edits replace the record's points. The caller's choice (Result) restores
// the checks and the points it confirmed last time. Confirming takes the
// checked rows' mark ids and points; a checked polygon whose vertices lie in
// different hemispheres is refused with text 12810 and the popup stays open.
// Plain dialog start-up (no drop shadow). See CAreaPicker. UI thread only.
#pragma once

#include <vector>

#include "termdesk/dialogs/area/AreaBodies.h"
#include "termdesk/dialogs/area/AreaPicker.h"

class TERMDESK_API CDlgAreaPoligon : public CAreaPicker {
public:
    static constexpr int kTemplateId = 4009;
    static constexpr int kMarkType = 3;

    CDlgAreaPoligon();

    std::vector<PickedPolygon>& Result() { return m_vecResult; }
    void OnConfirm() override;
    // The double click on a row's point count: the vertex editor, modally.
    void OnEditPoints(int row, int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void InitColumns() override;
    void FillRows() override;

private:
    std::vector<PickedPolygon> m_vecResult;
};
