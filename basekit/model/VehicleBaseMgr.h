// The registry of vehicles, devices and groups the servers send, in two stores of
// one shape: the normal store (ordinary device tree, feeds the change list) and the
// push-to-talk store (dispatch tree). Lookups marked "both" ask the normal store
// and fall back to the push-to-talk store only when it finds nothing.
//
// Ownership: a merge keeps the caller's vehicle itself (one reference of the store's
// own) when the caller holds its only reference and its devices belong to it alone;
// otherwise, and for groups, the store makes its own copy. A stored vehicle is
// updated in place from the next list (see docs/registry.md).
// Finders hand out counted handles (CVehicleFunc, CDevFunc), built while the map's
// lock is held, so an object a reader holds is never freed by a merge. Arrays
// handed out are allocated with BasekitAllocArray and freed by the caller with
// BASEKIT_Release; object pointers in them carry no reference and stay valid while
// the registry holds the objects (use a handle to keep one across a merge). Lists,
// counts, searches and statistics hold references on what they evaluate.
//
// Locks, in order: group lock, then group-tree lock; vehicle lock, then device
// lock and group-tree lock; the normal store's group lock before the push-to-talk
// store's; any store lock before the change list's lock. All are recursive. The
// short lock of the table by vehicle id is taken last and holds nothing else.
// Searches run one at a time (search lock, taken before any store lock); the
// search-epoch lock is taken last and alone: a merge moves the epoch under it
// before it changes a store and again when done, and a search index reads its
// vehicles only under it (see VehicleSearchIndex.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "basekit/model/DevFunc.h"
#include "basekit/model/DevGroup.h"
#include "basekit/model/FlatIdMap.h"
#include "basekit/foundation/records/GPSRecords.h"
#include "basekit/model/ModelExport.h"
#include "basekit/foundation/core/MutexLock.h"
#include "basekit/foundation/core/StaticObject.h"
#include "basekit/model/VehicleBase.h"
#include "basekit/model/VehicleFunc.h"
#include "basekit/model/VehicleSearchIndex.h"

#pragma pack(push, 1)
// One record of the change list (8 bytes, little-endian).
// Flags: kind 1 group / 2 vehicle; 0x10 deleted, 0x20 added, 0x40 name changed,
// 0x80 channel count or a channel name changed, 0x100 moved to another group.
struct _tagChangeInfo_S {
    uint32_t nFlags;
    int32_t nID;
};
// Statistics of one store (128 bytes, 32-bit signed counters, the rest zero).
struct _tagStatusStatistics_S {
    int32_t nTotal;          // 0   vehicles
    int32_t nOnline;         // 4   online
    int32_t nActiveToday;    // 8   online or reported today
    int32_t nLost;           // 12  a device offline longer than item 67's hours
    int32_t nDiskAlarm;      // 16  online with a disk alarm text
    int32_t nServiceEnded1;  // 20  service-ended value 1 (extended-level servers)
    int32_t nServiceEnded2;  // 24  service-ended value 2 (extended-level servers)
    int32_t nNoRecord;       // 28  online and not recording
    int32_t nMonthOnline;    // 32  online this month
    int32_t nReserved[23];
};
#pragma pack(pop)
static_assert(sizeof(_tagChangeInfo_S) == 8);
static_assert(sizeof(_tagStatusStatistics_S) == 128);

namespace model {
// Whether the login is a dispatch login: the long login reply's flag, as the
// server client gives it (HUBWIRE_IsDispatch, which basekit imports). It chooses
// the push-to-talk store, tree and images on a people-only server.
BASEKIT_API bool IsDispatchLogin();
}  // namespace model

// What changed between two versions of the normal store's lists.
class BASEKIT_API CVehicleChangeTracker {
public:
    // 0 valid; 1 nothing to compare with (first load); 2 a stored group is missing;
    // 3 a group changed its parent or a new group's parent is unknown.
    enum State { kValid = 0, kFirstLoad = 1, kGroupMissing = 2, kGroupMoved = 3 };

    void Reset();
    // Nothing to compare with (the state before the first merge and after the
    // stores were emptied): the list is refused until the next merge.
    void Invalidate();
    // Starts and ends the window in which the list is being built; GetChangeInfo
    // refuses the list while a merge is filling it.
    void BeginMerge();
    void EndMerge();
    int CompareGroups(const std::map<int, CDevGroup*>& oldMap, const std::map<int, CDevGroup*>& newMap,
                      const class CVehicleBaseMgr& registry);
    void CompareVehicles(const std::map<int, CVehicleBase*>& oldMap, const std::map<int, CVehicleBase*>& newMap);
    int GetState() const;
    int GetChangeInfo(_tagChangeInfo_S** out, int& count);

private:
    void Append(uint32_t flags, int id);

