/*
 * Maps the items of tree controls to ids and back, with one CTreeRootData per control. Plain
 * groups and vehicles each have a pair of maps, one per direction, while custom and PTT groups
 * have an entry per group that holds its own member pairs. CTreeRootMgr looks up the control's
 * data and forwards the call with its own lock held, so that lock comes before the locks inside
 * the data. CreateTreeRootData has to come first for a control. Data obtained through
 * FindTreeRootData is counted and must be handed back with FindUseFinish.
 */
#include "basekit/model/TreeRootMgr.h"

#include <algorithm>
#include <vector>

#include "basekit/foundation/core/AutoLock.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/core/LogWriter.h"
#include "basekit/model/DispatchBaseMgr.h"
#include "basekit/model/VehicleBaseMgr.h"

template <>
CTreeRootMgr* CStaticObject<CTreeRootMgr>::GetInstance() {
    return &m_Instance;
}

namespace {

// Hands the ids out in an array from BasekitAllocArray, which then belongs to the caller. A null
// out asks for the count alone. For an empty list *out is not written, so the caller must go by
// count and not by the pointer.
void CopyIds(const std::vector<int>& ids, int** out, int& count) {
    count = static_cast<int>(ids.size());
    if (count == 0 || !out) return;
    auto* array = static_cast<int*>(BasekitAllocArray(sizeof(int) * ids.size()));
    // A failed allocation is reported as an empty list, so count never promises elements that are
    // not there.
    if (!array) {
        count = 0;
        return;
    }
    for (size_t i = 0; i < ids.size(); ++i) array[i] = ids[i];
    *out = array;
}

// The keys, ascending.
template <class Map>
std::vector<int> KeysOf(const Map& map) {
    std::vector<int> ids;
    ids.reserve(map.size());
    for (const auto& kv : map) ids.push_back(kv.first);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Being no template, this overload is preferred for the flat id maps, which are walked through
// ForEach. Sorting makes the result independent of the order of that walk.
std::vector<int> KeysOf(const FlatIdMap<HTREEITEM>& map) {
    std::vector<int> ids;
    ids.reserve(map.size());
    map.ForEach([&](int id, HTREEITEM) { ids.push_back(id); });
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Sets or clears one id <-> item pair of the two flat maps.
void SetPair(FlatIdMap<HTREEITEM>& itemOf, FlatIdMap<int, HTREEITEM>& idOf, int id, HTREEITEM item) {
    if (item) {
        // When id 7 moves from item A to item B, the reverse entry of A has to go, or A would
        // still be taken for id 7. The same item set again changes nothing here.
        if (HTREEITEM* current = itemOf.find(id)) {
            if (*current != item) {
                idOf.erase(*current);
                *current = item;
            }
        } else {
            itemOf.emplace(id, item);
        }
        if (int* owner = idOf.find(item)) *owner = id;
        else idOf.emplace(item, id);
        return;
    }
    HTREEITEM* current = itemOf.find(id);
    if (!current) return;
    // The reverse entry goes first, because current points into itemOf and must not be read after
    // the erase there.
    idOf.erase(*current);
    itemOf.erase(id);
}

HTREEITEM Find(const FlatIdMap<HTREEITEM>& itemOf, int id) {
    const HTREEITEM* item = itemOf.find(id);
    return item ? *item : nullptr;
}

// Sets or clears one id <-> item pair of two maps.
template <class ItemOf, class IdOf>
void SetPair(ItemOf& itemOf, IdOf& idOf, int id, HTREEITEM item) {
    if (item) {
        // try_emplace leaves an existing pair alone and returns it, so one lookup serves both the
        // new id and the id whose item changes.
        auto [it, added] = itemOf.try_emplace(id, item);
        if (!added && it->second != item) {
            idOf.erase(it->second);
            it->second = item;
        }
        idOf[item] = id;
        return;
    }
    auto it = itemOf.find(id);
    if (it == itemOf.end()) return;
    // The item is read through the iterator, so the reverse entry is erased while the iterator is
    // still valid.
    idOf.erase(it->second);
    itemOf.erase(it);
}

// An entry's item set (created when absent) or, for a null item, the entry removed.
template <class Entries>
void SetEntryItem(Entries& entries, int id, HTREEITEM item) {
    if (!item) {
        // Erasing the entry drops its member pairs with it, so the members of a removed group need
        // no calls of their own.
        entries.erase(id);
        return;
    }
    // The index operator creates an empty pointer for a new id, which is filled below. An existing
    // entry only gets the new item and keeps its members.
    auto& entry = entries[id];
    if (!entry) {
        entry = std::make_unique<typename Entries::mapped_type::element_type>();
        entry->id = id;
    }
    entry->item = item;
}

// A vehicle (member) item of an existing entry: added unless present, or removed.
template <class Entries>
void SetEntryMember(Entries& entries, int groupId, int memberId, HTREEITEM item) {
    auto it = entries.find(groupId);
    // Members of an unknown group are ignored, so the group's item must be set before those of its
    // members.
    if (it == entries.end()) return;
    auto& e = *it->second;
    if (item) {
        // Unlike SetPair, this never replaces: a member that has an item, or an item that has a
        // member, stays as it is. To give a member another item, clear it with a null item first.
        if (e.itemOf.count(memberId) || e.idOf.count(item)) return;
        e.itemOf[memberId] = item;
        e.idOf[item] = memberId;
        return;
    }
    // A null item takes the clearing path of SetPair, which removes both directions and does
    // nothing for an unknown member.
    SetPair(e.itemOf, e.idOf, memberId, nullptr);
}

template <class ItemOf>
HTREEITEM Find(const ItemOf& itemOf, int id) {
    auto it = itemOf.find(id);
    return it == itemOf.end() ? nullptr : it->second;
}

}  // namespace

// ---- one control's maps ---------------------------------------------------------

void CTreeRootData::SetGroupItem(int id, HTREEITEM item) {
    // Both directions change under one lock, so a reader never sees an id without its item.
    // Groups, vehicles, custom groups and PTT groups have separate locks.
    CAutoLock lock(&m_groupLock);
    SetPair(m_groupItems, m_itemGroups, id, item);
}

void CTreeRootData::SetVehicleItem(int id, HTREEITEM item) {
    CAutoLock lock(&m_vehicleLock);
    SetPair(m_vehicleItems, m_itemVehicles, id, item);
}

HTREEITEM CTreeRootData::FindGroupItem(int id) const {
    CAutoLock lock(&m_groupLock);
    return Find(m_groupItems, id);
}

HTREEITEM CTreeRootData::FindVehicleItem(int id) const {
    CAutoLock lock(&m_vehicleLock);
    return Find(m_vehicleItems, id);
}

int CTreeRootData::IsGroupItem(HTREEITEM item) const {
    CAutoLock lock(&m_groupLock);
    return m_itemGroups.find(item) ? 1 : 0;
}

int CTreeRootData::IsVehicleItem(HTREEITEM item) const {
    CAutoLock lock(&m_vehicleLock);
    return m_itemVehicles.find(item) ? 1 : 0;
}

int CTreeRootData::IsVehicleItemEx(HTREEITEM item) const {
    CAutoLock lock(&m_vehicleLock);
    // IsVehicleItem takes m_vehicleLock again on the same thread, so the lock must allow re-entry.
    // The custom group lock is taken inside it, which sets the order: vehicle before custom.
    return IsVehicleItem(item) || IsCustomGroupVehicleItem(item, -1) ? 1 : 0;
}

// The id is written only when the item is found; otherwise the caller's value stays.
bool CTreeRootData::GroupOfItem(HTREEITEM item, int& id) const {
    CAutoLock lock(&m_groupLock);
    const int* found = m_itemGroups.find(item);
    if (!found) return false;
    id = *found;
    return true;
}

bool CTreeRootData::VehicleOfItem(HTREEITEM item, int& id) const {
    CAutoLock lock(&m_vehicleLock);
    const int* found = m_itemVehicles.find(item);
    if (!found) return false;
    id = *found;
    return true;
}

void CTreeRootData::SetCustomGroupItem(int id, HTREEITEM item) {
    // -1 means any group in the lookups below, so it cannot be the id of an entry.
    if (id == -1) return;
    CAutoLock lock(&m_customLock);
    SetEntryItem(m_custom, id, item);
}

void CTreeRootData::SetCustomGroupVehicleItem(int groupId, int vehicleId, HTREEITEM item) {
    if (groupId == -1) return;
    CAutoLock lock(&m_customLock);
    SetEntryMember(m_custom, groupId, vehicleId, item);
}

HTREEITEM CTreeRootData::FindCustomGroupItem(int id) const {
    CAutoLock lock(&m_customLock);
    auto it = m_custom.find(id);
    return it == m_custom.end() ? nullptr : it->second->item;
}

HTREEITEM CTreeRootData::FindCustomGroupVehicleItem(int groupId, int vehicleId) const {
    CAutoLock lock(&m_customLock);
    // A vehicle can have an item in several custom groups; with -1 the first one met in map order
    // is returned.
    if (groupId == -1) {
        for (const auto& [id, e] : m_custom)
            if (HTREEITEM item = Find(e->itemOf, vehicleId)) return item;
        return nullptr;
    }
    auto it = m_custom.find(groupId);
    return it == m_custom.end() ? nullptr : Find(it->second->itemOf, vehicleId);
}

int CTreeRootData::IsCustomGroupItem(HTREEITEM item, int id) const {
    if (!item) return 0;
    CAutoLock lock(&m_customLock);
    // With -1 the item may be the node of any custom group, otherwise only that of the given one.
    if (id == -1) {
        for (const auto& [gid, e] : m_custom)
            if (e->item == item) return 1;
        return 0;
    }
    auto it = m_custom.find(id);
    return it != m_custom.end() && it->second->item == item ? 1 : 0;
}

int CTreeRootData::IsCustomGroupVehicleItem(HTREEITEM item, int groupId) const {
    if (!item) return 0;
    CAutoLock lock(&m_customLock);
    // The same convention for members: -1 asks all custom groups, and another id only that group,
    // with 0 when it does not exist.
    if (groupId == -1) {
        for (const auto& [gid, e] : m_custom)
            if (e->idOf.count(item)) return 1;
        return 0;
    }
    auto it = m_custom.find(groupId);
    return it != m_custom.end() && it->second->idOf.count(item) ? 1 : 0;
}

bool CTreeRootData::CustomVehicleOfItem(HTREEITEM item, int& vehicleId) const {
    if (!item) return false;
    CAutoLock lock(&m_customLock);
    // Each group keeps its own reverse map, so the groups are asked in turn until one knows the
    // item. vehicleId is left alone when none does.
    for (const auto& [gid, e] : m_custom) {
        auto it = e->idOf.find(item);
        if (it != e->idOf.end()) {
            vehicleId = it->second;
            return true;
        }
    }
    return false;
}

void CTreeRootData::SetPttGroupItem(int id, HTREEITEM item) {
    CAutoLock lock(&m_pttLock);
    SetEntryItem(m_ptt, id, item);
}

void CTreeRootData::SetPttMemberItem(int groupId, int memberId, HTREEITEM item) {
    CAutoLock lock(&m_pttLock);
    SetEntryMember(m_ptt, groupId, memberId, item);
}

HTREEITEM CTreeRootData::FindPttGroupItem(int id) const {
    CAutoLock lock(&m_pttLock);
    auto it = m_ptt.find(id);
    return it == m_ptt.end() ? nullptr : it->second->item;
}

// There is no wildcard here: a groupId of -1 is looked up like any other id.
HTREEITEM CTreeRootData::FindPttMemberItem(int groupId, int memberId) const {
    CAutoLock lock(&m_pttLock);
    auto it = m_ptt.find(groupId);
    return it == m_ptt.end() ? nullptr : Find(it->second->itemOf, memberId);
}

int CTreeRootData::IsPttGroupItem(HTREEITEM item) const {
    if (!item) return 0;
    CAutoLock lock(&m_pttLock);
    for (const auto& [id, e] : m_ptt)
        if (e->item == item) return 1;
    return 0;
}

int CTreeRootData::IsPttMemberItem(HTREEITEM item) const {
    int g = 0, m = 0;
    // The ids are only needed to satisfy MemberOfItem and are dropped.
    return MemberOfItem(item, g, m) ? 1 : 0;
}

bool CTreeRootData::MemberOfItem(HTREEITEM item, int& groupId, int& memberId) const {
    if (!item) return false;
    CAutoLock lock(&m_pttLock);
    for (const auto& [id, e] : m_ptt) {
        auto it = e->idOf.find(item);
        if (it != e->idOf.end()) {
            // The group id is the key of the entry that knows the item; both outputs are written
            // only on success.
            groupId = id;
            memberId = it->second;
            return true;
        }
    }
    return false;
}

// The first matching test decides. A vehicle under a custom group reports the same kind as one
// under a plain group. PTT items have no test here, so an item known only as PTT gives -1.
int CTreeRootData::GetItemType(HTREEITEM item) const {
    if (item && IsRootItem(item)) return kRootItem;
    if (IsGroupItem(item)) return kGroupItem;
    if (IsVehicleItem(item)) return kVehicleItem;
    if (IsCustomGroupItem(item, -1)) return kCustomGroupItem;
    if (IsCustomGroupVehicleItem(item, -1)) return kVehicleItem;
    return -1;
}

// Makes room in both directions before a large fill. A count of 0 or less leaves that pair of maps
// alone, and no pairs are added.
void CTreeRootData::Reserve(int groups, int vehicles) {
    if (groups > 0) {
        CAutoLock lock(&m_groupLock);
        m_groupItems.reserve(static_cast<size_t>(groups));
        m_itemGroups.reserve(static_cast<size_t>(groups));
    }
    if (vehicles > 0) {
        CAutoLock lock(&m_vehicleLock);
        m_vehicleItems.reserve(static_cast<size_t>(vehicles));
        m_itemVehicles.reserve(static_cast<size_t>(vehicles));
    }
}

void CTreeRootData::GetAllGroupID(int** out, int& count) const {
    std::vector<int> ids;
    {
        // The lock covers only the copying of the keys; the allocation for the caller happens
        // after it is released. The other id lists work the same way.
        CAutoLock lock(&m_groupLock);
        ids = KeysOf(m_groupItems);
    }
    CopyIds(ids, out, count);
}

void CTreeRootData::GetAllVehicleID(int** out, int& count) const {
    std::vector<int> ids;
    {
        CAutoLock lock(&m_vehicleLock);
        ids = KeysOf(m_vehicleItems);
    }
    CopyIds(ids, out, count);
}

void CTreeRootData::GetAllCustomGroupID(int** out, int& count) const {
    std::vector<int> ids;
    {
        CAutoLock lock(&m_customLock);
        ids = KeysOf(m_custom);
    }
    CopyIds(ids, out, count);
}

void CTreeRootData::GetAllCustomGroupVehicleID(int groupId, int** out, int& count) const {
    std::vector<int> ids;
    {
        CAutoLock lock(&m_customLock);
        auto it = m_custom.find(groupId);
        // An unknown group returns with out and count untouched, while a known group without
        // vehicles sets count to 0. Callers should set count beforehand.
        if (it == m_custom.end()) return;
        ids = KeysOf(it->second->itemOf);
    }
    CopyIds(ids, out, count);
}

void CTreeRootData::GetAllPttGroupID(int** out, int& count) const {
    std::vector<int> ids;
    {
        CAutoLock lock(&m_pttLock);
        ids = KeysOf(m_ptt);
    }
    CopyIds(ids, out, count);
}

void CTreeRootData::GetAllPttMemberID(int groupId, int** out, int& count) const {
    std::vector<int> ids;
    {
        CAutoLock lock(&m_pttLock);
        auto it = m_ptt.find(groupId);
        // As with custom groups, an unknown PTT group writes neither output.
        if (it == m_ptt.end()) return;
        ids = KeysOf(it->second->itemOf);
    }
    CopyIds(ids, out, count);
}

// ---- the manager ----------------------------------------------------------------

CTreeRootMgr::~CTreeRootMgr() {
    CAutoLock lock(&m_lock);
    // The binding is a reference, as FindUseFinish may null the pointer it is given. Data that is
    // still in use elsewhere outlives the manager's map.
    for (auto& [tree, data] : m_trees) FindUseFinish(data);
    m_trees.clear();
}

int CTreeRootMgr::CreateTreeRootData(CTreeCtrl* tree) {
    CAutoLock lock(&m_lock);
    // A second call for the same control keeps the existing data with its items, logs the refusal
    // and returns 0.
    if (m_trees.count(tree)) {
        GetLogWriter()->Log(2, L"%s ret:false", L"CTreeRootMgr::CreateTreeRootData");
        return 0;
    }
    m_trees.emplace(tree, new CTreeRootData());
    return 1;
}

void CTreeRootMgr::DeleteTreeRootData(CTreeCtrl* tree) {
    CAutoLock lock(&m_lock);
    auto it = m_trees.find(tree);
    if (it == m_trees.end()) return;
    CTreeRootData* data = it->second;
    // The map entry goes before the use is given back, so no later lookup can return data that is
    // about to be deleted. A holder from FindTreeRootData can go on until its own FindUseFinish.
    m_trees.erase(it);
    FindUseFinish(data);
}

CTreeRootData* CTreeRootMgr::FindTreeRootData(CTreeCtrl* tree) {
    CAutoLock lock(&m_lock);
    CTreeRootData* data = Peek(tree);
    // The use is counted while m_lock is held, so DeleteTreeRootData cannot come between the
    // lookup and the count. Each non-null result needs one FindUseFinish.
    if (data) data->m_uses.fetch_add(1);
    return data;
}

void CTreeRootMgr::FindUseFinish(CTreeRootData*& data) {
    if (!data) return;
    // fetch_sub returns the count before the subtraction, so 1 means this was the last use.
    // Otherwise the caller's pointer keeps its value, but it must not be used any more.
    if (data->m_uses.fetch_sub(1) == 1) {
        delete data;
        data = nullptr;
    }
}

// Adds no use, so the caller must hold m_lock for as long as it works with the result.
CTreeRootData* CTreeRootMgr::Peek(CTreeCtrl* tree) {
    auto it = m_trees.find(tree);
    return it == m_trees.end() ? nullptr : it->second;
}

// Body of the forwarding methods below: lock, look up the control's data, and return none when the
// control has no data. The void methods pass an empty none, which leaves a plain return. The lock
// lasts until the forwarded call is done, so the data cannot be removed meanwhile.
#define TREE_FORWARD(call, none)            \
    CAutoLock lock(&m_lock);                \
    CTreeRootData* data = Peek(tree);       \
    if (!data) return none;                 \
    return data->call;

void CTreeRootMgr::SetRootItem(CTreeCtrl* tree, HTREEITEM item) { TREE_FORWARD(SetRootItem(item), ) }
void CTreeRootMgr::SetGroupItem(CTreeCtrl* tree, int id, HTREEITEM item) { TREE_FORWARD(SetGroupItem(id, item), ) }
void CTreeRootMgr::SetVehicleItem(CTreeCtrl* tree, int id, HTREEITEM item) {
    TREE_FORWARD(SetVehicleItem(id, item), )
}
void CTreeRootMgr::SetCustomGroupItem(CTreeCtrl* tree, int id, HTREEITEM item) {
    TREE_FORWARD(SetCustomGroupItem(id, item), )
}
void CTreeRootMgr::SetCustomGroupVehicleItem(CTreeCtrl* tree, int groupId, int vehicleId, HTREEITEM item) {
    TREE_FORWARD(SetCustomGroupVehicleItem(groupId, vehicleId, item), )
}
void CTreeRootMgr::SetPttRootItem(CTreeCtrl* tree, HTREEITEM item) { TREE_FORWARD(SetPttRootItem(item), ) }
void CTreeRootMgr::SetPttGroupItem(CTreeCtrl* tree, int id, HTREEITEM item) {
    TREE_FORWARD(SetPttGroupItem(id, item), )
}
void CTreeRootMgr::SetPttMemberItem(CTreeCtrl* tree, int groupId, int memberId, HTREEITEM item) {
    TREE_FORWARD(SetPttMemberItem(groupId, memberId, item), )
}

HTREEITEM CTreeRootMgr::FindRootItem(CTreeCtrl* tree) { TREE_FORWARD(FindRootItem(), nullptr) }
HTREEITEM CTreeRootMgr::FindGroupItem(CTreeCtrl* tree, int id) { TREE_FORWARD(FindGroupItem(id), nullptr) }
HTREEITEM CTreeRootMgr::FindVehicleItem(CTreeCtrl* tree, int id) { TREE_FORWARD(FindVehicleItem(id), nullptr) }
HTREEITEM CTreeRootMgr::FindCustomGroupItem(CTreeCtrl* tree, int id) {
    TREE_FORWARD(FindCustomGroupItem(id), nullptr)
}
HTREEITEM CTreeRootMgr::FindCustomGroupVehicleItem(CTreeCtrl* tree, int groupId, int vehicleId) {
    TREE_FORWARD(FindCustomGroupVehicleItem(groupId, vehicleId), nullptr)
}
HTREEITEM CTreeRootMgr::FindPttRootItem(CTreeCtrl* tree) { TREE_FORWARD(FindPttRootItem(), nullptr) }
HTREEITEM CTreeRootMgr::FindPttGroupItem(CTreeCtrl* tree, int id) { TREE_FORWARD(FindPttGroupItem(id), nullptr) }
HTREEITEM CTreeRootMgr::FindPttMemberItem(CTreeCtrl* tree, int groupId, int memberId) {
    TREE_FORWARD(FindPttMemberItem(groupId, memberId), nullptr)
}

int CTreeRootMgr::IsRootItem(CTreeCtrl* tree, HTREEITEM item) { TREE_FORWARD(IsRootItem(item), 0) }
int CTreeRootMgr::IsGroupItem(CTreeCtrl* tree, HTREEITEM item) { TREE_FORWARD(IsGroupItem(item), 0) }
int CTreeRootMgr::IsVehicleItem(CTreeCtrl* tree, HTREEITEM item) { TREE_FORWARD(IsVehicleItem(item), 0) }
int CTreeRootMgr::IsVehicleItemEx(CTreeCtrl* tree, HTREEITEM item) { TREE_FORWARD(IsVehicleItemEx(item), 0) }
int CTreeRootMgr::IsCustomGroupItem(CTreeCtrl* tree, HTREEITEM item, int id) {
    TREE_FORWARD(IsCustomGroupItem(item, id), 0)
}
int CTreeRootMgr::IsCustomGroupVehicleItem(CTreeCtrl* tree, HTREEITEM item, int groupId) {
    TREE_FORWARD(IsCustomGroupVehicleItem(item, groupId), 0)
}
int CTreeRootMgr::IsPttRootItem(CTreeCtrl* tree, HTREEITEM item) { TREE_FORWARD(IsPttRootItem(item), 0) }
int CTreeRootMgr::IsPttGroupItem(CTreeCtrl* tree, HTREEITEM item) { TREE_FORWARD(IsPttGroupItem(item), 0) }
int CTreeRootMgr::IsPttMemberItem(CTreeCtrl* tree, HTREEITEM item) { TREE_FORWARD(IsPttMemberItem(item), 0) }
// -1 stands for a control without data as well as for an item of no known kind.
int CTreeRootMgr::GetItemType(CTreeCtrl* tree, HTREEITEM item) { TREE_FORWARD(GetItemType(item), -1) }

// For a control without data, this and the other id lists write neither out nor count.
void CTreeRootMgr::GetAllGroupID(CTreeCtrl* tree, int** out, int& count) { TREE_FORWARD(GetAllGroupID(out, count), ) }
void CTreeRootMgr::GetAllVehicleID(CTreeCtrl* tree, int** out, int& count) {
    TREE_FORWARD(GetAllVehicleID(out, count), )
}
void CTreeRootMgr::GetAllCustomGroupID(CTreeCtrl* tree, int** out, int& count) {
    TREE_FORWARD(GetAllCustomGroupID(out, count), )
}
void CTreeRootMgr::GetAllCustomGroupVehicleID(CTreeCtrl* tree, int groupId, int** out, int& count) {
    TREE_FORWARD(GetAllCustomGroupVehicleID(groupId, out, count), )
}
void CTreeRootMgr::GetAllPttGroupID(CTreeCtrl* tree, int** out, int& count) {
    TREE_FORWARD(GetAllPttGroupID(out, count), )
}
void CTreeRootMgr::GetAllPttMemberID(CTreeCtrl* tree, int groupId, int** out, int& count) {
    TREE_FORWARD(GetAllPttMemberID(groupId, out, count), )
}

#undef TREE_FORWARD

CVehicleFunc CTreeRootMgr::VehicleOfItem(CTreeRootData* data, HTREEITEM item) {
    int id = 0;
    // Plain vehicle items are tried first, then those in custom groups; both give a vehicle id for
    // the same lookup. The second search runs only if the first fails.
    if (data->VehicleOfItem(item, id) || data->CustomVehicleOfItem(item, id))
        return CVehicleBaseMgr::GetInstance()->FindVehicleByID(id);
    int group = 0, member = 0;
    // A PTT member is known by group and member id together, so it is resolved by the dispatch
    // manager instead.
    if (data->MemberOfItem(item, group, member)) return CDispatchBaseMgr::GetInstance()->GetVehicle(group, member);
    return CVehicleFunc();
}

CVehicleFunc CTreeRootMgr::GetVehicleFromItem(CTreeCtrl* tree, HTREEITEM item, int& childData) {
    // Stays -1 unless the item turns out to be a child of a vehicle or member item.
    childData = -1;
    CAutoLock lock(&m_lock);
    CTreeRootData* data = Peek(tree);
    // The control is called further down only after its data was found here.
    if (!data || !item) return CVehicleFunc();
    if (data->IsVehicleItemEx(item) || data->IsPttMemberItem(item)) return VehicleOfItem(data, item);
    // Only the direct parent is looked at; an item two levels below a vehicle gives an empty
    // handle.
    HTREEITEM parent = tree->GetParentItem(item);
    if (parent && (data->IsVehicleItemEx(parent) || data->IsPttMemberItem(parent))) {
        // The child's item data, narrowed to int, tells the caller which child was meant, while
        // the returned vehicle is that of the parent.
        childData = static_cast<int>(tree->GetItemData(item));
        return VehicleOfItem(data, parent);
    }
    return CVehicleFunc();
}
