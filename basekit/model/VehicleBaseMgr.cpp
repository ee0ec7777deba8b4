// The vehicle registry: stores, finders, lists, searches, counts and statistics.
// The merges are in RegistryMerge.cpp, the change list in ChangeTracker.cpp.
#include "basekit/model/VehicleBaseMgr.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwctype>
#include <functional>
#include <set>

#include "basekit/foundation/core/AutoLock.h"
#include "basekit/model/Factory.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/ModelPeers.h"
#include "basekit/model/RegistryInternal.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/switches/SvrVer.h"
#include "basekit/foundation/text/TextConvert.h"
#include "hubwire/client/HubwireApi.h"

// The one instance is defined in the load-order table (foundation/LoadOrder.cpp).
template <>
CVehicleBaseMgr* CStaticObject<CVehicleBaseMgr>::GetInstance() {
    return &m_Instance;
}

bool model::IsDispatchLogin() { return HUBWIRE_IsDispatch() != 0; }

// `dev` is compared by address before anything is read through it, so a device that has left the
// list yields false and `out` stays untouched.
bool CVehicleBase::GetDevRunningCopy(const CDevBase* dev, _GPSVehicleState& out) {
    CAutoLock lock(&m_lock);
    for (CDevBase* d : m_devices) {
        if (d == dev && d != nullptr) {
            std::memcpy(&out, d->GetVehiRunning(), sizeof(out));
            return true;
        }
    }
    return false;
}

using namespace registry;