    mutable CMutexLock m_lock;
    int m_state = kFirstLoad;
    bool m_merging = false;
    std::vector<_tagChangeInfo_S> m_records;
};

// Transparent hashing of 8-bit keys, so lookups by const char* build no string.
struct RegistryKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
struct RegistryKeyEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// One store of the registry.
class BASEKIT_API CVehicleBaseData {
public:
    explicit CVehicleBaseData(int trackChanges);
    ~CVehicleBaseData();
    CVehicleBaseData(const CVehicleBaseData&) = delete;
    CVehicleBaseData& operator=(const CVehicleBaseData&) = delete;

    // A node of the group tree: the group (may be null until it arrives; the node
    // holds one reference on it), the vehicles whose group id is this group and
    // the child groups.
    struct GroupNode {
        int id = 0;
        CDevGroup* group = nullptr;
        int parentId = 0;  // the parent it is linked under (0: top level)
        std::map<int, CVehicleBase*> members;
        std::map<int, GroupNode*> children;
    };

    using IdnoMap = std::unordered_map<std::string, CVehicleBase*, RegistryKeyHash, RegistryKeyEqual>;
    using DevIdnoMap = std::unordered_map<std::string, CDevBase*, RegistryKeyHash, RegistryKeyEqual>;

    int m_trackChanges;
    mutable CMutexLock m_groupLock;
    std::map<int, CDevGroup*> m_groups;  // one reference each
    mutable CMutexLock m_vehicleLock;
    IdnoMap m_vehiByIDNO;                       // first holder of an IDNO
    std::map<int, CVehicleBase*> m_vehiByID;    // one reference each (the store's)
    // The same, for lookups: changed under m_vehicleLock, and found by id under
    // its own short lock (while a merge or a clear runs, FindVehicleByID takes
    // m_vehicleLock as well).
    GuardedIdMap<CVehicleBase*> m_vehiHashByID;
    // The newest text stamp when the last vehicle merge of this store ended: a
    // stored vehicle with a newer revision was changed outside a merge (under
    // m_vehicleLock).
    uint64_t m_mergedStamp = 0;
    // Devices entered in the device maps so far (merges compare it before and
    // after to tell whether the maps by number were largely made afresh).
    std::size_t m_indexEntries = 0;
    mutable CMutexLock m_devLock;
    // Moves (under m_devLock) whenever an entry of m_ownerByDevIDNO may have gone;
    // values are unique across stores and never 0 (see CDevBase::OwnerMemo).
    uint64_t m_ownerEpoch;
    void NewOwnerEpoch();
    IdnoMap m_ownerByDevIDNO;
    std::unordered_map<int, CVehicleBase*> m_ownerByDevID;
    DevIdnoMap m_devByIDNO;                     // one reference per entry
    std::unordered_map<int, CDevBase*> m_devByID;  // one reference per entry
    mutable CMutexLock m_treeLock;
    std::map<int, std::unique_ptr<GroupNode>> m_nodes;
    // The texts the vehicle searches compare (made and read by the searches,
    // under the registry's search locks).
    mutable CVehicleSearchIndex m_search;

    void Free();
};

class BASEKIT_API CVehicleBaseMgr : public CStaticObject<CVehicleBaseMgr> {
    friend class CStaticObject<CVehicleBaseMgr>;

public:
    virtual ~CVehicleBaseMgr();
    using CStaticObject<CVehicleBaseMgr>::GetInstance;

    // Merges. The caller keeps and releases its arrays and objects as before; a
    // vehicle the store kept (see the ownership note above) lives on through the
    // store's own reference and is the stored vehicle from then on.
    void UpdateVehiAndGroupInfo(CVehicleBase** vehicles, int vehicleCount, CDevGroup** groups, int groupCount);
    void UpdatePttVehiAndGroupInfo(CVehicleBase** vehicles, int vehicleCount, CDevGroup** groups, int groupCount);
    void AppendPttVehiAndGroupInfo(CVehicleBase** vehicles, int vehicleCount, CDevGroup** groups, int groupCount);
    void FreeDevInfo();

