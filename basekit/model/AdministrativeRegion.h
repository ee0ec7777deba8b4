// CAdministrativeRegion: the user's selection of administrative regions (provinces,
// cities, districts) over the region tables of app.db and the stored selection of
// user.db (CLocalDatabaseMgr's AR_ functions). Region ids: 0 all regions; a city
// id is at most 100000, a province id above. The stored selection is the selected
// city ids ascending, each written "%d," (the last too). The selected districts are
// rebuilt from the cities at Init and never stored.
// Enabled by Init for the Chinese languages, and for English when configuration
// item 136 is set. Process-wide singleton (load-order object 3), used on the host's
// UI thread; it takes no lock.
// InitTreeCtrlItem fills a tree control with the root "CHINA", the provinces and
// their cities (item data: 0, the province id, the city id) and their check
// boxes, and expands the root. The control draws state 2 as checked and 3 as
// partly checked, so an all-selected city, province or root gets 2 and a partly
// selected one 3; an unselected item keeps the state the control gives a new item
// (an unchecked box on a check-box tree). The item list form is the inner step:
// the same items in insertion order with state 3 all selected, 2 some, 0 none.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "basekit/foundation/core/StaticObject.h"
#include "basekit/model/ModelExport.h"
#include "basekit/model/RequestTalkbackMgr.h"  // LVITEMW

struct RegionTreeItem {
    std::wstring text;
    int data = 0;        // 0 the root ("CHINA"), else the province or city id
    int parent = -1;     // index of the parent item; -1 for the root
    int stateImage = 0;  // 0, 2 or 3 (shifted left by 12 under mask 0xF000 in a tree view)
};

namespace platform::ui {
class TreeCtrl;
}

class BASEKIT_API CAdministrativeRegion : public CStaticObject<CAdministrativeRegion> {
    friend class CStaticObject<CAdministrativeRegion>;

public:
    virtual ~CAdministrativeRegion() = default;

    void Init();
    void UnInit() {}
    // Back to the state at load (disabled, nothing selected): before another login's
    // selection is read.
    void Reset();
    int IsEnable() const { return m_enabled; }

    void AddSelCityID(int id);
    void DelSelCityID(int id);
    int AddSelID(int id);
    int DelSelID(int id);
    int GetSelIDCount() const { return static_cast<int>(m_selDistrictList.size()); }
    int GetAreaIDFromSelID(int row) const;
    int IsSelCity(int cityId) const { return m_selCities.count(cityId) ? 1 : 0; }

    std::wstring GetName(int id);
    std::wstring GetAreaName(int id);
    int GetJingDu(int id, std::wstring& text);
    int GetWeiDu(int id, std::wstring& text);
    void Getdispinfo(LVITEMW& item);
    // Appends the root last at the top level and expands it.
    void InitTreeCtrlItem(platform::ui::TreeCtrl& tree);
    // Item 0 is the root.
    void InitTreeCtrlItem(std::vector<RegionTreeItem>& tree);

private:
    CAdministrativeRegion() = default;
    void ReadSelCityID();
    void WriteSelCityID();
    void UpdateVecData();
    std::map<int, int> DistrictsOf(int id);

    int m_enabled = 0;
    std::set<int> m_selDistricts;
    std::vector<int> m_selDistrictList;
    std::set<int> m_selCities;
};
template <> CAdministrativeRegion CStaticObject<CAdministrativeRegion>::m_Instance;