namespace {

bool IsAdmin() { return CMgrAppInfo::GetInstance()->IsAdmin() != 0; }
bool IsExtendedLevel() { return CMgrAppInfo::GetInstance()->IsVersionExTrans2048() != 0; }

// -1 in all three words switches filtering off. This differs from a mask with every bit set:
// IsMatchFilter would still reject a vehicle whose layout kind is outside 1 to 4, so the test has
// to be skipped altogether.
bool NoFilter(int w1, int w2, int w3) { return w1 == -1 && w2 == -1 && w3 == -1; }

bool PassVehicle(CVehicleBase* v, int w1, int w2, int w3) {
    return NoFilter(w1, w2, w3) || v->IsMatchFilter(w1, w2, w3) != 0;
}

// Works character by character with towlower, so the length stays the same. Both sides of a
// comparison must be lowered in this way.
std::wstring Lower(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

// Vehicles of one store in ascending id, each held by a handle while it is evaluated.
std::vector<CVehicleFunc> CopyVehicles(const CVehicleBaseData& s) {
    // The store lock is held just while the handles are made. Callers then evaluate the vehicles,
    // which may take each vehicle's own lock, without blocking the store.
    std::vector<CVehicleFunc> out;
    CAutoLock lock(&s.m_vehicleLock);
    out.reserve(s.m_vehiByID.size());
    for (const auto& [id, v] : s.m_vehiByID) out.emplace_back(v);
    return out;
}

// The same vehicles in no set order (for counts), read from the flat id table.
// Each vehicle's count line is fetched a few vehicles ahead of taking its handle.
std::vector<CVehicleFunc> CopyVehiclesUnordered(const CVehicleBaseData& s) {
    std::vector<CVehicleBase*> raw;
    std::vector<CVehicleFunc> out;
    CAutoLock lock(&s.m_vehicleLock);
    raw.reserve(s.m_vehiHashByID.size());
    s.m_vehiHashByID.ForEach([&](int, CVehicleBase* v) { raw.push_back(v); });
    out.reserve(raw.size());
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < raw.size(); ++i) {
        // The second argument asks for the line for writing, because taking a handle changes the
        // count kept there. The last eight vehicles have nothing left to fetch ahead.
        if (i + kAhead < raw.size()) __builtin_prefetch(raw[i + kAhead], 1);
        out.emplace_back(raw[i]);
    }
    return out;
}

// Group lookup inside a store (caller holds the group lock).
CDevGroup* GroupIn(const CVehicleBaseData& s, int id) {
    auto it = s.m_groups.find(id);
    return it == s.m_groups.end() ? nullptr : it->second;
}

// Nearest company at or above the group (caller holds the group lock). Bounded by
// the number of groups, so a cycle in the parents ends the walk.
CDevGroup* CompanyIn(const CVehicleBaseData& s, int id) {
    // Starts with the group itself, so a company is its own answer. If group 30 is not a company
    // and its parent 20 is, the result is 20. A parent id that the store does not hold ends the
    // walk with null.
    for (size_t steps = 0; steps <= s.m_groups.size(); ++steps) {
        CDevGroup* g = GroupIn(s, id);
        if (g == nullptr) return nullptr;
        if (g->IsCompanyGroup()) return g;
        id = g->GetParentGroupID();
    }
    return nullptr;
}

// Members of a node and, when `deep`, of every node below it, keyed by vehicle id.
void CollectMembers(const CVehicleBaseData::GroupNode* node, bool deep, std::map<int, CVehicleFunc>& out,
                    std::set<int>& seen) {
    // `seen` makes a node count once, which also ends the recursion if children form a loop. A
    // vehicle listed in several nodes is kept once, because try_emplace ignores an id already
    // present.
    if (node == nullptr || !seen.insert(node->id).second) return;
    for (const auto& [id, v] : node->members) out.try_emplace(id, v);
    if (!deep) return;
    for (const auto& [cid, child] : node->children) CollectMembers(child, true, out, seen);
}

// The handles are taken under the tree lock and outlive it, so callers can filter the members
// after the lock is gone. An unknown group gives an empty map.
std::map<int, CVehicleFunc> GroupMembers(const CVehicleBaseData& s, int groupId, bool deep) {
    std::map<int, CVehicleFunc> out;
    CAutoLock lock(&s.m_treeLock);
    auto it = s.m_nodes.find(groupId);
    if (it == s.m_nodes.end()) return out;
    std::set<int> seen;
    CollectMembers(it->second.get(), deep, out, seen);
    return out;
}

// Adds one store's vehicles to `result`. A limit of 0 or less means no limit. An id already in
// `result` keeps its first entry, so the store collected first wins.
void FilteredVehicles(const CVehicleBaseData& s, int limit, int w1, int w2, int w3,
                      std::map<int, CVehicleFunc>& result) {
    std::vector<CVehicleFunc> all = CopyVehicles(s);
    if (NoFilter(w1, w2, w3)) {
        size_t n = all.size();
        if (limit > 0 && static_cast<size_t>(limit) < n) n = static_cast<size_t>(limit);
        for (size_t i = 0; i < n; ++i) result.try_emplace(all[i].GetID(), all[i]);
        return;
    }
    // The limit applies to vehicles that pass, not to those looked at: with limit 2 and ids 5, 7
    // and 9, of which 7 fails, 5 and 9 are taken. The count is kept apart from result.size(),
    // which may include vehicles from another store.
    size_t taken = 0;
    for (auto& v : all) {
        if (limit > 0 && taken >= static_cast<size_t>(limit)) break;
        if (PassVehicle(v.GetData(), w1, w2, w3)) {
            result.try_emplace(v.GetID(), v);
            ++taken;
        }
    }
}

// The array receives bare pointers in the map's id order. The handles in `result` hold the
// vehicles while it is built, but they do not travel with the array.
int VehicleMapOut(const std::map<int, CVehicleFunc>& result, CVehicleBase*** out, int& count) {
    std::vector<CVehicleBase*> items;
    items.reserve(result.size());
    for (const auto& [id, v] : result) items.push_back(v.GetData());
    return CopyOut(items, out, count);
}

int DevMapOut(const CVehicleBaseData& s, CDevBase*** out, int& count, int w1, int w2, int w3) {
    std::vector<std::pair<int, CDevFunc>> all;
    {
        CAutoLock lock(&s.m_devLock);
        all.reserve(s.m_devByID.size());
        for (const auto& [id, d] : s.m_devByID) all.emplace_back(id, CDevFunc(d));
    }
    // Sorted after the device lock is released, which gives ascending device ids whatever order
    // the table has and keeps the lock short.
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CDevBase*> items;
    // Unlike the vehicle lists there is no shortcut for -1, -1, -1 here: the device's own filter
    // decides in every case.
    for (auto& [id, d] : all)
        if (d.GetData()->IsMatchFilter(w1, w2, w3)) items.push_back(d.GetData());
    return CopyOut(items, out, count);
}

void CollectIDNO(const CVehicleBaseData& s, std::set<std::string>& keys) {
    CAutoLock lock(&s.m_devLock);
    for (const auto& [k, d] : s.m_devByIDNO) keys.insert(k);
}

// The set has already removed duplicates and put the numbers in order. Each item is zeroed before
// at most 31 bytes are copied, so a longer number is cut.
int IDNOOut(const std::set<std::string>& keys, _tagGPSDeviceIDNO** out, int& count) {
    std::vector<_tagGPSDeviceIDNO> items(keys.size());
    size_t i = 0;
    for (const auto& k : keys) {
        std::memset(&items[i], 0, sizeof(items[i]));
        std::memcpy(items[i].szDevIDNO, k.data(), std::min<size_t>(k.size(), 31));
        ++i;
    }
    return CopyOut(items, out, count);
}

// A search covers one store. The ptt store is chosen when both conditions hold, otherwise the
// normal one.
const CVehicleBaseData* SearchStore(const CVehicleBaseData* normal, const CVehicleBaseData* ptt) {
    return model::IsOnlySupportSvrPeople() && model::IsDispatchLogin() ? ptt : normal;
}

// The texts a search compares, lower-cased. The company and group names (ids 31
// and 32) depend only on the vehicle's group, so they are built once per group and
// search instead of once per vehicle.
class SearchTexts {
public:
    // `lower` must already be lower-case. An empty text sets no condition and matches every
    // vehicle.
    bool Contains(const CVehicleFunc& v, int id, const std::wstring& lower) {
        if (lower.empty()) return true;
        if (id != 31 && id != 32) return v.IsExistLowerStr(lower.c_str(), id, 0) != 0;
        auto& cache = id == 31 ? m_company : m_group;
        const int group = v.GetData()->GetGroup();
        auto it = cache.find(group);
        // The first vehicle met in a group supplies the name for the others: 500 vehicles in one
        // group cost one GetDevStr call. The cache lives as long as this object, so a rename
        // during a search is not picked up by it.
        if (it == cache.end()) it = cache.emplace(group, Lower(v.GetDevStr(id))).first;
        return it->second.find(lower) != std::wstring::npos;
    }

private:
    std::unordered_map<int, std::wstring> m_company, m_group;
};

void SearchOut(const CVehicleBaseData& s, const std::function<bool(const CVehicleFunc&)>& match,
               CVehicleBase*** out, int& count) {
    // `count` carries the limit on entry and is passed to CopyOut for the result, so the limit is
    // saved first.
    const int limit = count;
    std::map<std::string, CVehicleFunc> result;
    for (auto& v : CopyVehicles(s)) {
        if (limit > 0 && result.size() >= static_cast<size_t>(limit)) break;
        // Vehicles arrive in ascending id, so for a shared number the lowest id stays. The limit
        // cuts by id and the output is ordered by number: with limit 2 and matches 3 "C", 4 "A"
        // and 5 "B", the result is "A", "C".
        if (match(v)) result.try_emplace(v.GetData()->GetVehicleIDNOForChar(), v);
    }
    std::vector<CVehicleBase*> items;
    items.reserve(result.size());
    for (const auto& [k, v] : result) items.push_back(v.GetData());
    CopyOut(items, out, count);
}

// An index search's matches (first of each vehicle number, ascending id) out in
// ascending number, as SearchOut hands them out.
void MatchesOut(CVehicleSearchIndex::Matches& matches, CVehicleBase*** out, int& count) {
    std::sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CVehicleBase*> items;
    items.reserve(matches.size());
    for (const auto& [number, v] : matches) items.push_back(v.GetData());
    CopyOut(items, out, count);
}

// The flag alone does not count as an alarm; there must also be a text to show. Statistics applies
// the same rule.
bool DiskAlarm(CVehicleBase* v) {
    std::wstring text;
    return v->IsDiskAlarm(text) != 0 && !text.empty();
}

void Statistics(const CVehicleBaseData& s, _tagStatusStatistics_S& st) {
    // Clearing the block here lets a caller run a second store into the same structure without
    // adding to the first store's figures.
    std::memset(&st, 0, sizeof(st));
    const bool extended = IsExtendedLevel();
    // The clock and item 67 are read once for the pass, not once per device.
    const model::LocalTime now = model::NowLocal();
    const int lostHours = model::ReadIniInt(67);
    // Each handle is let go right after its vehicle is counted, while the vehicle
    // is still in the cache (a separate release pass would miss on every one).
    std::vector<CVehicleFunc> all = CopyVehiclesUnordered(s);
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < all.size(); ++i) {
        if (i + kAhead < all.size()) all[i + kAhead].GetData()->PrefetchStatistics();
        const CVehicleFunc h(std::move(all[i]));
        CVehicleBase* v = h.GetData();
        const CVehicleBase::StatisticsFlags f = v->GetStatisticsFlags(now, lostHours);
        ++st.nTotal;
        if (f.online) {
            ++st.nOnline;
            // IsDiskAlarm and IsNoRecord on the state copied above.
            if (f.hasMedia) {
                std::wstring text;
                if (model::Peers().ParseIsDiskAlarm(f.mediaGps, v, text) != 0 && !text.empty()) ++st.nDiskAlarm;
                text.clear();
                // Here the return value decides by itself, unlike the disk alarm above, which also
                // needs a text.
                if (model::Peers().ParseIsNoRecord(f.mediaGps, v, text) != 0) ++st.nNoRecord;
            }
        }
        if (f.activeToday) ++st.nActiveToday;
        if (f.monthOnline) ++st.nMonthOnline;
        if (f.lost) ++st.nLost;
        // These two counts are independent of the online state. At other levels they stay at the
        // zero set above.
        if (extended) {
            const int ended = v->GetDeviceInfo()->ServiceEnded;
            if (ended == 1) ++st.nServiceEnded1;
            if (ended == 2) ++st.nServiceEnded2;
        }
    }
}

}  // namespace

