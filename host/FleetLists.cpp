/*
 * Downloads lists through the server client and hands them to basekit. Run drives each download:
 * it opens a handle, registers OnListRecord, starts, waits for the end and closes, while the
 * records arrive on a worker thread and are copied under the mutex of one Download. The public
 * functions choose the kind and the target, then pass the result on from the calling thread: to
 * the application information, the marker store or, through MergeLists, the vehicle registry. The
 * server information should come before the marks, since their text encoding depends on the
 * server's generation.
 */
#include "host/FleetLists.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/model/Factory.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/VMgrMyMapInfomation.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "hubwire/client/HubwireApi.h"
#include "platform/core/Tick.h"

namespace fleethost {

namespace {

// A field that is filled to its last byte has no terminating zero, so the length is bounded by the
// field's size instead of trusting a plain strlen.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }


// Copies by memcpy, so the lent pointer needs no particular alignment. T must be a plain record,
// and the sender must supply sizeof(T) bytes, since no length comes with the callback.
template <class T>
void TakeRecord(std::vector<T>& into, const void* data) {
    T rec;
    std::memcpy(&rec, data, sizeof(T));
    into.push_back(rec);
}

// The user's marks and lines as the marker and line tables carry them.
struct Marks {
    // The copies wait here until the download has succeeded, so a partial set of marks does not
    // reach the store.
    std::vector<_tagGPSMapMarker> markers;
    std::vector<std::vector<char>> lines;  // 220672-byte line records
};

// Selects both the family of exports and the meaning of the message numbers, which differ by list:
// message 1 is a user, a group or the server information, and message 4 a mark or a device.
enum class ListKind { Devices, Users, Marks, ServerInfo };

// The server client's download of one list: records arrive on its worker
// thread (lent for the call, copied here); message 3 ends it, message 2 is a
// failure with its code.
struct Download {
    // Guards the fields below and the containers they point to while the worker runs. Only the
    // target that belongs to the kind is used; Run's callers pass null for the others.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int failure = 0;
    ListKind kind = ListKind::Devices;
    Lists* lists = nullptr;
    Marks* marks = nullptr;
    _tagGPSAppInfo* info = nullptr;
    bool gotInfo = false;
};

// The end messages are handled before the test for null data, because they may come without any.
// Other messages without data are ignored, as are numbers the kind does not know.
void OnListRecord(int message, void* data, void* user) {
    auto* d = static_cast<Download*>(user);
    std::lock_guard<std::mutex> l(d->mutex);
    if (message == 2 || message == 3) {
        d->failure = message == 2 ? (data ? *static_cast<int*>(data) : 1) : 0;
        // A failure reported with code 0 would look like success to Run, so it becomes 1, the same
        // code as a failure without data.
        if (message == 2 && d->failure == 0) d->failure = 1;
        d->finished = true;
        d->done.notify_all();
        return;
    }
    if (!data) return;
    switch (d->kind) {
    case ListKind::Users:
        // The name is a 32-byte field that starts 4 bytes into the record.
        if (message == 1) d->lists->users.push_back(Field(static_cast<const char*>(data) + 4, 32));
        return;
    case ListKind::Marks:
        // Message 4 is a 672-byte mark, message 5 a 220672-byte line.
        if (message == 4) {
            TakeRecord(d->marks->markers, data);
            // The last 8 bytes are the owned-text slots of the in-memory form;
            // a record added in the wire form has them zero.
            std::memset(d->marks->markers.back().OwnedTexts, 0, sizeof(_tagGPSMapMarker::OwnedTexts));
        } else if (message == 5) {
            const char* p = static_cast<const char*>(data);
            // Kept as a block of bytes on the heap; at 220672 bytes a line record is too large to
            // pass around by value on a thread's stack.
            d->marks->lines.emplace_back(p, p + sizeof(_tagGPSMapLine));
        }
        return;
    case ListKind::ServerInfo:
        // Message 1 is the whole 324-byte record.
        if (message == 1) {
            std::memcpy(d->info, data, sizeof(_tagGPSAppInfo));
            d->gotInfo = true;
        }
        return;
    case ListKind::Devices:
        switch (message) {
        case 0: TakeRecord(d->lists->vehicles, data); break;
        case 1: TakeRecord(d->lists->groups, data); break;
        case 4: TakeRecord(d->lists->devices, data); break;
        default: break;
        }
        return;
    }
}

// Returns the export's own result, 0 for success, or -1 for a kind without a case. A new kind
// needs a case here, in StartList, in CloseList and in OnListRecord.
int OpenList(ListKind kind, void** handle) {
    switch (kind) {
    case ListKind::Devices: return HUBWIRE_DEVOpenDevDownEx(handle);
    case ListKind::Users: return HUBWIRE_USROpenDownUsrList(handle, 0, 0);
    case ListKind::Marks: return HUBWIRE_DEVOpenMapTabDown(handle);
    case ListKind::ServerInfo: return HUBWIRE_DOWNOpenAppInfo(handle);
    }
    return -1;
}

// The callback is registered before the start, since records may arrive as soon as the download
// runs. If registering fails, the start is skipped and that code is returned.
int StartList(ListKind kind, void* handle, Download* d) {
    int rc = -1;
    switch (kind) {
    case ListKind::Devices:
        rc = HUBWIRE_DEVRegDevDownCBEx(handle, d, &OnListRecord);
        return rc == 0 ? HUBWIRE_DEVStartDevDownEx(handle, 0, 0) : rc;
    case ListKind::Users:
        rc = HUBWIRE_USRSetDownUsrListCB(handle, d, &OnListRecord);
        return rc == 0 ? HUBWIRE_USRStartDownUsrList(handle) : rc;
    case ListKind::Marks:
        rc = HUBWIRE_DEVRegMapTabDownCB(handle, d, &OnListRecord);
        return rc == 0 ? HUBWIRE_DEVStartMapTabDown(handle) : rc;
    case ListKind::ServerInfo:
        rc = HUBWIRE_DOWNRegAppInfoCB(handle, d, &OnListRecord);
        return rc == 0 ? HUBWIRE_DOWNStartAppInfo(handle) : rc;
    }
    return rc;
}

// Closing stops the worker; no callback runs after it returns.
void CloseList(ListKind kind, void* handle) {
    switch (kind) {
    case ListKind::Devices: HUBWIRE_DEVCloseDevDownEx(handle); break;
    case ListKind::Users: HUBWIRE_USRCloseDownUsrList(handle); break;
    case ListKind::Marks: HUBWIRE_DEVCloseMapTabDown(handle); break;
    case ListKind::ServerInfo: HUBWIRE_DOWNCloseAppInfo(handle); break;
    }
}

// One download to its end: 0, or a failure code of RunDownload. A server
// information download that ended without its record fails with -3.
int Run(ListKind kind, Lists* lists, Marks* marks, uint32_t timeoutMs, _tagGPSAppInfo* info = nullptr,
        DownloadCut* cut = nullptr) {
    // Lives on this stack frame while the worker holds its address, so once a download may have
    // started, each path must reach CloseList before returning.
    Download d;
    d.kind = kind;
    d.lists = lists;
    d.marks = marks;
    d.info = info;
    void* handle = nullptr;
    if (OpenList(kind, &handle) != 0 || !handle) return -1;
    int result = -1;
    if (StartList(kind, handle, &d) == 0) {
        std::unique_lock<std::mutex> l(d.mutex);
        const uint32_t begin = platform::GetTickCount();
        // Waits in steps of at most 20 ms and measures the time itself, so early wake-ups do no
        // harm. The wait releases the mutex, which lets the callback store records meanwhile.
        while (!d.finished && platform::TickDiff(platform::GetTickCount(), begin) < timeoutMs)
            d.done.wait_for(l, std::chrono::milliseconds(20));
        // Decided by the flag and not by the clock: a download that ends just as the time runs out
        // still counts as finished.
        result = d.finished ? d.failure : -2;
        if (result == 0 && kind == ListKind::ServerInfo && !d.gotInfo) result = -3;
    }
    // The lock was released with the block above. CloseList stops the worker, and a callback
    // blocked on the mutex could otherwise never finish. The cut is read first because it needs
    // the open handle.
    DownloadCut got;
    if (d.finished) HUBWIRE_DOWNGetLastCut(handle, &got.received, &got.expected);
    if (cut) *cut = got;
    CloseList(kind, handle);
    return result;
}

}  // namespace

// Records are appended to lists, not put in place of what it holds, so one Lists can take both
// downloads. After a failure, the records that came before it are still there.
int RunDownload(bool users, Lists& lists, uint32_t timeoutMs, DownloadCut* cut) {
    return Run(users ? ListKind::Users : ListKind::Devices, &lists, nullptr, timeoutMs, nullptr, cut);
}

int DownloadServerInfo(uint32_t timeoutMs, std::FILE* out) {
    _tagGPSAppInfo info;
    std::memset(&info, 0, sizeof(info));
    DownloadCut cut;
    const int failure = Run(ListKind::ServerInfo, nullptr, nullptr, timeoutMs, &info, &cut);
    if (failure != 0) {
        // Wiped again because a record may have arrived before the failure was reported.
        std::memset(&info, 0, sizeof(info));
        if (out)
            std::fprintf(out,
                         "fleethost: the server information could not be downloaded: %s; "
                         "texts are read as an old server's\n",
                         DownloadFailureText(failure, cut).c_str());
    }
    // Called on success and failure alike, so that basekit does not keep the record of an earlier
    // login.
    CMgrAppInfo::GetInstance()->SetAppInfo(info);
    return failure;
}

MarkCounts DownloadMarks(uint32_t timeoutMs, std::FILE* out) {
    CVMgrMyMapInfomation* store = CVMgrMyMapInfomation::GetInstance();
    // Emptied before the download starts, which is what leaves the store empty on failure.
    store->DeleteAllMarker();
    MarkCounts counts;
    Marks marks;
    DownloadCut cut;
    counts.failure = Run(ListKind::Marks, nullptr, &marks, timeoutMs, nullptr, &cut);
    if (counts.failure != 0) {
        if (out)
            std::fprintf(out, "fleethost: the map marks could not be downloaded: %s\n",
                         DownloadFailureText(counts.failure, cut).c_str());
        return counts;
    }
    // The encoding is set before the first mark is added, so that names are taken in under the
    // rule of this server.
    store->SetFormatUtf8(model::IsVersionOld() ? 0 : 1);
    for (const _tagGPSMapMarker& m : marks.markers) store->AddMapMarker(m);
    for (const std::vector<char>& line : marks.lines)
        store->AddMapLine(*reinterpret_cast<const _tagGPSMapLine*>(line.data()));
    // Counted from the store: a record of an id given twice replaces the first.
    constexpr int kLineType = 4;
    // Just the counts are wanted; the id arrays are released at once. Lines are named as a bit in
    // the first call, 1 << 4 = 16, which leaves them out of the points, and as a list of one type
    // in the second.
    int* ids = nullptr;
    store->GetAllMyMapMarkerEx(&ids, counts.points, 1 << kLineType);
    BASEKIT_Release(ids);
    ids = nullptr;
    store->GetAllMyMapMarkerExFormType(&ids, counts.lines, &kLineType, 1);
    BASEKIT_Release(ids);
    return counts;
}

// The negative codes are made by Run itself; the positive ones come from the server client. cut is
// read for code 110 alone: 1200 received of 4800 expected gives "cut after 1200 of 4800 bytes".
std::string DownloadFailureText(int code, const DownloadCut& cut) {
    switch (code) {
    case -1: return "the server client could not start the download";
    case -2: return "the download did not end in time";
    case -3: return "the server's answer carried no record";
    case 1: return "no reply from the server (no connection, or no answer within the time-out)";
    case 110:
        if (cut.received == 0) return "the connection was lost during the download";
        return "the download was cut after " + std::to_string(cut.received) + " of " + std::to_string(cut.expected) +
               " bytes (the connection ended)";
    default: return "the server refused it with code " + std::to_string(code);
    }
}

// The objects made here are the caller's side of the merge and are released
// after it.
void MergeLists(const Lists& lists) {
    // Vehicles are made before devices, because a device is attached through the index of vehicle
    // numbers. An object the factory does not supply is skipped, and the rest of the list still
    // goes in.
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
        // emplace keeps the first entry: if a number occurs twice, both vehicles go to the merge,
        // but the devices are attached to the first.
        byIdno.emplace(Field(info.VehiIDNO, sizeof(info.VehiIDNO)), vehicle);
    }
    // A device record names its vehicle by number (offset 4); records of
    // vehicles that are not in the list are left out.
    for (const _tagGPSVehiDevRelation& rel : lists.devices) {
        // The key is cut at its zero byte by the same Field rule as the index, so padding after
        // the number cannot spoil the match.
        auto it = byIdno.find(Field(reinterpret_cast<const char*>(rel.Reserved4), sizeof(rel.Reserved4)));
        if (it == byIdno.end()) continue;
        CDevBase* dev = factory->CreateDeviceObject(rel.DevKind);
        if (!dev) continue;
        dev->SetDevRelationInfo(&rel);
        dev->SetDevVehicleHandle(it->second);
        it->second->AddDevice(dev);
    }
    // An empty list is passed as null with a count of 0, and the merge is called even when both
    // are empty.
    CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(vehicles.empty() ? nullptr : vehicles.data(),
                                                           int(vehicles.size()),
                                                           groups.empty() ? nullptr : groups.data(), int(groups.size()));
    for (CVehicleBase* v : vehicles) factory->DeleteVehicleObject(v);
    for (CDevGroup* g : groups) factory->DeleteGroupObject(g);
}

}  // namespace fleethost
