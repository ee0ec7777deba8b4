/*
 * Keeps a set of selected cities and a set of selected districts, and serves them to a list view
 * and a check-box tree. Init loads the stored cities and expands each into its districts. After
 * that the two sets change separately: AddSelCityID and DelSelCityID alter the cities and write
 * them back, while AddSelID and DelSelID alter the districts and store nothing, so a caller that
 * wants both to agree calls both. List rows come from a vector copy of the district set; the
 * tree's check states are worked out from the cities.
 */
#include "basekit/model/AdministrativeRegion.h"

#include "basekit/foundation/config/LangMgr.h"
#include "basekit/foundation/core/LogWriter.h"
#include "basekit/foundation/storage/LocalDatabaseMgr.h"
#include "basekit/model/ModelEnv.h"
#include "platform/core/Text.h"
#include "platform/ui/TreeCtrl.h"

namespace {
constexpr int kItemShowInEnglish = 136;
constexpr int kCityIdMax = 100000;
CLocalDatabaseMgr* Db() { return CLocalDatabaseMgr::GetInstance(); }
}  // namespace

void CAdministrativeRegion::Init() {
    // A second call while enabled does nothing, so a new selection is read only after Reset has
    // cleared the flag.
    if (m_enabled) return;
    const std::wstring lang = CLangMgr::GetInstance()->GetCurrentLangFile();
    const bool chinese = platform::CompareNoCase(lang, L"chinese") == 0 ||
                         platform::CompareNoCase(lang, L"chinese traditional") == 0;
    const bool english = platform::CompareNoCase(lang, L"english") == 0 && model::ReadIniInt(kItemShowInEnglish) != 0;
    if (!chinese && !english) {
        m_enabled = 0;
        return;
    }
    // The flag goes up before the read because ReadSelCityID takes it down again when the database
    // call fails.
    m_enabled = 1;
    ReadSelCityID();
}

void CAdministrativeRegion::Reset() {
    m_enabled = 0;
    m_selDistricts.clear();
    m_selDistrictList.clear();
    m_selCities.clear();
}