// ---- stores ------------------------------------------------------------------

namespace {
// One sequence serves all stores, so two stores do not share an epoch and an owner remembered
// under an earlier value cannot pass for a current one. It starts at 1, which leaves 0 unused.
std::atomic<uint64_t> g_ownerEpochs{1};
}

CVehicleBaseData::CVehicleBaseData(int trackChanges) : m_trackChanges(trackChanges), m_ownerEpoch(g_ownerEpochs++) {}
CVehicleBaseData::~CVehicleBaseData() { Free(); }

void CVehicleBaseData::NewOwnerEpoch() { m_ownerEpoch = g_ownerEpochs++; }

// Empties the store one table group at a time, each under its own lock, with no two of these locks
// held together.
void CVehicleBaseData::Free() {
    {
        CAutoLock lock(&m_devLock);
        // Makes the owners remembered in the devices out of date before their vehicles are deleted
        // below; FindOwnerOfDevice compares this value under the same lock.
        NewOwnerEpoch();
    }
    {
        CAutoLock lock(&m_vehicleLock);
        std::map<int, CVehicleBase*> vehicles;
        // The three vehicle tables are emptied before the objects are deleted, so none of them
        // names a vehicle that is being destroyed.
        vehicles.swap(m_vehiByID);
        m_vehiHashByID.clear();
        m_vehiByIDNO.clear();
        for (auto& [id, v] : vehicles) CFactory::DeleteVehicleObject(v);
    }
    {
        CAutoLock lock(&m_devLock);
        // The owner tables were still filled since the first new epoch, so a finder may have
        // remembered an owner again. This second value ends those entries too.
        NewOwnerEpoch();
        m_ownerByDevIDNO.clear();
        m_ownerByDevID.clear();
        for (auto& [id, d] : m_devByID) CFactory::DeleteDeviceObject(d);
        m_devByID.clear();
        for (auto& [k, d] : m_devByIDNO) CFactory::DeleteDeviceObject(d);
        m_devByIDNO.clear();
    }
    {
        CAutoLock lock(&m_treeLock);
        for (auto& [id, node] : m_nodes)
            if (node->group) CFactory::DeleteGroupObject(node->group);
        m_nodes.clear();
    }
    {
        CAutoLock lock(&m_groupLock);
        for (auto& [id, g] : m_groups) CFactory::DeleteGroupObject(g);
        m_groups.clear();
    }
}

