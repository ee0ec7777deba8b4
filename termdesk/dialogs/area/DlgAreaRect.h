// CDlgAreaRect: the rectangle picker (template 4008) over the user's map marks
// of type 2. Each row shows a mark with its first two points as the corners,
// all four coordinates editable; a mark of one point is no rectangle and is
// not listed, a mark of more points gives its first two. Confirming refuses
// (text 12810, the popup stays open) a checked rectangle whose two latitudes
// or two longitudes have opposite signs (CheckHemispheres). The caller's choice
// (Result) restores checks and corners. See CAreaPicker. UI thread only.
#pragma once

#include <vector>

#include "termdesk/dialogs/area/AreaBodies.h"
#include "termdesk/dialogs/area/AreaPicker.h"

class TERMDESK_API CDlgAreaRect : public CAreaPicker {
public:
    static constexpr int kTemplateId = 4008;
    static constexpr int kMarkType = 2;

    CDlgAreaRect();

    std::vector<PickedRect>& Result() { return m_vecResult; }
    void OnConfirm() override;
    // False (and text 12810 shown) when a checked row's corners lie in
    // different hemispheres; a corner on the equator or meridian passes.
    bool CheckHemispheres();

protected:
    void ApplyTexts() override;
    void InitColumns() override;
    void FillRows() override;
    int MinPoints() const override { return 2; }

private:
    std::vector<PickedRect> m_vecResult;
};
