// The merge of the server's vehicle and group lists into one registry store.
//
// A new vehicle is kept as the caller's own object (the store takes a reference)
// when nobody else holds it or its devices; otherwise, and for every group, the
// store makes its own object and copies the data across. A stored vehicle is
// updated in place: its record only when it differs, its devices kept when their
// records are the list's. Groups are merged before vehicles. See docs/registry.md
// for the decisions on group moves and removals, duplicate vehicle numbers, the
// running state of replaced devices and the kept objects.
#include <cstddef>
#include <cstring>
#include <set>

#include "basekit/foundation/core/AutoLock.h"
#include "basekit/model/Factory.h"
#include "basekit/foundation/core/LogWriter.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/RegistryInternal.h"
#include "basekit/model/VehicleBaseMgr.h"

namespace {

using Store = CVehicleBaseData;
using Node = CVehicleBaseData::GroupNode;

// The vehicle's registry key: its vehicle number as handed out, bounded.
std::string VehicleKey(CVehicleBase* v) {
    const char* p = v->GetVehicleIDNOForChar();
    const _tagGPSDevInfo* info = v->GetDeviceInfo();
    if (p == info->VehiIDNO) return gpsrec::FieldText(info->VehiIDNO);
    return std::string(p, strnlen(p, 125));
}

std::string DeviceKey(CDevBase* d) { return gpsrec::FieldText(d->GetDevRelationInfo()->DevIDNO); }

// ---- group tree (callers hold the group-tree lock) -----------------------------

Node* FindNode(Store& s, int id) {
    auto it = s.m_nodes.find(id);
    return it == s.m_nodes.end() ? nullptr : it->second.get();
}

Node* GetNode(Store& s, int id) {
    auto& slot = s.m_nodes[id];
    if (!slot) {
        slot = std::make_unique<Node>();
        slot->id = id;
    }
    return slot.get();
}

void Detach(Store& s, Node* node) {
    if (node->parentId > 0)
        if (Node* parent = FindNode(s, node->parentId)) parent->children.erase(node->id);
    node->parentId = 0;
}

// True when linking the node under parentId would make it its own ancestor.
bool WouldCycle(Store& s, const Node* node, int parentId) {
    int id = parentId;
    for (size_t steps = 0; steps <= s.m_nodes.size() + 1; ++steps) {
        if (id == node->id) return true;
        const Node* p = FindNode(s, id);
        if (p == nullptr || p->parentId <= 0) return false;
        id = p->parentId;
    }
    return true;
}

void Attach(Store& s, Node* node, int parentId) {
    if (parentId <= 0) return;
    if (WouldCycle(s, node, parentId)) {
        // A cycle in the server's group tree: the group stays at the top level.
        GetLogWriter()->Log(3, L"registry: group %d under %d would close a cycle; kept at the top level",
                            node->id, parentId);
        return;
    }
    GetNode(s, parentId)->children[node->id] = node;
    node->parentId = parentId;
}

void LinkGroup(Store& s, CDevGroup* g) {
    CAutoLock lock(&s.m_treeLock);
    Node* node = GetNode(s, g->GetGroupID());
    if (node->group == nullptr) {
        g->AddRef();
        node->group = g;
    }
    Detach(s, node);
    Attach(s, node, g->GetParentGroupID());
}

// A move keeps the group's node with its members and child groups.
void MoveGroup(Store& s, CDevGroup* g) {
    CAutoLock lock(&s.m_treeLock);
    Node* node = GetNode(s, g->GetGroupID());
    Detach(s, node);
    Attach(s, node, g->GetParentGroupID());
}

// The group leaves the tree; its node gives back its reference. A node that still
// lists vehicles or child groups stays as a placeholder (as a node named before its
// group arrives), so they are not lost; an empty node is destroyed.
void UnlinkGroup(Store& s, CDevGroup* g) {
    CAutoLock lock(&s.m_treeLock);
    Node* node = FindNode(s, g->GetGroupID());
    if (node == nullptr) return;
    if (node->group) CFactory::GetInstance()->DeleteGroupObject(node->group);
    node->group = nullptr;
    Detach(s, node);
    if (node->members.empty() && node->children.empty()) s.m_nodes.erase(node->id);
}

void AddMember(Store& s, int groupId, CVehicleBase* v) {
    CAutoLock lock(&s.m_treeLock);
    auto& members = GetNode(s, groupId)->members;
    members.insert_or_assign(members.end(), v->GetID(), v);  // mostly in ascending id
}

void RemoveMember(Store& s, int groupId, int vehicleId) {
    CAutoLock lock(&s.m_treeLock);
    if (Node* node = FindNode(s, groupId)) node->members.erase(vehicleId);
}

// ---- groups ----------------------------------------------------------------------

void MergeGroups(Store& s, const std::map<int, CDevGroup*>& incoming, bool remove, CVehicleChangeTracker* tracker,
                 const CVehicleBaseMgr& registry) {
    CFactory* f = CFactory::GetInstance();
    CAutoLock lock(&s.m_groupLock);
    if (tracker) tracker->CompareGroups(s.m_groups, incoming, registry);
    for (const auto& [id, ng] : incoming) {
        auto it = s.m_groups.find(id);
        if (it == s.m_groups.end()) {
            CDevGroup* g = f->CreateGroupObject();
            if (g == nullptr) continue;
            g->SetGroupInfo(ng->GetGroupInfo());
            s.m_groups.emplace(id, g);
            LinkGroup(s, g);
            continue;
        }
        CDevGroup* g = it->second;
        const int oldParent = g->GetParentGroupID();
        if (std::memcmp(g->GetGroupInfo(), ng->GetGroupInfo(), sizeof(_tagGPSDEVGroup)) != 0)
            g->SetGroupInfo(ng->GetGroupInfo());
        if (oldParent != g->GetParentGroupID()) MoveGroup(s, g);
    }
    if (!remove) return;
    for (auto it = s.m_groups.begin(); it != s.m_groups.end();) {
        if (incoming.count(it->first)) {
            ++it;
            continue;
        }
        CDevGroup* g = it->second;
        UnlinkGroup(s, g);
        it = s.m_groups.erase(it);
        f->DeleteGroupObject(g);
    }
}

// ---- devices (callers hold the vehicle lock) ---------------------------------------

void IndexDevices(Store& s, CVehicleBase* v) {
    std::vector<CDevFunc> devices = v->GetDevHandles();
    CAutoLock lock(&s.m_devLock);
    s.m_indexEntries += devices.size();
    for (auto& h : devices) {
        CDevBase* d = h.GetData();
        const std::string key = DeviceKey(d);
        const int id = d->GetID();
        s.m_ownerByDevIDNO.try_emplace(key, v);
        s.m_ownerByDevID.try_emplace(id, v);
        if (s.m_devByIDNO.try_emplace(key, d).second) d->AddRef();
        if (s.m_devByID.try_emplace(id, d).second) d->AddRef();
    }
}

// Erases the vehicle's devices from the four maps (only entries that name them);
// clearList also empties its device list.
void DropDevices(Store& s, CVehicleBase* v, bool clearList = true) {
    std::vector<CDevFunc> devices = v->GetDevHandles();
    CFactory* f = CFactory::GetInstance();
    {
        CAutoLock lock(&s.m_devLock);
        s.NewOwnerEpoch();
        for (auto& h : devices) {
            CDevBase* d = h.GetData();
            const std::string key = DeviceKey(d);
            const int id = d->GetID();
            if (auto it = s.m_ownerByDevIDNO.find(key); it != s.m_ownerByDevIDNO.end() && it->second == v)
                s.m_ownerByDevIDNO.erase(it);
            if (auto it = s.m_ownerByDevID.find(id); it != s.m_ownerByDevID.end() && it->second == v)
                s.m_ownerByDevID.erase(it);
            if (auto it = s.m_devByIDNO.find(key); it != s.m_devByIDNO.end() && it->second == d) {
                s.m_devByIDNO.erase(it);
                CDevBase* p = d;
                f->DeleteDeviceObject(p);
            }
            if (auto it = s.m_devByID.find(id); it != s.m_devByID.end() && it->second == d) {
                s.m_devByID.erase(it);
                CDevBase* p = d;
                f->DeleteDeviceObject(p);
            }
        }
    }
    if (clearList) v->ClearDevice();
}

// Running states of a vehicle's devices by device id, copied under its lock.
using KeptStates = std::vector<std::pair<int, _GPSVehicleState>>;
KeptStates KeepStates(CVehicleBase* v) {
    KeptStates out;
    for (auto& h : v->GetDevHandles()) {
        _GPSVehicleState st;
        if (v->GetDevRunningCopy(h.GetData(), st)) out.emplace_back(h.GetData()->GetID(), st);
    }
    return out;
}

// Gives `target` copies of the devices of `source`. `previous` are the states of the
// devices the target had before (empty for a new vehicle): a copy takes the state
// of the previous device with the same id when that one is newer than the list's.
void CopyDevices(CVehicleBase* target, CVehicleBase* source, const KeptStates& previous) {
    CFactory* f = CFactory::GetInstance();
    target->ClearDevice();
    for (auto& h : source->GetDevHandles()) {
        CDevBase* d = h.GetData();
        CDevBase* nd = f->CreateDeviceObject(d->IsClassName("CDevDvs") ? 3 : 1);
        if (nd == nullptr) continue;
        if (CVehicleBase* owner = d->GetDevVehicleHandle()) nd->UpdateConstsStatus(owner->GetDeviceInfo());
        nd->SetDevRelationInfo(d->GetDevRelationInfo());
        nd->SetOnline(d->IsOnline());
        for (const auto& [id, kept] : previous) {
            if (id != d->GetID()) continue;
            nd->UpdateVehiRunning(&kept, 0);
            break;
        }
        nd->UpdateVehiRunning(d->GetVehiRunning(), 1);
        nd->SetDevVehicleHandle(target);
        target->AddDevice(nd);  // the creation reference passes to the list
    }
}

// ---- vehicles (callers hold the vehicle lock) ----------------------------------------

// Whether the store may keep the caller's vehicle itself: the caller holds its
// only reference (no store, handle or other list shares it), and each device is
// held by that vehicle's list alone (the two references a listed device carries)
// and names it, or no vehicle, as its owner. Anything else is copied, so no
// object is ever shared by two stores or changed under another holder.
bool CanAdopt(CVehicleBase* v, std::vector<CDevBase*>& devices) {
    if (v->GetRefCount() != 1) return false;
    devices = v->GetDevList();
    for (CDevBase* d : devices) {
        if (d == nullptr || d->GetRefCount() != 2) return false;
        CVehicleBase* owner = d->GetDevVehicleHandle();
        if (owner != nullptr && owner != v) return false;
    }
    return true;
}

// The store's reference on the caller's vehicle; its devices name it as their
// owner and learn its record, as a copy's devices would.
CVehicleBase* Adopt(CVehicleBase* v, const std::vector<CDevBase*>& devices) {
    v->AddRef();
    for (CDevBase* d : devices) {
        d->SetDevVehicleHandle(v);
        d->UpdateConstsStatus(v->GetDeviceInfo());
    }
    return v;
}

// index: enter the vehicle and its devices in the maps by number now (a first
// load enters them all after the objects, see MergeVehicles).
void AddVehicle(Store& s, int id, CVehicleBase* v, bool index = true) {
    CVehicleBase* nv = nullptr;
    std::vector<CDevBase*> devices;
    if (CanAdopt(v, devices)) {
        nv = Adopt(v, devices);
    } else {
        nv = CFactory::GetInstance()->CreateVehicleObject();
        if (nv == nullptr) return;
        nv->CopyFrom(v);
        CopyDevices(nv, v, {});
    }
    s.m_vehiByID.emplace_hint(s.m_vehiByID.end(), id, nv);  // ids come in ascending order
    s.m_vehiHashByID.emplace(id, nv);
    AddMember(s, nv->GetGroup(), nv);
    if (!index) return;
    s.m_vehiByIDNO.try_emplace(VehicleKey(nv), nv);
    IndexDevices(s, nv);
}

void EraseKey(Store& s, const std::string& key, CVehicleBase* v) {
    auto it = s.m_vehiByIDNO.find(key);
    if (it != s.m_vehiByIDNO.end() && it->second == v) s.m_vehiByIDNO.erase(it);
}

// True when copying the list's record into the stored vehicle would change
// nothing: the same bytes, no long name (the merged number also follows the
// server version) and a service state that does not follow the clock or the
// server version since it was made.
bool SameRecord(CVehicleBase* stored, CVehicleBase* v) {
    const _tagGPSDevInfo* a = stored->GetDeviceInfo();
    const _tagGPSDevInfo* b = v->GetDeviceInfo();
    if (a->LongName[0] != 0 || std::memcmp(a, b, sizeof(_tagGPSDevInfo)) != 0) return false;
    int status = 0, days = 0;
    stored->GetConstsStatus(status, days);
    if (model::IsSvrVerV7()) return status == (a->ServiceEnded != 0 ? 256 : 1);
    return a->ServiceFlag != 1 && status == 1;
}

// The device records of a merge compare without the online word (offset 264): a
// kept device takes the list's flag, which is all a copy would differ in.
constexpr std::size_t kOnlineAt = offsetof(_tagGPSVehiDevRelation, Online);
bool SameDevice(CDevBase* stored, CDevBase* d) {
    if (stored->GetID() != d->GetID() || stored->IsClassName("CDevDvs") != d->IsClassName("CDevDvs")) return false;
    const auto* a = reinterpret_cast<const unsigned char*>(stored->GetDevRelationInfo());
    const auto* b = reinterpret_cast<const unsigned char*>(d->GetDevRelationInfo());
    constexpr std::size_t kAfter = kOnlineAt + sizeof(int32_t);
    return std::memcmp(a, b, kOnlineAt) == 0 &&
           std::memcmp(a + kAfter, b + kAfter, sizeof(_tagGPSVehiDevRelation) - kAfter) == 0;
}

// Keeps the stored devices when the list brings the same devices in the same
// order with the same records: each takes the list's online flag and the list's
// running state when that is later (what a replacement would end with), and
// learns the vehicle's record when it changed. False (nothing done) otherwise.
bool KeepDevices(CVehicleBase* stored, CVehicleBase* v, bool recordChanged) {
    const std::vector<CDevFunc> mine = stored->GetDevHandles();
    const std::vector<CDevFunc> theirs = v->GetDevHandles();
    if (mine.size() != theirs.size() || mine.size() != static_cast<std::size_t>(stored->GetDevCount())) return false;
    for (std::size_t i = 0; i < mine.size(); ++i)
        if (!SameDevice(mine[i].GetData(), theirs[i].GetData())) return false;
    for (std::size_t i = 0; i < mine.size(); ++i) {
        CDevBase* d = theirs[i].GetData();
        stored->UpdateListedDevice(mine[i].GetData(), d->IsOnline(), d->GetVehiRunning(),
                                   recordChanged ? stored->GetDeviceInfo() : nullptr);
    }
    return true;
}

void UpdateVehicle(Store& s, CVehicleBase* stored, CVehicleBase* v) {
    if (stored == v) return;  // the list hands back the stored object: nothing to copy
    const bool recordChanged = !SameRecord(stored, v);
    if (recordChanged) {
        const std::string oldKey = VehicleKey(stored);
        const int oldGroup = stored->GetGroup();
        if (oldGroup != v->GetGroup()) RemoveMember(s, oldGroup, stored->GetID());
        stored->SetDevInfo(v->GetDeviceInfo());
        if (oldGroup != stored->GetGroup()) AddMember(s, stored->GetGroup(), stored);
        const std::string newKey = VehicleKey(stored);
        if (newKey != oldKey) {
            EraseKey(s, oldKey, stored);
            s.m_vehiByIDNO.try_emplace(newKey, stored);
        }
    }
    // A state without a time is never later than the stored one.
    _GPSVehicleState state;
    v->GetVehiRunningCopy(state);
    if (gpsrec::HasTime(state.Gps.Time)) stored->UpdateVehiRunning(&state, 1);
    stored->ClearVehicleLongStr();
    if (KeepDevices(stored, v, recordChanged)) return;
    stored->SetOnline(v->IsOnline());
    const KeptStates previous = KeepStates(stored);
    DropDevices(s, stored);
    CopyDevices(stored, v, previous);
    IndexDevices(s, stored);
}

void RemoveVehicle(Store& s, std::map<int, CVehicleBase*>::iterator it) {
    CVehicleBase* v = it->second;
    // The object keeps its devices: it may be the caller's own, and whoever still
    // holds it sees it as it was; the last release frees them with it.
    DropDevices(s, v, false);
    s.m_vehiByID.erase(it);
    s.m_vehiHashByID.erase(v->GetID());
    RemoveMember(s, v->GetGroup(), v->GetID());
    EraseKey(s, VehicleKey(v), v);
    CFactory::GetInstance()->DeleteVehicleObject(v);
}

// The nodes of the maps by number were allocated between the objects of the
// merge, so each lookup missed the cache on its node as well; copies made at the
// end of the merge lie together (same entries, callers hold the vehicle lock).
template <class Map>
void Compact(Map& map) {
    Map fresh;
    fresh.reserve(map.size());
    for (const auto& entry : map) fresh.emplace(entry);
    map.swap(fresh);
}
void CompactNumberMaps(Store& s) {
    Compact(s.m_vehiByIDNO);
    CAutoLock lock(&s.m_devLock);
    Compact(s.m_ownerByDevIDNO);
    Compact(s.m_devByIDNO);
}

// True when the list hands back a stored vehicle itself (the same object) that
// was changed since this store's last merge: its old texts and numbers are gone,
// so neither the change list nor the maps by number can follow the change.
bool HandsBackChangedVehicle(Store& s, const std::map<int, CVehicleBase*>& incoming) {
    for (const auto& [id, v] : incoming) {
        CVehicleBase* const* held = s.m_vehiHashByID.find(id);
        if (held != nullptr && *held == v && v->GetTextRevision() > s.m_mergedStamp) return true;
    }
    return false;
}

// True when a stored vehicle was changed outside a merge since the store's last
// one (through a handle, or through a list object the store kept): the maps by
// number, device and group may then name what it no longer holds.
bool ChangedBehindTheStore(Store& s) {
    for (const auto& [id, v] : s.m_vehiByID)
        if (v->GetTextRevision() > s.m_mergedStamp) return true;
    return false;
}

// Enters every stored vehicle afresh, in ascending id, in the maps by number, the
// device maps and its group's members, from what each holds now.
void Reindex(Store& s) {
    {
        CAutoLock lock(&s.m_devLock);
        s.NewOwnerEpoch();
        s.m_ownerByDevIDNO.clear();
        s.m_ownerByDevID.clear();
        for (auto& [key, d] : s.m_devByIDNO) CFactory::DeleteDeviceObject(d);
        s.m_devByIDNO.clear();
        for (auto& [id, d] : s.m_devByID) CFactory::DeleteDeviceObject(d);
        s.m_devByID.clear();
    }
    {
        CAutoLock lock(&s.m_treeLock);
        for (auto& [id, node] : s.m_nodes) node->members.clear();
    }
    s.m_vehiByIDNO.clear();
    for (const auto& [id, v] : s.m_vehiByID) {
        AddMember(s, v->GetGroup(), v);
        s.m_vehiByIDNO.try_emplace(VehicleKey(v), v);
        IndexDevices(s, v);
    }
}

void MergeVehicles(Store& s, const std::map<int, CVehicleBase*>& incoming, bool remove,
                   CVehicleChangeTracker* tracker) {
    CAutoLock lock(&s.m_vehicleLock);
    // Before anything changes: maps that no longer match the stored vehicles are
    // made again from them, so that no entry names an old number, device or group
    // of a vehicle this merge updates or frees.
    const bool reindex = !s.m_vehiByID.empty() && ChangedBehindTheStore(s);
    if (reindex && tracker && HandsBackChangedVehicle(s, incoming)) tracker->Invalidate();
    if (tracker && tracker->GetState() == CVehicleChangeTracker::kValid)
        tracker->CompareVehicles(s.m_vehiByID, incoming);
    if (reindex) Reindex(s);
    if (s.m_vehiByID.empty()) {
        // A first load makes (or keeps) every object first and then fills the maps
        // by number in the same order (the first holder of a number still wins),
        // so their nodes lie together without a compacting copy.
        s.m_vehiHashByID.reserve(incoming.size());
        for (const auto& [id, v] : incoming) AddVehicle(s, id, v, false);
        s.m_vehiByIDNO.reserve(s.m_vehiByID.size());
        for (const auto& [id, nv] : s.m_vehiByID) {
            s.m_vehiByIDNO.try_emplace(VehicleKey(nv), nv);
            IndexDevices(s, nv);
        }
        s.m_mergedStamp = CVehicleBase::GetTextStamp();
        return;
    }
    const std::size_t entriesBefore = s.m_indexEntries;
    if (remove) {
        for (auto it = s.m_vehiByID.begin(); it != s.m_vehiByID.end();) {
            auto next = std::next(it);
            if (!incoming.count(it->first)) RemoveVehicle(s, it);
            it = next;
        }
    }
    for (const auto& [id, v] : incoming) {
        auto it = s.m_vehiByID.find(id);
        if (it == s.m_vehiByID.end())
            AddVehicle(s, id, v);
        else
            UpdateVehicle(s, it->second, v);
    }
    // A vehicle number held by two vehicles is listed under the first; when that
    // one left or was renamed, the other takes the number.
    if (s.m_vehiByIDNO.size() < s.m_vehiByID.size())
        for (const auto& [id, v] : s.m_vehiByID) s.m_vehiByIDNO.try_emplace(VehicleKey(v), v);
    // Only a merge that entered many numbers afresh scattered their nodes.
    if ((s.m_indexEntries - entriesBefore) * 8 > s.m_vehiByIDNO.size()) CompactNumberMaps(s);
    s.m_mergedStamp = CVehicleBase::GetTextStamp();
}

template <class T, class Id>
std::map<int, T*> ByFirstId(T** items, int count, Id idOf) {
    std::map<int, T*> out;
    if (items == nullptr) return out;
    for (int i = 0; i < count; ++i)
        if (items[i] != nullptr) out.try_emplace(idOf(items[i]), items[i]);
    return out;
}

void Merge(Store& s, CVehicleBase** vehicles, int vehicleCount, CDevGroup** groups, int groupCount, bool remove,
           CVehicleChangeTracker* tracker, const CVehicleBaseMgr& registry) {
    const auto newGroups = ByFirstId(groups, groupCount, [](CDevGroup* g) { return g->GetGroupID(); });
    MergeGroups(s, newGroups, remove, tracker, registry);
    const auto newVehicles = ByFirstId(vehicles, vehicleCount, [](CVehicleBase* v) { return v->GetID(); });
    MergeVehicles(s, newVehicles, remove, tracker);
}

}  // namespace