// ---- the registry ------------------------------------------------------------

CVehicleBaseMgr::CVehicleBaseMgr() : m_pNormal(new CVehicleBaseData(1)), m_pPtt(new CVehicleBaseData(0)) {}

CVehicleBaseMgr::~CVehicleBaseMgr() {
    delete m_pNormal;
    delete m_pPtt;
}

// Brackets a change of the stores: one call with true before it and one with false after it,
// always in pairs. The epoch moves at both ends, so an index built before or during the change
// differs from the final epoch. The counters let changes overlap: two at once go 1, 2, 1, 0, and
// finders keep to the locks until 0 is reached.
void CVehicleBaseMgr::MoveSearchEpoch(bool begin) {
    if (begin) {
        // From here FindVehicleByID takes the vehicle locks, as the other finders do.
        m_storesChanging.fetch_add(1, std::memory_order_acq_rel);
        // The counter is raised first, so finders that start now take the locks. What remains is
        // to wait for those already reading the id tables without one.
        m_pNormal->m_vehiHashByID.WaitForFinders();
        m_pPtt->m_vehiHashByID.WaitForFinders();
    }
    {
        CAutoLock lock(&m_searchEpochLock);
        ++m_searchEpoch;
        m_mergesRunning += begin ? 1 : -1;
    }
    // Lowered last, after the epoch has moved, so lookups without a lock resume when the change is
    // fully recorded.
    if (!begin) m_storesChanging.fetch_sub(1, std::memory_order_acq_rel);
}

// Uses the same store choice and the same lock as SearchDevice, so a refresh and a search do not
// work on the index at the same time.
void CVehicleBaseMgr::RefreshSearchIndex() {
    const CVehicleBaseData& store = *SearchStore(m_pNormal, m_pPtt);
    CAutoLock serial(&m_searchLock);
    store.m_search.Refresh(store, SearchEpoch());
}

void CVehicleBaseMgr::FreeDevInfo() {
    MoveSearchEpoch(true);
    m_pNormal->Free();
    m_pPtt->Free();
    MoveSearchEpoch(false);
    {
        // The indexes name objects that are gone now.
        CAutoLock serial(&m_searchLock);
        m_pNormal->m_search.Clear();
        m_pPtt->m_search.Clear();
    }
    // Follows the emptying of both stores, so the tracker does not go on from objects that are
    // gone.
    m_tracker.Invalidate();
    CAutoLock lock(&m_companyLock);
    // 0 means "not worked out", so the next GetLoginCompanyID call walks the groups again.
    m_loginCompanyId = 0;
}

namespace {
// The handle is made while the lock is held, so the vehicle cannot be removed between the lookup
// and the hold. An unknown key gives an invalid handle. The helpers below that return handles work
// in the same way.
CVehicleFunc VehicleByIDNO(const CVehicleBaseData& s, std::string_view idno) {
    CAutoLock lock(&s.m_vehicleLock);
    auto it = s.m_vehiByIDNO.find(idno);
    return it == s.m_vehiByIDNO.end() ? CVehicleFunc() : CVehicleFunc(it->second);
}
// The owner tables belong to the device lock, not the vehicle lock, although they lead to
// vehicles.
CVehicleFunc OwnerByDevIDNO(const CVehicleBaseData& s, std::string_view idno) {
    CAutoLock lock(&s.m_devLock);
    auto it = s.m_ownerByDevIDNO.find(idno);
    return it == s.m_ownerByDevIDNO.end() ? CVehicleFunc() : CVehicleFunc(it->second);
}
CVehicleFunc OwnerByDevID(const CVehicleBaseData& s, int id) {
    CAutoLock lock(&s.m_devLock);
    auto it = s.m_ownerByDevID.find(id);
    return it == s.m_ownerByDevID.end() ? CVehicleFunc() : CVehicleFunc(it->second);
}
CDevFunc DevByID(const CVehicleBaseData& s, int id) {
    CAutoLock lock(&s.m_devLock);
    auto it = s.m_devByID.find(id);
    return it == s.m_devByID.end() ? CDevFunc() : CDevFunc(it->second);
}
CDevFunc DevByIDNO(const CVehicleBaseData& s, std::string_view idno) {
    CAutoLock lock(&s.m_devLock);
    auto it = s.m_devByIDNO.find(idno);
    return it == s.m_devByIDNO.end() ? CDevFunc() : CDevFunc(it->second);
}
// Returns a bare pointer, not a handle: nothing holds the group once the lock is released.
CDevGroup* GroupByID(const CVehicleBaseData& s, int id) {
    CAutoLock lock(&s.m_groupLock);
    return GroupIn(s, id);
}
// A name lookup: the text as IDNO, then the vehicle's own text must equal it.
CVehicleFunc ByNameIn(const CVehicleBaseData& s, const std::wstring& name, bool withColor) {
    // A keyed lookup replaces a walk over every vehicle: the text is tried as a vehicle number,
    // and the vehicle found must then show exactly this text, case included. If it does not, the
    // handle is released and the caller sees "not found".
    CVehicleFunc v = VehicleByIDNO(s, WideToUtf8(name.c_str()));
    if (!v.IsValid()) return v;
    const std::wstring own = withColor ? v.GetData()->GetNameWithColor() : v.GetData()->GetVehiName();
    if (own != name) v.ReleaseData();
    return v;
}
}  // namespace

