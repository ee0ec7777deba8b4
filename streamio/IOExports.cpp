// The exports of live audio (RA), transparent queries (QT) and the
// transparent serial port (TP). Each checks its handle in the handle table,
// then calls one operation of the object behind it. The query parameter
// may carry terminal commands or credentials: log lines give its length.
#include <cstring>
#include <new>

#include "framekit/framekit.h"
#include "streamio/HandleTable.h"
#include "streamio/IRealAudio.h"
#include "streamio/QueryTransparent.h"
#include "streamio/StreamLog.h"
#include "streamio/StreamioApi.h"
#include "streamio/TransparentPort.h"

using namespace streamio;

namespace {

// Turns a host handle into a typed pointer, or null when the table does not list it under that
// kind. The cast itself checks nothing, so T and kind must match the pair used in the Add call of
// the open function. An audio handle passed to a query export therefore fails the lookup and is
// not used as the wrong class.
template <typename T>
T* Object(STREAMIO_HANDLE h, CHandleTable::Kind kind) {
    return CHandleTable::Instance().Has(h, kind) ? static_cast<T*>(h) : nullptr;
}

CIRealAudio* Audio(STREAMIO_HANDLE h) { return Object<CIRealAudio>(h, CHandleTable::kAudio); }
CIOQueryTransparent* Query(STREAMIO_HANDLE h) { return Object<CIOQueryTransparent>(h, CHandleTable::kQuery); }
// The port family tests for null only in the original interface; -1 is
// refused here as well (it is not in the table), without touching memory.
CTransparentPort* Port(STREAMIO_HANDLE h) { return Object<CTransparentPort>(h, CHandleTable::kPort); }

// Used for log lines only, and the parameter itself is passed on whole. Null counts as 0 and the
// scan stops at 4096, so a text of 5000 characters is logged as 4096.
int ParamLen(const char* p) { return p ? static_cast<int>(strnlen(p, 4096)) : 0; }
// Keeps a null device number from reaching a %s format.
const char* Text(const char* s) { return s ? s : ""; }

}  // namespace

