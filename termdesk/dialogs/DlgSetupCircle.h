// CDlgSetupCircle: the circle-area setting (0x8600), template 3000, window
// kind 0. The user picks circle centres from the map marks (CDlgAreaCenter),
// fills in the attributes, radius, time window and speed limits, and each
// target gets one command per centre: {"Count":1,"Item":[{... "Radius","WD",
// "JD"}],"Setup":k} with "ID" = area ID + the centre's position. The form is
// CAreaSetupDlg's with the radius row (3025, 3018, 4009). The main window
// owns it; UI thread only.
#pragma once

#include <vector>

#include "termdesk/dialogs/area/AreaSetupDlg.h"

class TERMDESK_API CDlgSetupCircle : public CAreaSetupDlg {
public:
    static constexpr int kTemplateId = 3000;
    static constexpr int kMsgId = 0x8600;
    static constexpr int kRadiusId = 3018;

    CDlgSetupCircle();

    const std::vector<PickedCenter>& Centers() const { return m_vecCenters; }

protected:
    void ApplyTexts() override;
    int ItemCount() const override { return int(m_vecCenters.size()); }
    int ItemMarkId(int index) const override { return m_vecCenters[size_t(index)].markId; }
    bool RunPicker(std::wstring* latitude, std::wstring* longitude, std::wstring* summary) override;
    std::optional<Json::Value> BuildItemBody(const AreaItemCommon& common, int index) const override;
    bool CheckItems() const override;
    bool CheckRadius() override;
    std::wstring RadiusLine() const override;
    void ReadRadius() override;

private:
    std::vector<PickedCenter> m_vecCenters;
    std::wstring m_strRadius = L"0";
};