// The normal store is asked first and wins if both hold the id. Each store's lock is released
// before the next one is taken, an order the other two-store finders share.
CVehicleFunc CVehicleBaseMgr::FindVehicleByIDLocked(int id) const {
    for (const CVehicleBaseData* s : {m_pNormal, m_pPtt}) {
        CAutoLock lock(&s->m_vehicleLock);
        CVehicleFunc v = s->m_vehiHashByID.Hold<CVehicleFunc>(id);
        if (v.IsValid()) return v;
    }
    return {};
}
CVehicleFunc CVehicleBaseMgr::FindVehicleByIDNO(const char* idno) const {
    // The helper takes a string_view, which must not be built from a null pointer.
    if (idno == nullptr) return {};
    CVehicleFunc v = VehicleByIDNO(*m_pNormal, idno);
    if (v.IsValid()) return v;
    return VehicleByIDNO(*m_pPtt, idno);
}
CVehicleFunc CVehicleBaseMgr::FindDevByName(const std::wstring& name) const {
    CVehicleFunc v = ByNameIn(*m_pNormal, name, false);
    if (v.IsValid()) return v;
    return ByNameIn(*m_pPtt, name, false);
}
CVehicleFunc CVehicleBaseMgr::FindDevByNameAndPlate(const std::wstring& text) const {
    CVehicleFunc v = ByNameIn(*m_pNormal, text, true);
    if (v.IsValid()) return v;
    return ByNameIn(*m_pPtt, text, true);
}
CVehicleFunc CVehicleBaseMgr::FindVehicleFromDev(const char* devIdno) const {
    if (devIdno == nullptr) return {};
    CVehicleFunc v = OwnerByDevIDNO(*m_pNormal, devIdno);
    if (v.IsValid()) return v;
    return OwnerByDevIDNO(*m_pPtt, devIdno);
}
// Remembers the owner inside the device, so repeated calls avoid the lookup by number. The memo
// counts while its epoch equals the normal store's: a memo made at epoch 7 is ignored once the
// store has moved to 9, and the lookup then writes a new one. Owners found in the ptt store are
// not remembered and are looked up on each call.
CVehicleFunc CVehicleBaseMgr::FindOwnerOfDevice(const CDevBase* dev) const {
    if (dev == nullptr) return {};
    const char* field = dev->GetDevRelationInfo()->DevIDNO;
    std::string_view idno;
    {
        const CVehicleBaseData& s = *m_pNormal;
        CAutoLock lock(&s.m_devLock);
        // The memo is read and written under the normal store's device lock, the lock that also
        // guards the epoch.
        CDevBase::OwnerMemo& memo = dev->RegistryOwnerMemo();
        if (memo.epoch == s.m_ownerEpoch) return CVehicleFunc(memo.vehicle);
        // The number is read only when the memo is out of date.
        idno = std::string_view(field, strnlen(field, sizeof(dev->GetDevRelationInfo()->DevIDNO)));
        auto it = s.m_ownerByDevIDNO.find(idno);
        if (it != s.m_ownerByDevIDNO.end()) {
            memo = {it->second, s.m_ownerEpoch};
            return CVehicleFunc(it->second);
        }
    }
    return OwnerByDevIDNO(*m_pPtt, idno);
}
CVehicleFunc CVehicleBaseMgr::FindVechicleFromDevID(int devId) const {
    CVehicleFunc v = OwnerByDevID(*m_pNormal, devId);
    if (v.IsValid()) return v;
    return OwnerByDevID(*m_pPtt, devId);
}
CDevFunc CVehicleBaseMgr::FindDvsDeviceByID(int devId) const {
    CDevFunc d = DevByID(*m_pNormal, devId);
    if (d.IsValid()) return d;
    return DevByID(*m_pPtt, devId);
}
CDevFunc CVehicleBaseMgr::FindDvsDeviceByIDNO(const char* devIdno) const {
    if (devIdno == nullptr) return {};
    CDevFunc d = DevByIDNO(*m_pNormal, devIdno);
    if (d.IsValid()) return d;
    return DevByIDNO(*m_pPtt, devIdno);
}
CDevFunc CVehicleBaseMgr::FindDvsDeviceByIDNO(const std::wstring& devIdno) const {
    // The converted text is a temporary that lives until the call returns. Device numbers are
    // converted to the ANSI form, whereas the vehicle name lookup uses UTF-8.
    return FindDvsDeviceByIDNO(WideToAnsiStr(devIdno.c_str()).c_str());
}
CDevFunc CVehicleBaseMgr::FindDevByVehicleID(int id) const {
    CVehicleFunc v = FindVehicleByID(id);
    if (!v.IsValid()) return {};
    return v.GetDevInfo(1);
}
CDevGroup* CVehicleBaseMgr::FindDvsGroupByID(int id) const {
    CDevGroup* g = GroupByID(*m_pNormal, id);
    return g ? g : GroupByID(*m_pPtt, id);
}
int CVehicleBaseMgr::CheckGroupID(int id) const { return FindDvsGroupByID(id) ? 1 : 0; }

// The walk upwards stays inside one store. If the chain breaks off in the normal store, the ptt
// store starts again from the given id and not from where the first walk ended.
CDevGroup* CVehicleBaseMgr::FindCompanyGroupByID(int id) const {
    for (const CVehicleBaseData* s : {m_pNormal, m_pPtt}) {
        CAutoLock lock(&s->m_groupLock);
        if (CDevGroup* g = CompanyIn(*s, id)) return g;
    }
    return nullptr;
}