extern "C" {

// ---- Live audio ----

int STREAMIO_RAOpenRealAudio(const char* devIdno, int channel, int streamType, int devValue, int,
                             STREAMIO_HANDLE* out) {
    // With nothrow, a failed allocation becomes result 1 and no bad_alloc from it crosses the C
    // interface.
    auto* a = new (std::nothrow) CIRealAudio;
    if (!a) return 1;
    a->SetDevice(devIdno, channel, streamType, devValue);
    // Added only after SetDevice, so the handle becomes valid with its device already filled in.
    CHandleTable::Instance().Add(a, CHandleTable::kAudio, a);
    if (out) *out = a;
    return 0;
}
int STREAMIO_RASetRealServer(STREAMIO_HANDLE h, const char* addr, int port, const char* session) {
    CIRealAudio* a = Audio(h);
    if (!a) return 1;
    // SetServer returns nothing, so a result of 0 says that the handle was found, not that the
    // address is usable.
    a->SetServer(addr, port, session);
    return 0;
}
int STREAMIO_RASetRAudioMsgCallBack(STREAMIO_HANDLE h, void* user, STREAMIO_MsgCallBack cb) {
    CIRealAudio* a = Audio(h);
    return a ? a->SetMsgCallBack(user, cb) : 1;
}
int STREAMIO_RAStartRealAudio(STREAMIO_HANDLE h) {
    CIRealAudio* a = Audio(h);
    // The object's own result goes back unchanged. As an unknown handle also gives 1, the host
    // cannot tell it from a start refused with 1.
    return a ? a->StartRealAudio() : 1;
}
int STREAMIO_RAStopRealAudio(STREAMIO_HANDLE h) {
    CIRealAudio* a = Audio(h);
    return a ? a->StopRealAudio() : 1;
}
int STREAMIO_RAPlaySound(STREAMIO_HANDLE h, int flag) {
    CIRealAudio* a = Audio(h);
    return a ? a->PlaySound(flag) : 1;
}
int STREAMIO_RASetVolume(STREAMIO_HANDLE h, int volume) {
    CIRealAudio* a = Audio(h);
    return a ? a->SetVolume(volume) : 1;
}
int STREAMIO_RASetGain(STREAMIO_HANDLE h, double gain) {
    CIRealAudio* a = Audio(h);
    return a ? a->SetGain(gain) : 1;
}
int STREAMIO_RACloseRealAudio(STREAMIO_HANDLE h) {
    CIRealAudio* a = Audio(h);
    // Removal comes before the delete, so later lookups of this handle fail while the destructor
    // runs. A second close of the same handle returns 1 and does not delete again.
    if (!a || !CHandleTable::Instance().Remove(a, CHandleTable::kAudio)) return 1;
    delete a;
    return 0;
}

// ---- Transparent queries ----

int STREAMIO_QTOpenQueryTransparent(STREAMIO_HANDLE* out, const char* devIdno) {
    StreamLog(2, "STREAMIO_QTOpenQueryTransparent start [szDevIDNO:%s 1]", Text(devIdno));
    int result = 1;
    if (auto* q = new (std::nothrow) CIOQueryTransparent) {
        // A query is addressed by device number alone; channel, stream type and value stay 0.
        q->SetDevice(devIdno, 0, 0, 0);
        CHandleTable::Instance().Add(q, CHandleTable::kQuery, q);
        if (out) *out = q;
        StreamLog(2, "STREAMIO_QTOpenQueryTransparent[szDevIDNO:%s STREAMIO_OK]", Text(devIdno));
        result = 0;
    }
    StreamLog(2, "STREAMIO_QTOpenQueryTransparent end %d[szDevIDNO:%s 1]", result, Text(devIdno));
    return result;
}
int STREAMIO_QTSetRealServer(STREAMIO_HANDLE h, const char* addr, int port, const char* session) {
    CIOQueryTransparent* q = Query(h);
    if (!q) return 1;
    q->SetServer(addr, port, session);
    return 0;
}
int STREAMIO_QTSetQueryTransparentMsgCB(STREAMIO_HANDLE h, void* user, STREAMIO_MsgCallBack cb) {
    StreamLog(2, "STREAMIO_QTSetQueryTransparentMsgCB[start]");
    CIOQueryTransparent* q = Query(h);
    // An unknown handle leaves without an end line, so a start line with no matching end in the
    // log points to a bad handle. The other query exports that take a handle and log their start
    // behave the same way.
    if (!q) return 1;
    // The result of SetMsgCallBack is dropped here, while the audio and port exports return
    // theirs.
    q->SetMsgCallBack(user, cb);
    StreamLog(2, "STREAMIO_QTSetQueryTransparentMsgCB[pUsr:%ld FUNMsgCB:%ld, STREAMIO_OK]",
              static_cast<long>(reinterpret_cast<intptr_t>(user)), static_cast<long>(reinterpret_cast<intptr_t>(cb)));
    StreamLog(2, "STREAMIO_QTSetQueryTransparentMsgCB[end] %d", 0);
    return 0;
}
int STREAMIO_QTSetQueryTransparentDataCB(STREAMIO_HANDLE h, void* user, STREAMIO_QTDataCallBack cb) {
    StreamLog(2, "STREAMIO_QTSetQueryTransparentDataCB start");
    CIOQueryTransparent* q = Query(h);
    if (!q) return 1;
    q->SetDataCB(user, cb);
    StreamLog(2, "STREAMIO_QTSetQueryTransparentDataCB[pUsr:%ld FUNQueryDataCB:%ld, STREAMIO_OK]",
              static_cast<long>(reinterpret_cast<intptr_t>(user)), static_cast<long>(reinterpret_cast<intptr_t>(cb)));
    StreamLog(2, "STREAMIO_QTSetQueryTransparentDataCB end %d", 0);
    return 0;
}

namespace {
// Shared body of the two start exports; name only labels the log lines. With queued false the
// query is started directly and the result is that of StartQuery. With queued true it is handed to
// the manager, and the result then tells whether AddQT took it, not how the query went.
int StartQuery(const char* name, STREAMIO_HANDLE h, int type, const char* param, bool queued) {
    const int len = ParamLen(param);
    StreamLog(2, "%s[nType:%d szParamLen:%d, start]", name, type, len);
    CIOQueryTransparent* q = Query(h);
    if (!q) return 1;
    StreamLog(2, "%s[nType:%d szParamLen:%d 1]", name, type, len);
    int result;
    if (queued) {
        // Type and parameter are stored first, so the manager receives an object that is ready to
        // start.
        q->SetQuery(type, param);
        result = GetCQTMgr()->AddQT(q);
    } else {
        result = q->StartQuery(type, param);
    }
    StreamLog(2, "%s end %d [nType:%d szParamLen:%d]", name, result, type, len);
    return result;
}
}  // namespace

int STREAMIO_QTStartQueryTransparent(STREAMIO_HANDLE h, int type, const char* param) {
    return StartQuery("STREAMIO_QTStartQueryTransparent", h, type, param, false);
}
int STREAMIO_QTStartQueryTransparentEX(STREAMIO_HANDLE h, int type, const char* param) {
    return StartQuery("STREAMIO_QTStartQueryTransparentEX", h, type, param, true);
}
int STREAMIO_QTStopQueryTransparent(STREAMIO_HANDLE h) {
    StreamLog(2, "STREAMIO_QTStopQueryTransparent start");
    CIOQueryTransparent* q = Query(h);
    if (!q) return 1;
    StreamLog(2, "STREAMIO_QTStopQueryTransparent 2");
    // Acts on the object only; taking it out of the manager is done in the close export, through
    // DelQT.
    const int result = q->StopQuery();
    StreamLog(2, "STREAMIO_QTStopQueryTransparent end %d", result);
    return result;
}
int STREAMIO_QTCloseQueryTransparent(STREAMIO_HANDLE h) {
    StreamLog(2, "STREAMIO_QTCloseQueryTransparent start");
    CIOQueryTransparent* q = Query(h);
    if (!q || !CHandleTable::Instance().Remove(q, CHandleTable::kQuery)) return 1;
    // The manager must let go of the pointer before the delete, or it could go on using a
    // destroyed object. The call is made for directly started queries too, since nothing here
    // records which way a query was started.
    GetCQTMgr()->DelQT(q);
    delete q;
    StreamLog(2, "STREAMIO_QTCloseQueryTransparent end");
    return 0;
}
// Neither manager call takes a handle: they act on the manager that queued starts add to, not on a
// single query.
int STREAMIO_QTStartQueryTransparentMgr() { return GetCQTMgr()->StartMgr(); }
int STREAMIO_QTStopQueryTransparentMgr() { return GetCQTMgr()->StopMgr(); }

// ---- Transparent serial port ----

int STREAMIO_TPOpenTransparentPort(STREAMIO_HANDLE* out, const char* devIdno) {
    auto* p = new (std::nothrow) CTransparentPort;
    if (!p) return 1;
    // As with queries, only the device number is given here; the port comes later, with StartTran.
    p->SetDevice(devIdno, 0, 0, 0);
    CHandleTable::Instance().Add(p, CHandleTable::kPort, p);
    if (out) *out = p;
    return 0;
}
int STREAMIO_TPSetTranPortMsgCB(STREAMIO_HANDLE h, void* user, STREAMIO_MsgCallBack cb) {
    CTransparentPort* p = Port(h);
    return p ? p->SetMsgCallBack(user, cb) : 1;
}
int STREAMIO_TPSetTranPortDataCB(STREAMIO_HANDLE h, void* user, STREAMIO_TPDataCallBack cb) {
    CTransparentPort* p = Port(h);
    return p ? p->SetDataCB(user, cb) : 1;
}
int STREAMIO_TPStartTran(STREAMIO_HANDLE h, int port, int unused) {
    CTransparentPort* p = Port(h);
    return p ? p->StartTran(port, unused) : 1;
}
int STREAMIO_TPSendTranPort(STREAMIO_HANDLE h, uint32_t portWord, const char* data, int length) {
    CTransparentPort* p = Port(h);
    return p ? p->SendTranPort(portWord, data, length) : 1;
}
int STREAMIO_TPStopTran(STREAMIO_HANDLE h) {
    CTransparentPort* p = Port(h);
    return p ? p->StopTran() : 1;
}
int STREAMIO_TPCloseTransparentPort(STREAMIO_HANDLE h) {
    CTransparentPort* p = Port(h);
    // The null test comes first, so Remove is tried only for a listed port. An unknown handle and
    // one already closed both give 1.
    if (!p || !CHandleTable::Instance().Remove(p, CHandleTable::kPort)) return 1;
    delete p;
    return 0;
}

}  // extern "C"
