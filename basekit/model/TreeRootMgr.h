// The tree index: per tree control, which item shows which group, vehicle, custom
// group (with its vehicles), push-to-talk group or member, in both directions, so
// that the item of an object and the object of an item are found without walking
// the control.
//
// CTreeRootMgr (one instance, CStaticObject<CTreeRootMgr>::m_Instance) maps each
// registered control to its CTreeRootData. A data object holds one use while the
// control is registered and one per outstanding FindTreeRootData; whichever drop
// reaches 0 destroys it, so a caller that found the data may finish with it after
// the control was unregistered. Controls and items are keyed by their full
// addresses.
//
// Any thread may call. The manager's lock is held for every CTreeRootMgr call but
// FindUseFinish, including the forwarded item-level work; each item map has its own
// lock (taken inside the manager's lock through the manager, alone through a held
// CTreeRootData). IsVehicleItemEx takes the vehicle lock, then the custom-group lock.
// GetVehicleFromItem reads the control's parent links and item data, so it runs on
// the control's thread.
//
// Items do not hold objects: the index maps items to ids, and GetVehicleFromItem
// finds the vehicle by its id in the registry (a counted handle, never a pointer
// that a merge may have freed). Copy-outs are allocated with BasekitAllocArray and
// freed by the caller with BASEKIT_Release; nothing is allocated for a count of 0
// or a null out.
#pragma once

#include <atomic>
#include <map>
#include <memory>

#include "basekit/foundation/core/MutexLock.h"
#include "basekit/foundation/core/StaticObject.h"
#include "basekit/model/FlatIdMap.h"
#include "basekit/model/ModelExport.h"
#include "basekit/model/VehicleFunc.h"
#include "platform/ui/TreeCtrl.h"

using HTREEITEM = platform::ui::TreeItem;
using CTreeCtrl = platform::ui::TreeCtrl;

class BASEKIT_API CTreeRootData {
    friend class CTreeRootMgr;

public:
    // Item types of GetItemType.
    enum { kRootItem = 1, kGroupItem = 2, kVehicleItem = 3, kCustomGroupItem = 4 };

    void SetRootItem(HTREEITEM item) { m_root.store(item); }
    void SetPttRootItem(HTREEITEM item) { m_pttRoot.store(item); }
    HTREEITEM FindRootItem() const { return m_root.load(); }
    HTREEITEM FindPttRootItem() const { return m_pttRoot.load(); }
    int IsRootItem(HTREEITEM item) const { return item == m_root.load() ? 1 : 0; }
    int IsPttRootItem(HTREEITEM item) const { return item == m_pttRoot.load() ? 1 : 0; }

    void SetGroupItem(int id, HTREEITEM item);
    void SetVehicleItem(int id, HTREEITEM item);
    HTREEITEM FindGroupItem(int id) const;
    HTREEITEM FindVehicleItem(int id) const;
    int IsGroupItem(HTREEITEM item) const;
    int IsVehicleItem(HTREEITEM item) const;
    int IsVehicleItemEx(HTREEITEM item) const;
    // The id an item shows; false when the item is not such an item.
    bool GroupOfItem(HTREEITEM item, int& id) const;
    bool VehicleOfItem(HTREEITEM item, int& id) const;

    void SetCustomGroupItem(int id, HTREEITEM item);
    void SetCustomGroupVehicleItem(int groupId, int vehicleId, HTREEITEM item);
    HTREEITEM FindCustomGroupItem(int id) const;
    HTREEITEM FindCustomGroupVehicleItem(int groupId, int vehicleId) const;
    int IsCustomGroupItem(HTREEITEM item, int id) const;
    int IsCustomGroupVehicleItem(HTREEITEM item, int groupId) const;
    bool CustomVehicleOfItem(HTREEITEM item, int& vehicleId) const;

    void SetPttGroupItem(int id, HTREEITEM item);
    void SetPttMemberItem(int groupId, int memberId, HTREEITEM item);
    HTREEITEM FindPttGroupItem(int id) const;
    HTREEITEM FindPttMemberItem(int groupId, int memberId) const;
    int IsPttGroupItem(HTREEITEM item) const;
    int IsPttMemberItem(HTREEITEM item) const;
    bool MemberOfItem(HTREEITEM item, int& groupId, int& memberId) const;

    int GetItemType(HTREEITEM item) const;
    // Room for that many group and vehicle items (a fill of a large fleet).
    void Reserve(int groups, int vehicles);

    void GetAllGroupID(int** out, int& count) const;
    void GetAllVehicleID(int** out, int& count) const;
    void GetAllCustomGroupID(int** out, int& count) const;
    void GetAllCustomGroupVehicleID(int groupId, int** out, int& count) const;
    void GetAllPttGroupID(int** out, int& count) const;
    void GetAllPttMemberID(int groupId, int** out, int& count) const;

private:
    CTreeRootData() = default;

    // A custom group or a push-to-talk group with its vehicles or members.
    struct Entry {
        int id = 0;
        HTREEITEM item = nullptr;
        std::map<int, HTREEITEM> itemOf;
        std::map<HTREEITEM, int> idOf;
    };