// Names have no table of their own, so the groups are walked one by one; the first match counts,
// with the normal store ahead of the ptt store.
CDevGroup* CVehicleBaseMgr::FindGroupByName(const wchar_t* name) const {
    if (name == nullptr) return nullptr;
    for (const CVehicleBaseData* s : {m_pNormal, m_pPtt}) {
        CAutoLock lock(&s->m_groupLock);
        for (const auto& [id, g] : s->m_groups)
            if (g->IsGroupName(name)) return g;
    }
    return nullptr;
}

// Copies the name while the group lock is held, so the caller gets a text of its own and needs no
// group pointer afterwards. `name` is left unchanged when false is returned.
bool CVehicleBaseMgr::GetCompanyGroupName(int groupId, std::wstring& name) const {
    for (const CVehicleBaseData* s : {m_pNormal, m_pPtt}) {
        CAutoLock lock(&s->m_groupLock);
        if (CDevGroup* g = CompanyIn(*s, groupId)) {
            name = g->GetGroupName();
            return true;
        }
    }
    return false;
}

bool CVehicleBaseMgr::GetGroupName(int groupId, std::wstring& name) const {
    for (const CVehicleBaseData* s : {m_pNormal, m_pPtt}) {
        CAutoLock lock(&s->m_groupLock);
        if (CDevGroup* g = GroupIn(*s, groupId)) {
            name = g->GetGroupName();
            return true;
        }
    }
    return false;
}

// Finds the topmost company above the first group of the normal store and remembers it until
// FreeDevInfo. An administrator gets -1 without touching the memory. m_companyLock is taken before
// the group lock, and other code that needs both must keep that order.
int CVehicleBaseMgr::GetLoginCompanyID() {
    if (IsAdmin()) return -1;
    CAutoLock cache(&m_companyLock);
    if (m_loginCompanyId != 0) return m_loginCompanyId;
    int result = 0;
    {
        CAutoLock lock(&m_pNormal->m_groupLock);
        const auto& groups = m_pNormal->m_groups;
        if (!groups.empty()) {
            CDevGroup* g = groups.begin()->second;
            // `result` follows the climb: from group 5 through company 3 to company 1, which has
            // no company above it, the answer is 1. The step limit ends a loop that runs through
            // several companies, which the test for a company being its own parent would not
            // catch.
            for (size_t steps = 0; g != nullptr && steps <= groups.size(); ++steps) {
                result = g->GetGroupID();
                if (result == -1) break;
                CDevGroup* next = CompanyIn(*m_pNormal, g->GetParentGroupID());
                if (next == g) break;  // a company that is its own parent
                g = next;
            }
        }
    }
    // Without groups the result is 0, which reads as "not worked out", so the next call tries
    // again.
    m_loginCompanyId = result;
    return result;
}

int CVehicleBaseMgr::GetGroup(CDevGroup*** out, int& count) const {
    std::vector<CDevGroup*> items;
    {
        CAutoLock lock(&m_pNormal->m_treeLock);
        // A node can stand in the tree without a group record; such nodes are left out.
        for (const auto& [id, node] : m_pNormal->m_nodes)
            if (node->group) items.push_back(node->group);
    }
    return CopyOut(items, out, count);
}

void CVehicleBaseMgr::GetGroupDevID(int groupId, CVehicleBase*** out, int& count, int w1, int w2,
                                    int w3) const {
    if (NoFilter(w1, w2, w3)) {
        // Nothing to evaluate: the node's members (already in id order) are copied
        // out under the tree lock, without a handle per vehicle.
        std::vector<CVehicleBase*> items;
        {
            const CVehicleBaseData& s = *m_pNormal;
            CAutoLock lock(&s.m_treeLock);
            auto it = s.m_nodes.find(groupId);
            if (it != s.m_nodes.end()) {
                items.reserve(it->second->members.size());
                for (const auto& [id, v] : it->second->members) items.push_back(v);
            }
        }
        registry::CopyOut(items, out, count);
        return;
    }
    // With a filter each vehicle has to be evaluated, so the members are held by handles and
    // tested after the tree lock is released. `members` lives until the array is built.
    std::map<int, CVehicleFunc> members = GroupMembers(*m_pNormal, groupId, false);
    std::map<int, CVehicleFunc> kept;
    for (auto& [id, v] : members)
        if (PassVehicle(v.GetData(), w1, w2, w3)) kept.emplace(id, v);
    VehicleMapOut(kept, out, count);
}

void CVehicleBaseMgr::GetGroupAllDevID(int groupId, CVehicleBase*** out, int& count, int w1, int w2,
                                       int w3) const {
    // Takes the whole subtree; a vehicle reached through several nodes appears once.
    std::map<int, CVehicleFunc> members = GroupMembers(*m_pNormal, groupId, true);
    std::map<int, CVehicleFunc> kept;
    for (auto& [id, v] : members)
        if (PassVehicle(v.GetData(), w1, w2, w3)) kept.emplace(id, v);
    VehicleMapOut(kept, out, count);
}

int CVehicleBaseMgr::GetAllVehiMap(CVehicleBase*** out, int& count, int w1, int w2, int w3) const {
    // `count` is the limit on entry. The ptt store is added just for a limit of exactly 0: with
    // limit 50 and 20 normal vehicles the result is those 20. For an id in both stores the normal
    // vehicle is kept.
    const int limit = count;
    std::map<int, CVehicleFunc> result;
    FilteredVehicles(*m_pNormal, limit, w1, w2, w3, result);
    if (limit == 0) FilteredVehicles(*m_pPtt, 0, w1, w2, w3, result);
    return VehicleMapOut(result, out, count);
}

