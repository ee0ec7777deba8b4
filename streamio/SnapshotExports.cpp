// The exports of snapshots (SN): single snapshots by handle, checked in the
// handle table, and the timer service, which takes no handle and acts on
// the library's CMgrSnapshot.
#include <new>

#include "streamio/HandleTable.h"
#include "streamio/IOSnapshot.h"
#include "streamio/MgrSnapshot.h"
#include "streamio/StreamioApi.h"

using namespace streamio;

namespace {

// Turns a host's handle into an object, or null when the table doesn't hold it as a snapshot. The
// cast from void* checks nothing itself, so the table lookup has to come first; it also turns away
// handles registered under another kind.
CIOSnapshot* Snap(STREAMIO_HANDLE h) {
    return CHandleTable::Instance().Has(h, CHandleTable::kSnapshot) ? static_cast<CIOSnapshot*>(h) : nullptr;
}

// Shared by both open exports. On failure it returns 1 and leaves *out unwritten.
int Open(STREAMIO_HANDLE* out, const char* devIdno, int channel, int param) {
    if (!out) return 1;
    // The nothrow form gives null when memory runs out, so the caller gets 1 instead of an
    // exception crossing the C interface.
    auto* s = new (std::nothrow) CIOSnapshot;
    if (!s) return 1;
    s->SetDevice(devIdno, channel, 0, 0);
    // Only the low 8 bits survive the cast: 261 is stored as 5.
    s->SetParam(static_cast<uint8_t>(param));
    // Without this entry, Snap would refuse the handle in every later call.
    CHandleTable::Instance().Add(s, CHandleTable::kSnapshot, s);
    *out = s;
    return 0;
}

}  // namespace

extern "C" {

int STREAMIO_SNOpenSnapshot(STREAMIO_HANDLE* out, const char* devIdno, int channel) {
    return Open(out, devIdno, channel, 0);
}
int STREAMIO_SNOpenSnapshotEx(STREAMIO_HANDLE* out, const char* devIdno, int channel, int param) {
    return Open(out, devIdno, channel, param);
}
int STREAMIO_SNSetRealServer(STREAMIO_HANDLE h, const char* addr, int port, const char* session) {
    CIOSnapshot* s = Snap(h);
    if (!s) return 1;
    s->SetServer(addr, port, session);
    return 0;
}
int STREAMIO_SNSetSnapMsgCB(STREAMIO_HANDLE h, void* user, STREAMIO_MsgCallBack cb) {
    CIOSnapshot* s = Snap(h);
    return s ? s->SetMsgCallBack(user, cb) : 1;
}
int STREAMIO_SNSetSnapDataCB(STREAMIO_HANDLE h, void* user, STREAMIO_SNDataCB cb) {
    CIOSnapshot* s = Snap(h);
    return s ? s->SetSnapDataCB(user, cb) : 1;
}
int STREAMIO_SNStartSnapshot(STREAMIO_HANDLE h) {
    CIOSnapshot* s = Snap(h);
    return s ? s->StartSnapshot() : 1;
}
int STREAMIO_SNStopSnapshot(STREAMIO_HANDLE h) {
    CIOSnapshot* s = Snap(h);
    return s ? s->StopSnapshot() : 1;
}
int STREAMIO_SNCloseSnapshot(STREAMIO_HANDLE h) {
    CIOSnapshot* s = Snap(h);
    // The entry goes before the object does, so a second close with this handle finds nothing and
    // returns 1 instead of deleting twice.
    if (!s || !CHandleTable::Instance().Remove(s, CHandleTable::kSnapshot)) return 1;
    s->Stop();
    delete s;
    return 0;
}

int STREAMIO_SNOpenSnapshotTimer() {
    GetCMgrSnapshot()->StartService();
    return 0;
}
int STREAMIO_SNSetSnapshotTimerInterval(int ms) {
    // Negative values become 0 first; cast directly, -1 would turn into a step of 4294967295 ms.
    GetCMgrSnapshot()->SetTimerStep(static_cast<uint32_t>(ms < 0 ? 0 : ms));
    return 0;
}
int STREAMIO_SNSetSnapshotTimerDataCB(void* user, STREAMIO_SNTimerDataCB cb) {
    GetCMgrSnapshot()->SetDataCB(user, cb);
    return 0;
}
int STREAMIO_SNSetSnapshotDev(const char* devIdno, int channel, int action, int intervalSec, int burstIntervalSec,
                              int burstCount) {
    return GetCMgrSnapshot()->SetSnapshotDev(devIdno, channel, action, intervalSec, burstIntervalSec, burstCount);
}
int STREAMIO_SNStopSnapshotTimer() {
    CMgrSnapshot* m = GetCMgrSnapshot();
    // After this, a host that reopens the timer must name its channels again.
    m->RemoveAll();
    m->StopService();
    return 0;
}

}  // extern "C"
