// CDlgAreaCenter: the circle-centre picker (template 4005) over the user's map
// marks of type 10. Each row shows a mark with the latitude and longitude of
// its first point, both editable; a mark of several points gives its first as
// the centre. The caller's choice (Result, set before the run) restores the
// checks and the coordinates it confirmed last time; OK replaces it with the
// checked rows' mark ids and coordinate texts. See CAreaPicker for the rest.
// UI thread only.
#pragma once

#include <vector>

#include "termdesk/dialogs/area/AreaBodies.h"
#include "termdesk/dialogs/area/AreaPicker.h"

class TERMDESK_API CDlgAreaCenter : public CAreaPicker {
public:
    static constexpr int kTemplateId = 4005;
    static constexpr int kMarkType = 10;

    CDlgAreaCenter();

    std::vector<PickedCenter>& Result() { return m_vecResult; }
    void OnConfirm() override;

protected:
    void ApplyTexts() override;
    void InitColumns() override;
    void FillRows() override;

private:
    std::vector<PickedCenter> m_vecResult;
};