int CVehicleBaseMgr::GetAllPttVehiMap(CVehicleBase*** out, int& count, int w1, int w2, int w3) const {
    std::map<int, CVehicleFunc> result;
    // Here too `count` on entry is the limit, so the caller must set it, with 0 for no limit.
    FilteredVehicles(*m_pPtt, count, w1, w2, w3, result);
    return VehicleMapOut(result, out, count);
}

int CVehicleBaseMgr::GetAllVehiIDMap(CVehicleBase*** out, int& count) const {
    std::map<int, CVehicleFunc> result;
    // The value of `count` on entry is ignored: this list has neither a limit nor a filter.
    FilteredVehicles(*m_pNormal, 0, -1, -1, -1, result);
    return VehicleMapOut(result, out, count);
}

int CVehicleBaseMgr::GetAllPttVehiIDMap(CVehicleBase*** out, int& count) const {
    std::map<int, CVehicleFunc> result;
    FilteredVehicles(*m_pPtt, 0, -1, -1, -1, result);
    return VehicleMapOut(result, out, count);
}

int CVehicleBaseMgr::GetAllDevMap(CDevBase*** out, int& count, int w1, int w2, int w3) const {
    return DevMapOut(*m_pNormal, out, count, w1, w2, w3);
}
int CVehicleBaseMgr::GetAllPttDevMap(CDevBase*** out, int& count, int w1, int w2, int w3) const {
    return DevMapOut(*m_pPtt, out, count, w1, w2, w3);
}

int CVehicleBaseMgr::GetAllGPSDeviceIDNO(_tagGPSDeviceIDNO** out, int& count) const {
    std::set<std::string> keys;
    CollectIDNO(*m_pNormal, keys);
    return IDNOOut(keys, out, count);
}
int CVehicleBaseMgr::GetAllPttGPSDeviceIDNO(_tagGPSDeviceIDNO** out, int& count) const {
    std::set<std::string> keys;
    CollectIDNO(*m_pPtt, keys);
    return IDNOOut(keys, out, count);
}
int CVehicleBaseMgr::GetExistGPSDeviceIDNO(_tagGPSDeviceIDNO** out, int& count) const {
    std::set<std::string> keys;
    CollectIDNO(*m_pNormal, keys);
    // Both stores feed one set, so a number present in both is listed once.
    CollectIDNO(*m_pPtt, keys);
    return IDNOOut(keys, out, count);
}

void CVehicleBaseMgr::SearchDevice(const std::wstring& text, CVehicleBase*** out, int& count) const {
    const std::wstring lower = Lower(text);
    const CVehicleBaseData& store = *SearchStore(m_pNormal, m_pPtt);
    {
        // Serializes use of the index. The lock is released before the direct walk below, which
        // needs no index.
        CAutoLock serial(&m_searchLock);
        CVehicleSearchIndex::Matches matches;
        if (store.m_search.SearchText(store, SearchEpoch(), lower, count, matches)) {
            MatchesOut(matches, out, count);
            return;
        }
    }
    // The store kept changing under the index: walk it directly.
    static constexpr int kIds[] = {4, 8, 31, 32, 23, 44, 45};
    SearchTexts texts;
    SearchOut(
        store,
        [&](const CVehicleFunc& v) {
            // One matching text among the seven is enough, and the first hit ends the check. The
            // overload with separate texts requires all of its fields to match.
            if (lower.empty()) return true;
            for (int id : kIds)
                if (texts.Contains(v, id, lower)) return true;
            return false;
        },
        out, count);
}

void CVehicleBaseMgr::SearchDevice(const wchar_t* t1, const wchar_t* t2, const wchar_t* t3, const wchar_t* t4,
                                   const wchar_t* t5, const wchar_t* t6, const wchar_t* t7, CVehicleBase*** out,
                                   int& count) const {
    // A null text becomes empty and so sets no condition for its field.
    auto low = [](const wchar_t* t) { return Lower(t ? std::wstring(t) : std::wstring()); };
    // Item 144 decides which vehicle text t4 is compared with: id 23 when it is non-zero,
    // otherwise id 1.
    const int idOf4 = model::ReadIniInt(144) != 0 ? 23 : 1;
    // t5 stands before t4 in this array, so below index 3 is t5 and index 4 is t4. Changing the
    // order here means changing those assignments as well.
    const std::pair<std::wstring, int> fields[] = {{low(t1), 4},  {low(t2), 8},     {low(t3), 31}, {low(t5), 32},
                                                   {low(t4), idOf4}, {low(t6), 44}, {low(t7), 45}};
    const CVehicleBaseData& store = *SearchStore(m_pNormal, m_pPtt);
    {
        CVehicleSearchIndex::Fields f;
        f.t1 = fields[0].first;
        f.t2 = fields[1].first;
        f.t3 = fields[2].first;
        f.t5 = fields[3].first;
        f.t4 = fields[4].first;
        f.t4IsId23 = idOf4 == 23;
        f.t6 = fields[5].first;
        f.t7 = fields[6].first;
        CAutoLock serial(&m_searchLock);
        CVehicleSearchIndex::Matches matches;
        if (store.m_search.SearchFields(store, SearchEpoch(), f, count, matches)) {
            MatchesOut(matches, out, count);
            return;
        }
    }
    SearchTexts texts;
    SearchOut(
        store,
        [&](const CVehicleFunc& v) {
            // The first field that does not match rejects the vehicle; empty fields pass.
            for (const auto& [text, id] : fields)
                if (!texts.Contains(v, id, text)) return false;
            return true;
        },
        out, count);
}

