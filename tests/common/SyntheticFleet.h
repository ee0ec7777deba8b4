// A synthetic fleet for benchmarks and galleries, merged into the registry:
// `groups` groups, the first `topGroups` under the root and the others spread
// over them, and `vehicles` vehicles spread over the groups in turn, each with
// one device of the given protocol (6: JT/T 808) that is online when
// online(vehicle id) says so. Names: "Group %04d", vehicles "<prefix>%06d",
// devices "D%06d". The caller's objects are released after the merge.
#pragma once

#include <cstdio>
#include <cstring>
#include <vector>

#include "basekit/model/Factory.h"
#include "basekit/model/VehicleBaseMgr.h"

namespace fleet_test {

struct SyntheticFleet {
    int topGroups = 1;
    int groups = 1;
    int vehicles = 1;
    int protocol = 6;
    const char* prefix = "Vehicle ";
    bool (*online)(int vehicle) = nullptr;

    int GroupOf(int vehicle) const { return 1 + (vehicle - 1) % groups; }
    int ParentOf(int group) const { return group <= topGroups ? 0 : 1 + (group - 1) % topGroups; }
};

inline void MergeSyntheticFleet(const SyntheticFleet& fleet) {
    CFactory* f = CFactory::GetInstance();
    std::vector<CDevGroup*> groups;
    for (int g = 1; g <= fleet.groups; ++g) {
        CDevGroup* group = f->CreateGroupObject();
        _tagGPSDEVGroup rec{};
        rec.GroupID = g;
        rec.ParentID = fleet.ParentOf(g);
        rec.Level = g <= fleet.topGroups ? 1 : 2;
        std::snprintf(rec.GroupName, sizeof(rec.GroupName), "Group %04d", g);
        group->SetGroupInfo(&rec);
        groups.push_back(group);
    }
    std::vector<CVehicleBase*> vehicles;
    for (int i = 1; i <= fleet.vehicles; ++i) {
        CVehicleBase* v = f->CreateVehicleObject();
        _tagGPSDevInfo info{};
        info.VehiID = i;
        std::snprintf(info.VehiIDNO, sizeof(info.VehiIDNO), "V%06d", i);
        std::snprintf(info.VehiName, sizeof(info.VehiName), "%s%06d", fleet.prefix, i);
        info.LayoutKind = 1;
        info.GroupID = fleet.GroupOf(i);
        v->SetDevInfo(&info);
        _tagGPSVehiDevRelation rec{};
        rec.DevID = i;
        std::snprintf(rec.DevIDNO, sizeof(rec.DevIDNO), "D%06d", i);
        rec.DevKind = 1;
        rec.MainFlag = 1;
        rec.Protocol = static_cast<int8_t>(fleet.protocol);
        rec.Online = fleet.online && fleet.online(i) ? 1 : 0;
        rec.Capability = 0xFFFF;
        CDevBase* d = f->CreateDeviceObject(1);
        d->SetDevRelationInfo(&rec);
        d->SetDevVehicleHandle(v);
        v->AddDevice(d);
        vehicles.push_back(v);
    }
    CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(vehicles.data(), int(vehicles.size()), groups.data(),
                                                           int(groups.size()));
    for (CVehicleBase* v : vehicles) f->DeleteVehicleObject(v);
    for (CDevGroup* g : groups) f->DeleteGroupObject(g);
}

}  // namespace fleet_test