    std::atomic<int> m_uses{1};
    std::atomic<HTREEITEM> m_root{nullptr};
    std::atomic<HTREEITEM> m_pttRoot{nullptr};
    mutable CMutexLock m_groupLock;
    FlatIdMap<HTREEITEM> m_groupItems;
    FlatIdMap<int, HTREEITEM> m_itemGroups;
    mutable CMutexLock m_vehicleLock;
    FlatIdMap<HTREEITEM> m_vehicleItems;
    FlatIdMap<int, HTREEITEM> m_itemVehicles;
    mutable CMutexLock m_customLock;
    std::map<int, std::unique_ptr<Entry>> m_custom;
    mutable CMutexLock m_pttLock;
    std::map<int, std::unique_ptr<Entry>> m_ptt;
};

class BASEKIT_API CTreeRootMgr : public CStaticObject<CTreeRootMgr> {
    friend class CStaticObject<CTreeRootMgr>;

public:
    using CStaticObject<CTreeRootMgr>::GetInstance;
    ~CTreeRootMgr();

    int CreateTreeRootData(CTreeCtrl* tree);
    void DeleteTreeRootData(CTreeCtrl* tree);
    CTreeRootData* FindTreeRootData(CTreeCtrl* tree);
    void FindUseFinish(CTreeRootData*& data);

    void SetRootItem(CTreeCtrl* tree, HTREEITEM item);
    void SetGroupItem(CTreeCtrl* tree, int id, HTREEITEM item);
    void SetVehicleItem(CTreeCtrl* tree, int id, HTREEITEM item);
    void SetCustomGroupItem(CTreeCtrl* tree, int id, HTREEITEM item);
    void SetCustomGroupVehicleItem(CTreeCtrl* tree, int groupId, int vehicleId, HTREEITEM item);
    void SetPttRootItem(CTreeCtrl* tree, HTREEITEM item);
    void SetPttGroupItem(CTreeCtrl* tree, int id, HTREEITEM item);
    void SetPttMemberItem(CTreeCtrl* tree, int groupId, int memberId, HTREEITEM item);

    HTREEITEM FindRootItem(CTreeCtrl* tree);
    HTREEITEM FindGroupItem(CTreeCtrl* tree, int id);
    HTREEITEM FindVehicleItem(CTreeCtrl* tree, int id);
    HTREEITEM FindCustomGroupItem(CTreeCtrl* tree, int id);
    HTREEITEM FindCustomGroupVehicleItem(CTreeCtrl* tree, int groupId, int vehicleId);
    HTREEITEM FindPttRootItem(CTreeCtrl* tree);
    HTREEITEM FindPttGroupItem(CTreeCtrl* tree, int id);
    HTREEITEM FindPttMemberItem(CTreeCtrl* tree, int groupId, int memberId);

    int IsRootItem(CTreeCtrl* tree, HTREEITEM item);
    int IsGroupItem(CTreeCtrl* tree, HTREEITEM item);
    int IsVehicleItem(CTreeCtrl* tree, HTREEITEM item);
    int IsVehicleItemEx(CTreeCtrl* tree, HTREEITEM item);
    int IsCustomGroupItem(CTreeCtrl* tree, HTREEITEM item, int id);
    int IsCustomGroupVehicleItem(CTreeCtrl* tree, HTREEITEM item, int groupId);
    int IsPttRootItem(CTreeCtrl* tree, HTREEITEM item);
    int IsPttGroupItem(CTreeCtrl* tree, HTREEITEM item);
    int IsPttMemberItem(CTreeCtrl* tree, HTREEITEM item);
    int GetItemType(CTreeCtrl* tree, HTREEITEM item);

    void GetAllGroupID(CTreeCtrl* tree, int** out, int& count);
    void GetAllVehicleID(CTreeCtrl* tree, int** out, int& count);
    void GetAllCustomGroupID(CTreeCtrl* tree, int** out, int& count);
    void GetAllCustomGroupVehicleID(CTreeCtrl* tree, int groupId, int** out, int& count);
    void GetAllPttGroupID(CTreeCtrl* tree, int** out, int& count);
    void GetAllPttMemberID(CTreeCtrl* tree, int groupId, int** out, int& count);

    // The vehicle an item shows (a vehicle item, a custom group's vehicle item, a
    // push-to-talk member item), or the vehicle of the item's parent, with
    // childData = the item's data (a channel item's channel index); childData is -1
    // otherwise. An empty handle when there is none.
    CVehicleFunc GetVehicleFromItem(CTreeCtrl* tree, HTREEITEM item, int& childData);

private:
    CTreeRootMgr() = default;
    CTreeRootData* Peek(CTreeCtrl* tree);
    CVehicleFunc VehicleOfItem(CTreeRootData* data, HTREEITEM item);

    CMutexLock m_lock;
    std::map<CTreeCtrl*, CTreeRootData*> m_trees;
};

template <>
BASEKIT_API CTreeRootMgr CStaticObject<CTreeRootMgr>::m_Instance;
template <>
BASEKIT_API CTreeRootMgr* CStaticObject<CTreeRootMgr>::GetInstance();
