// The remote playback (PB) exports. Each checks its handle in the handle
// table, then calls one operation of the CPlayback behind it.
#include <new>

#include "streamio/HandleTable.h"
#include "streamio/Playback.h"
#include "streamio/StreamioApi.h"

using namespace streamio;

namespace {

// The cast relies on the table: an address is turned back into a CPlayback pointer only while it
// is registered under kPlayback, so a handle of another family ends as null here. The pointer is
// borrowed. The object lives until STREAMIO_PBClosePlayback, and callers must not keep the pointer
// past that.
CPlayback* Playback(STREAMIO_HANDLE h) {
    return CHandleTable::Instance().Has(h, CHandleTable::kPlayback) ? static_cast<CPlayback*>(h) : nullptr;
}

}  // namespace

extern "C" {

// The host owns the new object through its handle and gives it back with STREAMIO_PBClosePlayback.
// On failure *out is left as it was, so the return value has to be checked before the handle is
// used.
int STREAMIO_PBOpenPlayBack(STREAMIO_HANDLE* out) {
    if (!out) return 1;
    // With the nothrow form, running out of memory for the object gives null and the result 1,
    // instead of a bad_alloc leaving through the C interface.
    auto* p = new (std::nothrow) CPlayback;
    if (!p) return 1;
    // Registered before the address is handed out, so a handle the host can see is already one
    // that Playback() accepts.
    CHandleTable::Instance().Add(p, CHandleTable::kPlayback, p);
    *out = p;
    return 0;
}

// The 0 says only that the handle was accepted. SetServer's outcome is not reported, and the
// address, port and session go through unchecked.
int STREAMIO_PBSetRealServer(STREAMIO_HANDLE h, const char* addr, int port, const char* session) {
    CPlayback* p = Playback(h);
    if (!p) return 1;
    p->SetServer(addr, port, session);
    return 0;
}

// Like most setters here, this returns the object's own result for an accepted handle and 1 for a
// refused one.
int STREAMIO_PBSetPlayMsgCallBack(STREAMIO_HANDLE h, void* user, STREAMIO_MsgCallBack cb) {
    CPlayback* p = Playback(h);
    return p ? p->SetMsgCallBack(user, cb) : 1;
}

int STREAMIO_PBGetPlayMsg(STREAMIO_HANDLE h, int* code) {
    CPlayback* p = Playback(h);
    return p ? p->GetMessage(code) : 1;
}

int STREAMIO_PBSetFrameDataCallBack(STREAMIO_HANDLE h, void* user, STREAMIO_DataCallBack cb) {
    CPlayback* p = Playback(h);
    return p ? p->SetDataCallBack(user, cb) : 1;
}

int STREAMIO_PBSetRealDecCallBack(STREAMIO_HANDLE h, void* user, FRAMEKIT_DecCallBack cb) {
    CPlayback* p = Playback(h);
    return p ? p->SetDecCallBack(user, cb) : 1;
}

int STREAMIO_PBSetGPSInfoCallBack(STREAMIO_HANDLE h, void* user, STREAMIO_PBGPSInfoCallBack cb) {
    CPlayback* p = Playback(h);
    return p ? p->SetGpsCallBack(user, cb) : 1;
}

// The file record and the times are handed on as they come; the handle is the one argument checked
// at this level.
int STREAMIO_PBStartPlayback(STREAMIO_HANDLE h, const _tagGPSFile* file, int channel, int startMs, int endMs,
                             int iFrameOnly, void* window, int streamOption) {
    CPlayback* p = Playback(h);
    return p ? p->StartPlayback(file, channel, startMs, endMs, iFrameOnly, window, streamOption) : 1;
}

int STREAMIO_PBStartPlaybackEx(STREAMIO_HANDLE h, const _tagPlaybackParamEx* param, void* window,
                               int streamOption) {
    CPlayback* p = Playback(h);
    return p ? p->StartPlayEx(param, window, streamOption) : 1;
}

// StartDown takes a narrow and a wide path and gets one of them from each export: this one fills
// the narrow slot and passes null for the wide one. The unnamed last argument has no effect.
int STREAMIO_PBStartDown(STREAMIO_HANDLE h, const _tagGPSFile* file, int channel, int startMs, int endMs,
                         int iFrameOnly, const char* path, int) {
    CPlayback* p = Playback(h);
    // && binds tighter than ?:, so a null path gives 1 just as a refused handle does, and
    // StartDown is not entered with both path slots null.
    return p && path ? p->StartDown(file, channel, startMs, endMs, iFrameOnly, path, nullptr) : 1;
}

// The counterpart of STREAMIO_PBStartDown for UTF-16 paths: the narrow slot is null and the path
// is passed on without conversion.
int STREAMIO_PBStartDownW(STREAMIO_HANDLE h, const _tagGPSFile* file, int channel, int startMs, int endMs,
                          int iFrameOnly, const char16_t* path, int) {
    CPlayback* p = Playback(h);
    return p && path ? p->StartDown(file, channel, startMs, endMs, iFrameOnly, nullptr, path) : 1;
}

int STREAMIO_PBStopPlayback(STREAMIO_HANDLE h) {
    CPlayback* p = Playback(h);
    return p ? p->StopPlay() : 1;
}

int STREAMIO_PBStopDown(STREAMIO_HANDLE h) {
    CPlayback* p = Playback(h);
    return p ? p->StopDown() : 1;
}

// GetFlowRate's own result, if it has one, is not passed on; 0 means the handle was accepted.
int STREAMIO_PBGetFlowRate(STREAMIO_HANDLE h, int* kbps) {
    CPlayback* p = Playback(h);
    if (!p) return 1;
    p->GetFlowRate(kbps);
    return 0;
}

// Shares PlaySoundEx with the Ex export, with -1 where that one passes the host's index.
int STREAMIO_PBPlaySound(STREAMIO_HANDLE h, int on) {
    CPlayback* p = Playback(h);
    return p ? p->PlaySoundEx(-1, on) : 1;
}

int STREAMIO_PBPlaySoundEx(STREAMIO_HANDLE h, int index, int on) {
    CPlayback* p = Playback(h);
    return p ? p->PlaySoundEx(index, on) : 1;
}

int STREAMIO_PBSetVolume(STREAMIO_HANDLE h, int volume) {
    CPlayback* p = Playback(h);
    return p ? p->SetVolume(volume) : 1;
}

int STREAMIO_PBPause(STREAMIO_HANDLE h, int pause) {
    CPlayback* p = Playback(h);
    return p ? p->Pause(pause) : 1;
}

int STREAMIO_PBSetPlayRate(STREAMIO_HANDLE h, int rateWord) {
    CPlayback* p = Playback(h);
    return p ? p->SetPlayRate(rateWord) : 1;
}

int STREAMIO_PBSetPlayTime(STREAMIO_HANDLE h, int ms) {
    CPlayback* p = Playback(h);
    return p ? p->SetPlayTime(ms) : 1;
}

int STREAMIO_PBSetPlayIFrame(STREAMIO_HANDLE h, int flag) {
    CPlayback* p = Playback(h);
    return p ? p->SetPlayIFrame(flag) : 1;
}

int STREAMIO_PBSetPlayBackIFrame(STREAMIO_HANDLE h, int flag) {
    CPlayback* p = Playback(h);
    return p ? p->SetPlayBackIFrame(flag) : 1;
}

// The first argument is fixed at 0; the host cannot choose another through this export.
int STREAMIO_PBGetPlayTime(STREAMIO_HANDLE h, int* ms) {
    CPlayback* p = Playback(h);
    return p ? p->GetPlayTime(0, ms) : 1;
}

int STREAMIO_PBGetDownTime(STREAMIO_HANDLE h, int* ms) {
    CPlayback* p = Playback(h);
    return p ? p->GetDownTime(0, ms) : 1;
}

// Same as STREAMIO_PBCaptureBMPEx with index 0, so a change to CaptureBMPEx affects both exports.
int STREAMIO_PBCaptureBMP(STREAMIO_HANDLE h, const char* path) {
    CPlayback* p = Playback(h);
    return p ? p->CaptureBMPEx(0, path) : 1;
}

int STREAMIO_PBCaptureBMPEx(STREAMIO_HANDLE h, int index, const char* path) {
    CPlayback* p = Playback(h);
    return p ? p->CaptureBMPEx(index, path) : 1;
}

int STREAMIO_PBPlayOneFrame(STREAMIO_HANDLE h, int a, int b) {
    CPlayback* p = Playback(h);
    return p ? p->PlayOneFrame(a, b) : 1;
}

int STREAMIO_PBAdjustedWndRect(STREAMIO_HANDLE h) {
    CPlayback* p = Playback(h);
    return p ? p->AdjustedWndRect() : 1;
}

int STREAMIO_PBStartPlayRecord(STREAMIO_HANDLE h, int index, const char* path) {
    CPlayback* p = Playback(h);
    return p ? p->StartPlayRecord(index, path) : 1;
}

int STREAMIO_PBStopPlayRecord(STREAMIO_HANDLE h, int index) {
    CPlayback* p = Playback(h);
    return p ? p->StopPlayRecord(index) : 1;
}

int STREAMIO_PBIsPlayRecord(STREAMIO_HANDLE h, int index) {
    CPlayback* p = Playback(h);
    return p ? p->IsPlayRecord(index) : 1;
}

int STREAMIO_PBClosePlayback(STREAMIO_HANDLE h) {
    CPlayback* p = Playback(h);
    // The entry goes before the object, so later calls with this handle are refused rather than
    // reaching freed memory. A close whose Remove fails returns 1 without deleting, which keeps a
    // repeated close from freeing the object twice.
    if (!p || !CHandleTable::Instance().Remove(p, CHandleTable::kPlayback)) return 1;
    delete p;
    return 0;
}

}  // extern "C"
