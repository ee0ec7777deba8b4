// The change list of the normal store: what differs between the stored lists and
// the lists a merge brings.
#include <cstring>

#include "basekit/foundation/core/AutoLock.h"
#include "basekit/model/RegistryInternal.h"
#include "basekit/model/VehicleBaseMgr.h"

void CVehicleChangeTracker::Reset() {
    CAutoLock lock(&m_lock);
    m_state = kValid;
    m_records.clear();
}

void CVehicleChangeTracker::Invalidate() {
    CAutoLock lock(&m_lock);
    m_state = kFirstLoad;
    m_records.clear();
}

void CVehicleChangeTracker::BeginMerge() {
    CAutoLock lock(&m_lock);
    m_merging = true;
}

void CVehicleChangeTracker::EndMerge() {
    CAutoLock lock(&m_lock);
    m_merging = false;
}

int CVehicleChangeTracker::GetState() const {
    CAutoLock lock(&m_lock);
    return m_state;
}

void CVehicleChangeTracker::Append(uint32_t flags, int id) {
    CAutoLock lock(&m_lock);
    m_records.push_back(_tagChangeInfo_S{flags, id});
}

int CVehicleChangeTracker::CompareGroups(const std::map<int, CDevGroup*>& oldMap,
                                         const std::map<int, CDevGroup*>& newMap,
                                         const CVehicleBaseMgr& registry) {
    int state = kValid;
    if (oldMap.empty()) {
        state = kFirstLoad;
    } else {
        for (const auto& [id, g] : oldMap) {
            auto it = newMap.find(id);
            if (it == newMap.end()) {
                state = kGroupMissing;
                break;
            }
            if (it->second->GetParentGroupID() != g->GetParentGroupID()) {
                state = kGroupMoved;
                break;
            }
        }
    }
    if (state == kValid) {
        for (const auto& [id, g] : newMap) {
            auto it = oldMap.find(id);
            if (it == oldMap.end()) {
                if (registry.FindDvsGroupByID(g->GetParentGroupID()) == nullptr) {
                    state = kGroupMoved;
                    break;
                }
                Append(0x21, id);
            } else if (it->second->GetGroupName() != g->GetGroupName()) {
                Append(0x41, id);
            }
        }
    }
    CAutoLock lock(&m_lock);
    m_state = state;
    if (state != kValid) m_records.clear();
    return state;
}

void CVehicleChangeTracker::CompareVehicles(const std::map<int, CVehicleBase*>& oldMap,
                                            const std::map<int, CVehicleBase*>& newMap) {
    if (GetState() != kValid) return;
    for (const auto& [id, v] : oldMap) {
        auto it = newMap.find(id);
        if (it == newMap.end()) {
            Append(0x12, id);
            continue;
        }
        CVehicleBase* n = it->second;
        // The texts compared below are made from the record, the long texts and
        // (with a long name) the number merged under the server version of the
        // time: the same object, or equal records without a long name or long
        // texts, differ in none.
        if (n == v) continue;
        if (v->GetDeviceInfo()->LongName[0] == 0 &&
            std::memcmp(v->GetDeviceInfo(), n->GetDeviceInfo(), sizeof(_tagGPSDevInfo)) == 0 &&
            !v->HasVehicleLongStr() && !n->HasVehicleLongStr())
            continue;
        uint32_t flags = 0x2;
        if (v->GetNameWithColor() != n->GetNameWithColor()) flags |= 0x40;
        const int chn = v->GetChnCount();
        if (chn != n->GetChnCount()) {
            flags |= 0x80;
        } else {
            for (int c = 0; c < chn; ++c) {
                if (v->GetChnName(static_cast<unsigned>(c)) != n->GetChnName(static_cast<unsigned>(c))) {
                    flags |= 0x80;
                    break;
                }
            }
        }
        if (v->GetGroup() != n->GetGroup()) flags |= 0x100;
        if (flags != 0x2) Append(flags, id);
    }
    for (const auto& [id, v] : newMap)
        if (!oldMap.count(id)) Append(0x22, id);
}

int CVehicleChangeTracker::GetChangeInfo(_tagChangeInfo_S** out, int& count) {
    CAutoLock lock(&m_lock);
    // The list is handed out only once the merge that fills it has ended.
    if (m_merging || m_state != kValid) return 0;
    registry::CopyOut(m_records, out, count);
    return 1;
}
