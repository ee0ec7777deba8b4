// CDlgSetupPoligon: the polygon-area setting (0x8604), template 4011, window
// kind 2: the area form without setting kind and radius, with polygons picked
// from the map marks (CDlgAreaPoligon, whose vertex editor is
// CDlgPoligonInfo). Each target gets one command per polygon, its keys at the
// top level: {"ATTR","BTM","ETM","ID","MSPD","OSTM","PAR":[{"JD","WD"}],"PCT"}.
// The main window owns it; UI thread only.
#pragma once

#include <vector>

#include "termdesk/dialogs/area/AreaSetupDlg.h"

class TERMDESK_API CDlgSetupPoligon : public CAreaSetupDlg {
public:
    static constexpr int kTemplateId = 4011;
    static constexpr int kMsgId = 0x8604;

    CDlgSetupPoligon();

    const std::vector<PickedPolygon>& Polygons() const { return m_vecPolygons; }

protected:
    int ItemCount() const override { return int(m_vecPolygons.size()); }
    int ItemMarkId(int index) const override { return m_vecPolygons[size_t(index)].markId; }
    bool RunPicker(std::wstring* latitude, std::wstring* longitude, std::wstring* summary) override;
    std::optional<Json::Value> BuildItemBody(const AreaItemCommon& common, int index) const override;
    bool CheckItems() const override;

private:
    std::vector<PickedPolygon> m_vecPolygons;
};
