#include "host/FleetLists.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "basekit/model/Factory.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "hubwire/client/HubwireApi.h"
#include "platform/core/Tick.h"

namespace fleethost {

namespace {

std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }


template <class T>
void TakeRecord(std::vector<T>& into, const void* data) {
    T rec;
    std::memcpy(&rec, data, sizeof(T));
    into.push_back(rec);
}

// The server client's download of one list: records arrive on its worker
// thread (lent for the call, copied here); message 3 ends it, message 2 is a
// failure with its code.
struct Download {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int failure = 0;
    Lists* lists = nullptr;
    bool users = false;
};

void OnListRecord(int message, void* data, void* user) {
    auto* d = static_cast<Download*>(user);
    std::lock_guard<std::mutex> l(d->mutex);
    if (message == 2 || message == 3) {
        d->failure = message == 2 ? (data ? *static_cast<int*>(data) : 1) : 0;
        if (message == 2 && d->failure == 0) d->failure = 1;
        d->finished = true;
        d->done.notify_all();
        return;
    }
    if (!data) return;
    if (d->users) {
        if (message == 1) d->lists->users.push_back(Field(static_cast<const char*>(data) + 4, 32));
        return;
    }
    switch (message) {
    case 0: TakeRecord(d->lists->vehicles, data); break;
    case 1: TakeRecord(d->lists->groups, data); break;
    case 4: TakeRecord(d->lists->devices, data); break;
    default: break;
    }
}

}  // namespace

int RunDownload(bool users, Lists& lists, uint32_t timeoutMs) {
    Download d;
    d.lists = &lists;
    d.users = users;
    void* handle = nullptr;
    int opened = users ? HUBWIRE_USROpenDownUsrList(&handle, 0, 0) : HUBWIRE_DEVOpenDevDownEx(&handle);
    if (opened != 0 || !handle) return -1;
    int started = users ? HUBWIRE_USRSetDownUsrListCB(handle, &d, &OnListRecord)
                        : HUBWIRE_DEVRegDevDownCBEx(handle, &d, &OnListRecord);
    if (started == 0) started = users ? HUBWIRE_USRStartDownUsrList(handle) : HUBWIRE_DEVStartDevDownEx(handle, 0, 0);
    int result = -1;
    if (started == 0) {
        std::unique_lock<std::mutex> l(d.mutex);
        const uint32_t begin = platform::GetTickCount();
        while (!d.finished && platform::TickDiff(platform::GetTickCount(), begin) < timeoutMs)
            d.done.wait_for(l, std::chrono::milliseconds(20));
        result = d.finished ? d.failure : -2;
    }
    // Closing stops the worker; no callback runs after it returns.
    if (users) HUBWIRE_USRCloseDownUsrList(handle);
    else HUBWIRE_DEVCloseDevDownEx(handle);
    return result;
}

std::string DownloadFailureText(int code) {
    switch (code) {
    case -1: return "the server client could not start the download";
    case -2: return "the download did not end in time";
    case 1: return "no reply from the server (no connection, or no answer within the time-out)";
    default: return "the server refused it with code " + std::to_string(code);
    }
}

// The objects made here are the caller's side of the merge and are released
// after it.
void MergeLists(const Lists& lists) {
    CFactory* factory = CFactory::GetInstance();
    std::vector<CDevGroup*> groups;
    std::vector<CVehicleBase*> vehicles;
    std::unordered_map<std::string, CVehicleBase*> byIdno;
    for (const _tagGPSDEVGroup& rec : lists.groups) {
        CDevGroup* group = factory->CreateGroupObject();
        if (!group) continue;
        group->SetGroupInfo(&rec);
        groups.push_back(group);
    }
    for (const _tagGPSDevInfo& info : lists.vehicles) {
        CVehicleBase* vehicle = factory->CreateVehicleObject();
        if (!vehicle) continue;
        vehicle->SetDevInfo(&info);
        vehicles.push_back(vehicle);
        byIdno.emplace(Field(info.VehiIDNO, sizeof(info.VehiIDNO)), vehicle);
    }
    // A device record names its vehicle by number (offset 4); records of
    // vehicles that are not in the list are left out.
    for (const _tagGPSVehiDevRelation& rel : lists.devices) {
        auto it = byIdno.find(Field(reinterpret_cast<const char*>(rel.Reserved4), sizeof(rel.Reserved4)));
        if (it == byIdno.end()) continue;
        CDevBase* dev = factory->CreateDeviceObject(rel.DevKind);
        if (!dev) continue;
        dev->SetDevRelationInfo(&rel);
        dev->SetDevVehicleHandle(it->second);
        it->second->AddDevice(dev);
    }
    CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(vehicles.empty() ? nullptr : vehicles.data(),
                                                           int(vehicles.size()),
                                                           groups.empty() ? nullptr : groups.data(), int(groups.size()));
    for (CVehicleBase* v : vehicles) factory->DeleteVehicleObject(v);
    for (CDevGroup* g : groups) factory->DeleteGroupObject(g);
}

}  // namespace fleethost
