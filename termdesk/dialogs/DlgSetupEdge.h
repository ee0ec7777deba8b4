// CDlgSetupEdge: the rectangle-area setting (0x8602), template 4002, window
// kind 1: the circle form without the radius, with rectangles picked from the
// map marks (CDlgAreaRect). Each target gets one command per rectangle,
// {"Count":1,"Item":[{... "LWD","LJD","RWD","RJD"}],"Setup":k}. The main
// window owns it; UI thread only.
#pragma once

#include <vector>

#include "termdesk/dialogs/area/AreaSetupDlg.h"

class TERMDESK_API CDlgSetupEdge : public CAreaSetupDlg {
public:
    static constexpr int kTemplateId = 4002;
    static constexpr int kMsgId = 0x8602;

    CDlgSetupEdge();

    const std::vector<PickedRect>& Rects() const { return m_vecRects; }

protected:
    int ItemCount() const override { return int(m_vecRects.size()); }
    int ItemMarkId(int index) const override { return m_vecRects[size_t(index)].markId; }
    bool RunPicker(std::wstring* latitude, std::wstring* longitude, std::wstring* summary) override;
    std::optional<Json::Value> BuildItemBody(const AreaItemCommon& common, int index) const override;
    bool CheckItems() const override;

private:
    std::vector<PickedRect> m_vecRects;
};
