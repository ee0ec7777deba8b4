// The exports of talkback (TB) and broadcast (BC). Each checks its handle in
// the handle table, then calls one operation of the object behind it.
#include <new>

#include "streamio/HandleTable.h"
#include "streamio/IOBroadcast.h"
#include "streamio/IOTalkbackTran.h"
#include "streamio/StreamioApi.h"

using namespace streamio;

namespace {

// Resolves a handle to its object, or to null when the table does not hold it as a talkback. The
// table is asked before the cast, so an unknown value is not dereferenced here; the exports turn
// the null into a return of 1.
CIOTalkback* Talk(STREAMIO_HANDLE h) {
    return CHandleTable::Instance().Has(h, CHandleTable::kTalk) ? static_cast<CIOTalkback*>(h) : nullptr;
}
// Talk gives null for a failed lookup and dynamic_cast passes null through, so one null covers
// both a bad handle and a plain CIOTalkback. The audio data exports therefore return 1 for a
// handle from STREAMIO_TBOpenTalkback.
CIOTalkbackTran* Tran(STREAMIO_HANDLE h) { return dynamic_cast<CIOTalkbackTran*>(Talk(h)); }
CIOBroadcast* Cast(STREAMIO_HANDLE h) {
    return CHandleTable::Instance().Has(h, CHandleTable::kBroadcast) ? static_cast<CIOBroadcast*>(h) : nullptr;
}

// Shared body of both talkback opens; T picks the class created. The caller owns the result until
// a close call. A null out is refused before anything is allocated, as the object could not be
// handed back.
template <typename T>
int OpenTalk(const char* devIdno, int channel, int devValue, STREAMIO_HANDLE* out) {
    if (!out) return 1;
    T* t = new (std::nothrow) T;
    if (!t) return 1;
    t->SetDevice(devIdno, channel, 0, devValue);
    // The table files the base address: the handle is the CIOTalkback.
    CIOTalkback* base = t;
    CHandleTable::Instance().Add(base, CHandleTable::kTalk, base);
    *out = base;
    return 0;
}

int CloseTalk(STREAMIO_HANDLE h) {
    CIOTalkback* t = Talk(h);
    // The entry leaves the table first, so later lookups of this handle fail before the object is
    // stopped and deleted. If Remove reports failure, the object is left alone.
    if (!t || !CHandleTable::Instance().Remove(t, CHandleTable::kTalk)) return 1;
    t->Stop();
    // Deletes through the base pointer, so a CIOTalkbackTran depends on a virtual CIOTalkback
    // destructor.
    delete t;
    return 0;
}

}  // namespace

extern "C" {

int STREAMIO_TBOpenTalkback(const char* devIdno, int channel, int devValue, STREAMIO_HANDLE* out) {
    return OpenTalk<CIOTalkback>(devIdno, channel, devValue, out);
}
int STREAMIO_TBOpenTalkbackTran(const char* devIdno, int channel, int devValue, STREAMIO_HANDLE* out) {
    return OpenTalk<CIOTalkbackTran>(devIdno, channel, devValue, out);
}
int STREAMIO_TBSetRealServer(STREAMIO_HANDLE h, const char* addr, int port, const char* session) {
    CIOTalkback* t = Talk(h);
    if (!t) return 1;
    // No outcome of SetServer is passed on: the 0 below tells only that the handle was found.
    t->SetServer(addr, port, session);
    return 0;
}
int STREAMIO_TBSetTalkbackMsgCallBack(STREAMIO_HANDLE h, void* user, STREAMIO_MsgCallBack cb) {
    CIOTalkback* t = Talk(h);
    return t ? t->SetMsgCallBack(user, cb) : 1;
}
int STREAMIO_TBStartTalkback(STREAMIO_HANDLE h) {
    CIOTalkback* t = Talk(h);
    return t ? t->Start() : 1;
}
int STREAMIO_TBStopTalkback(STREAMIO_HANDLE h) {
    CIOTalkback* t = Talk(h);
    return t ? t->Stop() : 1;
}
int STREAMIO_TBPlaySound(STREAMIO_HANDLE h, int on) {
    CIOTalkback* t = Talk(h);
    return t ? t->PlaySound(on) : 1;
}
int STREAMIO_TBSetVolume(STREAMIO_HANDLE h, int volume) {
    CIOTalkback* t = Talk(h);
    return t ? t->SetVolume(volume) : 1;
}
int STREAMIO_TBSetGain(STREAMIO_HANDLE h, double gain) {
    CIOTalkback* t = Talk(h);
    return t ? t->SetGain(gain) : 1;
}
int STREAMIO_TBSetAudioDataCB(STREAMIO_HANDLE h, void* user, STREAMIO_TBAudioDataCB cb) {
    CIOTalkbackTran* t = Tran(h);
    return t ? t->SetAudioDataCB(user, cb) : 1;
}
int STREAMIO_TBInputAudioData(STREAMIO_HANDLE h, const char* data, int length, int type, uint32_t stampLow,
                              uint32_t stampHigh) {
    CIOTalkbackTran* t = Tran(h);
    return t ? t->InputAudioData(data, length, type, stampLow, stampHigh) : 1;
}
// Both closes run the same code and look for kTalk alone, so either one closes a handle from
// either open.
int STREAMIO_TBCloseTalkback(STREAMIO_HANDLE h) { return CloseTalk(h); }
int STREAMIO_TBCloseTalkbackTran(STREAMIO_HANDLE h) { return CloseTalk(h); }

int STREAMIO_BCOpenBroadcast(STREAMIO_HANDLE* out) {
    if (!out) return 1;
    auto* b = new (std::nothrow) CIOBroadcast;
    if (!b) return 1;
    // Filed under its own kind, which is what Cast asks for; the talkback exports look under kTalk
    // instead.
    CHandleTable::Instance().Add(b, CHandleTable::kBroadcast, b);
    *out = b;
    return 0;
}
int STREAMIO_BCSetRealServer(STREAMIO_HANDLE h, const char* addr, int port, const char* session) {
    CIOBroadcast* b = Cast(h);
    if (!b) return 1;
    b->SetServer(addr, port, session);
    return 0;
}
int STREAMIO_BCSetBroadcastMsgCallBack(STREAMIO_HANDLE h, void* user, STREAMIO_MsgCallBack cb) {
    CIOBroadcast* b = Cast(h);
    return b ? b->SetMsgCallBack(user, cb) : 1;
}
int STREAMIO_BCStartBroadcast(STREAMIO_HANDLE h) {
    CIOBroadcast* b = Cast(h);
    return b ? b->Start() : 1;
}
int STREAMIO_BCStopBroadcast(STREAMIO_HANDLE h) {
    CIOBroadcast* b = Cast(h);
    return b ? b->Stop() : 1;
}
int STREAMIO_BCAddDevice(STREAMIO_HANDLE h, const char* devIdno, int channel) {
    CIOBroadcast* b = Cast(h);
    return b ? b->AddDevice(devIdno, channel) : 1;
}
int STREAMIO_BCDelDevice(STREAMIO_HANDLE h, const char* devIdno, int channel) {
    CIOBroadcast* b = Cast(h);
    return b ? b->DelDevice(devIdno, channel) : 1;
}
int STREAMIO_BCCloseBroadcast(STREAMIO_HANDLE h) {
    CIOBroadcast* b = Cast(h);
    // Same order as CloseTalk: unlist, stop, delete.
    if (!b || !CHandleTable::Instance().Remove(b, CHandleTable::kBroadcast)) return 1;
    b->Stop();
    delete b;
    return 0;
}

}  // extern "C"