    // Finders (both stores).
    // Inline: the callers' most frequent lookup (a record's vehicle) costs a probe
    // under the id table's short lock and a reference, not two calls into the
    // library. While a merge or a clear runs, it waits for the vehicle lock as the
    // other finders do, so it does not read a store the merge is rewriting.
    CVehicleFunc FindVehicleByID(int id) const {
        if (m_storesChanging.load(std::memory_order_acquire) != 0) return FindVehicleByIDLocked(id);
        CVehicleFunc v = m_pNormal->m_vehiHashByID.Hold<CVehicleFunc>(id);
        if (!v.IsValid()) v = m_pPtt->m_vehiHashByID.Hold<CVehicleFunc>(id);
        return v;
    }
    CVehicleFunc FindVehicleByIDNO(const char* idno) const;
    CVehicleFunc FindDevByName(const std::wstring& name) const;
    CVehicleFunc FindDevByNameAndPlate(const std::wstring& text) const;
    CVehicleFunc FindVehicleFromDev(const char* devIdno) const;
    // FindVehicleFromDev of the device's number, remembered in the device for the
    // next call while the owners by number stay as they are.
    CVehicleFunc FindOwnerOfDevice(const CDevBase* dev) const;
    CVehicleFunc FindVechicleFromDevID(int devId) const;
    CDevFunc FindDvsDeviceByID(int devId) const;
    CDevFunc FindDvsDeviceByIDNO(const char* devIdno) const;
    CDevFunc FindDvsDeviceByIDNO(const std::wstring& devIdno) const;
    CDevFunc FindDevByVehicleID(int id) const;
    CDevGroup* FindDvsGroupByID(int id) const;
    int CheckGroupID(int id) const;
    CDevGroup* FindCompanyGroupByID(int id) const;
    CDevGroup* FindGroupByName(const wchar_t* name) const;
    // Group names for the vehicle texts: of the nearest company at or above the
    // group, and of the group itself. False when unknown.
    bool GetCompanyGroupName(int groupId, std::wstring& name) const;
    bool GetGroupName(int groupId, std::wstring& name) const;
    int GetLoginCompanyID();

    // Copy-outs.
    int GetGroup(CDevGroup*** out, int& count) const;
    void GetGroupDevID(int groupId, CVehicleBase*** out, int& count, int w1, int w2, int w3) const;
    void GetGroupAllDevID(int groupId, CVehicleBase*** out, int& count, int w1, int w2, int w3) const;
    int GetAllVehiMap(CVehicleBase*** out, int& count, int w1, int w2, int w3) const;
    int GetAllPttVehiMap(CVehicleBase*** out, int& count, int w1, int w2, int w3) const;
    int GetAllVehiIDMap(CVehicleBase*** out, int& count) const;
    int GetAllPttVehiIDMap(CVehicleBase*** out, int& count) const;
    int GetAllDevMap(CDevBase*** out, int& count, int w1, int w2, int w3) const;
    int GetAllPttDevMap(CDevBase*** out, int& count, int w1, int w2, int w3) const;
    int GetAllGPSDeviceIDNO(_tagGPSDeviceIDNO** out, int& count) const;
    int GetAllPttGPSDeviceIDNO(_tagGPSDeviceIDNO** out, int& count) const;
    int GetExistGPSDeviceIDNO(_tagGPSDeviceIDNO** out, int& count) const;

    // Searches.
    void SearchDevice(const std::wstring& text, CVehicleBase*** out, int& count) const;
    void SearchDevice(const wchar_t* t1, const wchar_t* t2, const wchar_t* t3, const wchar_t* t4,
                      const wchar_t* t5, const wchar_t* t6, const wchar_t* t7, CVehicleBase*** out,
                      int& count) const;
    void SearchGroup(const std::wstring& text, CDevGroup*** out, int& count) const;
    void SearchCompany(const std::wstring& text, CDevGroup*** out, int& count) const;

    // Counts and statistics (normal store).
    int GetVehicleNum() const;
    int GetCount(int type) const;
    int GetCount(int groupId, int type) const;
    void GetStaticsInfo(_tagStatusStatistics_S* out) const;

    int GetChangeInfo(_tagChangeInfo_S** out, int& count);
    int VehicleAgainFilter(CVehicleBase*** array, int& count, const int* ids, int idCount) const;

    CVehicleChangeTracker& GetChangeTracker() { return m_tracker; }

private:
    CVehicleBaseMgr();
    // Marks the search indexes of both stores as made before this change: at the
    // start of a merge (begin) and at its end. Also counts the change running for
    // FindVehicleByID.
    void MoveSearchEpoch(bool begin);
    CVehicleFunc FindVehicleByIDLocked(int id) const;
    // Makes the index of the store the searches read ready after a merge.
    void RefreshSearchIndex();
    CVehicleSearchIndex::Epoch SearchEpoch() const { return {&m_searchEpochLock, &m_searchEpoch, &m_mergesRunning}; }

    CVehicleBaseData* m_pNormal;
    CVehicleBaseData* m_pPtt;
    CVehicleChangeTracker m_tracker;
    int m_loginCompanyId = 0;
    CMutexLock m_companyLock;
    mutable CMutexLock m_searchLock;
    mutable CMutexLock m_searchEpochLock;
    uint64_t m_searchEpoch = 0;
    int m_mergesRunning = 0;
    std::atomic<int> m_storesChanging{0};  // merges and clears running
};

template <>
BASEKIT_API CVehicleBaseMgr CStaticObject<CVehicleBaseMgr>::m_Instance;
template <>
BASEKIT_API CVehicleBaseMgr* CStaticObject<CVehicleBaseMgr>::GetInstance();