void CAdministrativeRegion::ReadSelCityID() {
    std::wstring text;
    if (Db()->AR_GetSelCityID(text) == 0) {
        GetLogWriter()->Log(2, L"%s Fail!", L"CAdministrativeRegion::ReadSelCityID");
        m_enabled = 0;
        return;
    }
    size_t start = 0;
    // The test is <= so that a trailing comma ends cleanly: for "12,7," the last pass starts at 5,
    // the text's length, finds an empty piece, skips it and breaks. The set then holds 7 and 12.
    while (start <= text.size()) {
        const size_t comma = text.find(L',', start);
        const std::wstring piece = text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        if (!piece.empty()) m_selCities.insert(static_cast<int>(std::wcstol(piece.c_str(), nullptr, 10)));
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
    // Runs after parsing is complete; each call merges one city's districts and rebuilds the row
    // vector.
    for (int city : m_selCities) AddSelID(city);
}

// Rewrites the whole stored selection each time; with no city selected it stores an empty text.
void CAdministrativeRegion::WriteSelCityID() {
    std::wstring text;
    for (int city : m_selCities) text += std::to_wstring(city) + L",";
    Db()->AR_SetSelCityID(text);
}

// The id's range picks the scope: 0 replaces the set with every city the database returns, an id
// up to kCityIdMax adds that one city, and a larger one adds the cities of that province. Adding a
// city twice changes nothing, as the set keeps one copy.
void CAdministrativeRegion::AddSelCityID(int id) {
    if (id == 0) {
        std::map<int, int> all;
        Db()->AR_GetCityIDData(0, all);
        m_selCities.clear();
        for (const auto& [city, unused] : all) m_selCities.insert(city);
    } else if (id <= kCityIdMax) {
        m_selCities.insert(id);
    } else {
        std::map<int, int> cities;
        Db()->AR_GetCityIDData(id, cities);
        for (const auto& [city, unused] : cities) m_selCities.insert(city);
    }
    WriteSelCityID();
}

void CAdministrativeRegion::DelSelCityID(int id) {
    if (id == 0) {
        // No query is needed here, since removing every region leaves the set empty.
        m_selCities.clear();
    } else if (id <= kCityIdMax) {
        m_selCities.erase(id);
    } else {
        std::map<int, int> cities;
        Db()->AR_GetCityIDData(id, cities);
        for (const auto& [city, unused] : cities) m_selCities.erase(city);
    }
    WriteSelCityID();
}

// Ids 0 and above kCityIdMax go to the province query, the rest to the city query. The district
// ids are the keys of the result; callers ignore the mapped values.
std::map<int, int> CAdministrativeRegion::DistrictsOf(int id) {
    std::map<int, int> ids;
    if (id == 0 || id > kCityIdMax) Db()->AR_GetDistrictIDFromProvinceID(id, ids);
    else Db()->AR_GetDistrictIDFromCityID(id, ids);
    return ids;
}

// For 0 the old districts are dropped first, so the result is exactly what the query for all
// regions returns; for other ids the districts are merged in. Returns the new row count.
int CAdministrativeRegion::AddSelID(int id) {
    if (id == 0) m_selDistricts.clear();
    for (const auto& [district, unused] : DistrictsOf(id)) m_selDistricts.insert(district);
    UpdateVecData();
    return GetSelIDCount();
}

int CAdministrativeRegion::DelSelID(int id) {
    if (id == 0) m_selDistricts.clear();
    else
        for (const auto& [district, unused] : DistrictsOf(id)) m_selDistricts.erase(district);
    // The vector must follow every change of the set, because GetSelIDCount and GetAreaIDFromSelID
    // read the vector alone.
    UpdateVecData();
    return GetSelIDCount();
}

// Copies the set in ascending order, which gives the list its row order and lets a row be found by
// index.
void CAdministrativeRegion::UpdateVecData() { m_selDistrictList.assign(m_selDistricts.begin(), m_selDistricts.end()); }

int CAdministrativeRegion::GetAreaIDFromSelID(int row) const {
    if (row < 0 || row >= GetSelIDCount()) return -1;
    return m_selDistrictList[static_cast<size_t>(row)];
}

std::wstring CAdministrativeRegion::GetName(int id) {
    std::wstring name;
    Db()->AR_GetName(id, name);
    return name;
}

std::wstring CAdministrativeRegion::GetAreaName(int id) {
    std::wstring name;
    Db()->AR_GetAreaName(id, name);
    return name;
}

int CAdministrativeRegion::GetJingDu(int id, std::wstring& text) { return Db()->AR_GetJingDu(id, text); }
int CAdministrativeRegion::GetWeiDu(int id, std::wstring& text) { return Db()->AR_GetWeiDu(id, text); }

// Fills in the text of one list cell on request. A request without a text buffer, or for a row
// that no longer exists, leaves the item untouched.
void CAdministrativeRegion::Getdispinfo(LVITEMW& item) {
    if ((item.mask & LVIF_TEXT) == 0 || !item.pszText || item.cchTextMax <= 0) return;
    const int id = GetAreaIDFromSelID(item.iItem);
    if (id <= 0) return;
    std::wstring text;
    switch (item.iSubItem) {
        case 0: text = platform::Format(L"%d", id); break;
        case 1: text = GetName(id); break;
        case 2: GetJingDu(id, text); break;
        case 3: GetWeiDu(id, text); break;
        default: break;
    }
    // One place is kept for the terminator, which copy does not write: with cchTextMax 4, "12345"
    // becomes "123" and a null.
    const size_t n = std::min(text.size(), static_cast<size_t>(item.cchTextMax - 1));
    text.copy(item.pszText, n);
    item.pszText[n] = 0;
}

void CAdministrativeRegion::InitTreeCtrlItem(std::vector<RegionTreeItem>& tree) {
    tree.clear();
    tree.push_back({L"CHINA", 0, -1, 0});
    std::map<int, std::wstring> provinces;
    Db()->AR_GetProvinceData(provinces);
    int full = 0, marked = 0;
    for (const auto& [provinceId, provinceName] : provinces) {
        // The index is kept rather than a reference, since the later push_back calls may move the
        // vector's storage.
        const int provinceIndex = static_cast<int>(tree.size());
        tree.push_back({provinceName, provinceId, 0, 0});
        std::map<int, std::wstring> cities;
        Db()->AR_GetCityData(provinceId, cities);
        size_t selected = 0;
        for (const auto& [cityId, cityName] : cities) {
            const bool on = IsSelCity(cityId) != 0;
            selected += on ? 1 : 0;
            tree.push_back({cityName, cityId, provinceIndex, on ? 3 : 0});
        }
        int state = 0;
        // A province without cities stays at 0 instead of counting as fully selected. With three
        // cities, three selected give 3, one or two give 2, none gives 0.
        if (!cities.empty() && selected == cities.size()) state = 3;
        else if (selected > 0) state = 2;
        tree[static_cast<size_t>(provinceIndex)].stateImage = state;
        full += state == 3 ? 1 : 0;
        marked += state != 0 ? 1 : 0;
    }
    const int count = static_cast<int>(provinces.size());
    // The root is 3 only when every province is 3. Two provinces in states 3 and 0 give full 1 and
    // marked 1, so the root becomes 2.
    tree[0].stateImage = (count > 0 && full == count) ? 3 : (marked == 0 ? 0 : 2);
}

void CAdministrativeRegion::InitTreeCtrlItem(platform::ui::TreeCtrl& tree) {
    std::vector<RegionTreeItem> items;
    InitTreeCtrlItem(items);
    std::vector<platform::ui::TreeItem> made;
    made.reserve(items.size());
    for (const RegionTreeItem& item : items) {
        // made runs parallel to items, and a parent stands before its children in items, so its
        // handle is already there when a child needs it.
        const platform::ui::TreeItem parent =
            item.parent < 0 ? platform::ui::kTreeRoot : made[static_cast<size_t>(item.parent)];
        const platform::ui::TreeItem added = tree.InsertItem(item.text, 0, 0, parent);
        tree.SetItemData(added, static_cast<uintptr_t>(item.data));
        // All selected: the control's checked box; some: its partly checked box.
        if (item.stateImage == 3) tree.SetItemStateImage(added, 2);
        else if (item.stateImage == 2) tree.SetItemStateImage(added, 3);
        made.push_back(added);
    }
    // The root is always inserted, so front() exists; it is expanded after its children have been
    // added.
    tree.Expand(made.front(), platform::ui::kTreeExpand);
}