void CVehicleBaseMgr::UpdateVehiAndGroupInfo(CVehicleBase** vehicles, int vehicleCount, CDevGroup** groups,
                                             int groupCount) {
    m_tracker.Reset();
    m_tracker.BeginMerge();
    {
        CAutoLock lock(&m_companyLock);
        m_loginCompanyId = 0;
    }
    MoveSearchEpoch(true);
    Merge(*m_pNormal, vehicles, vehicleCount, groups, groupCount, true, &m_tracker, *this);
    MoveSearchEpoch(false);
    m_tracker.EndMerge();
    RefreshSearchIndex();
}

void CVehicleBaseMgr::UpdatePttVehiAndGroupInfo(CVehicleBase** vehicles, int vehicleCount, CDevGroup** groups,
                                                int groupCount) {
    MoveSearchEpoch(true);
    Merge(*m_pPtt, vehicles, vehicleCount, groups, groupCount, true, nullptr, *this);
    MoveSearchEpoch(false);
    RefreshSearchIndex();
}

void CVehicleBaseMgr::AppendPttVehiAndGroupInfo(CVehicleBase** vehicles, int vehicleCount, CDevGroup** groups,
                                                int groupCount) {
    MoveSearchEpoch(true);
    Merge(*m_pPtt, vehicles, vehicleCount, groups, groupCount, false, nullptr, *this);
    MoveSearchEpoch(false);
    RefreshSearchIndex();
}