void CVehicleBaseMgr::SearchGroup(const std::wstring& text, CDevGroup*** out, int& count) const {
    const std::wstring lower = Lower(text);
    const int limit = count;
    std::vector<CDevGroup*> items;
    {
        // Names are read under the group lock (a merge rewrites group records
        // under it), then the tree is walked under the group-tree lock.
        CAutoLock groups(&m_pNormal->m_groupLock);
        // The group lock comes before the tree lock here; code that takes both in the opposite
        // order could deadlock with this search.
        CAutoLock tree(&m_pNormal->m_treeLock);
        for (const auto& [id, node] : m_pNormal->m_nodes) {
            // A limit of 0 or less lets the walk run to the end. Nodes without a group are skipped
            // and do not use up the limit.
            if (limit > 0 && items.size() >= static_cast<size_t>(limit)) break;
            if (!node->group) continue;
            if (lower.empty() || Lower(node->group->GetGroupName()).find(lower) != std::wstring::npos)
                items.push_back(node->group);
        }
    }
    CopyOut(items, out, count);
}

void CVehicleBaseMgr::SearchCompany(const std::wstring&, CDevGroup***, int&) const {}

int CVehicleBaseMgr::GetVehicleNum() const {
    CAutoLock lock(&m_pNormal->m_vehicleLock);
    return static_cast<int>(m_pNormal->m_vehiByID.size());
}

// Counts the normal store. Types 1 and 6 read a table size, 6 being the device numbers that have
// an owner. Types 2 to 5 test each vehicle: online, offline, with a lost device, with a disk
// alarm. Another type gives 0.
int CVehicleBaseMgr::GetCount(int type) const {
    switch (type) {
    case 1: return GetVehicleNum();
    case 6: {
        CAutoLock lock(&m_pNormal->m_devLock);
        return static_cast<int>(m_pNormal->m_ownerByDevIDNO.size());
    }
    case 2: case 3: case 4: case 5: {
        int n = 0;
        for (auto& h : CopyVehicles(*m_pNormal)) {
            CVehicleBase* v = h.GetData();
            if ((type == 2 && v->IsOnline()) || (type == 3 && !v->IsOnline()) ||
                (type == 4 && v->HasLostDevice()) || (type == 5 && DiskAlarm(v)))
                ++n;
        }
        return n;
    }
    default: return 0;
    }
}

// Types 1 and 3 look at the group's direct members, 2 and 4 at the whole subtree; 3 and 4 count
// online vehicles. With 3 vehicles in the group and 4 in a child group, one online in each, types
// 1 to 4 give 3, 7, 1 and 2.
int CVehicleBaseMgr::GetCount(int groupId, int type) const {
    if (type < 1 || type > 4) return 0;
    const bool deep = type == 2 || type == 4;
    std::map<int, CVehicleFunc> members = GroupMembers(*m_pNormal, groupId, deep);
    if (type <= 2) return static_cast<int>(members.size());
    int n = 0;
    for (auto& [id, v] : members)
        if (v.GetData()->IsOnline()) ++n;
    return n;
}

void CVehicleBaseMgr::GetStaticsInfo(_tagStatusStatistics_S* out) const {
    if (out == nullptr) return;
    Statistics(*m_pNormal, *out);
    // The ptt store is shown when the normal one has no vehicles; the figures of the two are not
    // added together.
    if (out->nTotal == 0) Statistics(*m_pPtt, *out);
}

int CVehicleBaseMgr::GetChangeInfo(_tagChangeInfo_S** out, int& count) { return m_tracker.GetChangeInfo(out, count); }

// Narrows a vehicle array in place. Each non-zero id names a GetDevInt value that must be non-zero
// for the vehicle to stay; zero ids are ignored, and if all are zero the array is left as it is.
// The array must be one that BASEKIT_Release can free.
int CVehicleBaseMgr::VehicleAgainFilter(CVehicleBase*** array, int& count, const int* ids, int idCount) const {
    if (array == nullptr || ids == nullptr || idCount <= 0) return count;
    bool any = false;
    for (int i = 0; i < idCount; ++i) any = any || ids[i] != 0;
    if (!any || *array == nullptr || count <= 0) return count;
    std::vector<CVehicleBase*> kept;
    for (int i = 0; i < count; ++i) {
        CVehicleBase* v = (*array)[i];
        if (v == nullptr) continue;
        // Makes a handle from the caller's bare pointer, so the vehicles in the array must still
        // exist at the time of the call.
        CVehicleFunc h(v);
        bool pass = true;
        for (int k = 0; k < idCount && pass; ++k)
            if (ids[k] != 0 && h.GetDevInt(ids[k]) == 0) pass = false;
        if (pass) kept.push_back(v);
    }
    // The array is replaced if at least one entry was dropped, null entries included; otherwise
    // the caller keeps the same pointer. With 5 vehicles and ids {0, 12}, where value 12 is zero
    // for two of them, a new array of 3 takes its place.
    if (kept.size() < static_cast<size_t>(count)) {
        BASEKIT_Release(*array);
        *array = nullptr;
        // `kept` holds its own copy of the pointers, so releasing the old array first does not
        // affect it.
        CopyOut(kept, array, count);
    }
    return count;
}
