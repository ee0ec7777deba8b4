// The live-view exports and the library-wide functions beside the lifetime
// ones. Each checks its handle in the handle table, then calls one
// operation of the object behind it.
#include <new>

#include "framekit/framekit.h"
#include "platform/core/Ini.h"
#include "streamio/Global.h"
#include "streamio/HandleTable.h"
#include "streamio/IRPTransmit.h"
#include "streamio/StreamioApi.h"

using namespace streamio;

namespace {

// The record behind a live-view handle.
struct _tagRealPlayHandle {
    // 0: the transmitter belongs to this handle and is deleted with it. 1: it came from CGlobal
    // and must go back through ReleaseLiveTransmitter, since other handles may still use it.
    int32_t shared;
    CIRPTransmit* transmitter;
    int32_t channel;
};

// The table is asked before the pointer is used, so a closed handle, or one of another kind, gives
// null without being read.
_tagRealPlayHandle* Live(STREAMIO_HANDLE h) {
    return CHandleTable::Instance().Has(h, CHandleTable::kLive) ? static_cast<_tagRealPlayHandle*>(h) : nullptr;
}

// Not null for a record made here: both open calls refuse a channel outside 0-15, the range View
// accepts. The exports below rely on this and use the result unchecked.
CIRPChannel* ViewOf(_tagRealPlayHandle* r) { return r->transmitter->View(r->channel); }

bool ValidChannel(int channel) { return channel >= 0 && channel < kLiveViews; }

}  // namespace

extern "C" {

int STREAMIO_GetDecHandle(int) {
    return static_cast<int>(reinterpret_cast<intptr_t>(FRAMEKIT_GetDecHandle()));
}

int STREAMIO_SetAudioGain(double gain) {
    FRAMEKIT_SetAudioGain(nullptr, gain);
    return 0;
}

// Asks for the IO object filed with the handle, so it is not tied to live handles. A tick above
// 0x7FFFFFFF comes out negative, for instance 4294967295 as -1; STREAMIO_SetIOTime casts it back
// to the same value.
int STREAMIO_GetIOTime(STREAMIO_HANDLE h, int* tick) {
    CIOBase* io = CHandleTable::Instance().IOObject(h);
    if (!io) return 1;
    uint32_t t = 0;
    io->GetIOTime(&t);
    if (tick) *tick = static_cast<int>(t);
    return 0;
}

int STREAMIO_SetIOTime(STREAMIO_HANDLE h, int tick) {
    CIOBase* io = CHandleTable::Instance().IOObject(h);
    if (!io) return 1;
    io->SetIOTime(static_cast<uint32_t>(tick));
    return 0;
}

int STREAMIO_GetFolwTotal(STREAMIO_HANDLE h, int* seconds, int* kbytes) {
    CIOBase* io = CHandleTable::Instance().IOObject(h);
    if (!io) return 1;
    // Read into locals first, so the caller's values stay as they were when the call fails.
    int s = 0, k = 0;
    if (io->GetFlowTotal(&s, &k) != 0) return 1;
    if (seconds) *seconds = s;
    if (kbytes) *kbytes = k;
    return 0;
}

int STREAMIO_OpenRealPlay(const char* devIdno, int channel, int streamType, int devValue, int,
                          STREAMIO_HANDLE* out) {
    if (!ValidChannel(channel)) return 1;
    auto* r = new (std::nothrow) _tagRealPlayHandle{0, nullptr, channel};
    if (!r) return 1;
    r->transmitter = new (std::nothrow) CIRPTransmit(false);
    if (!r->transmitter) {
        delete r;
        return 1;
    }
    const std::string ini = CHandleTable::IniFile();
    // A non-zero RealPlayStreamEnable in the INI file replaces the caller's stream type with
    // RealPlayStreamType, or with 1 if that key is absent. Shared handles do not read this
    // setting.
    if (platform::GetProfileInt("CONFIG", "RealPlayStreamEnable", 0, ini.c_str()) != 0)
        streamType = platform::GetProfileInt("CONFIG", "RealPlayStreamType", 1, ini.c_str());
    r->transmitter->SetDevice(devIdno, channel, streamType, devValue);
    CHandleTable::Instance().Add(r, CHandleTable::kLive, r->transmitter);
    if (out) *out = r;
    return 0;
}

// Opens a handle on a shared transmitter. The transmitter is set up with channel 99 and the real
// channel stays in the handle, where it picks the view: handles on channels 0 and 3 of one device
// and stream type use views 0 and 3 of one transmitter.
int STREAMIO_OpenRealPlayEx(const char* devIdno, int channel, int streamType, int devValue, int,
                            STREAMIO_HANDLE* out) {
    if (!ValidChannel(channel) || !GetCGlobal()) return 1;
    CIRPTransmit* t = GetCGlobal()->AddLiveTransmitter(devIdno, streamType);
    if (!t) return 1;  // reported, not hidden behind 0
    t->SetDevice(devIdno, kSharedChannel, streamType, devValue);
    t->SetUseRtsp(0);
    auto* r = new (std::nothrow) _tagRealPlayHandle{1, t, channel};
    if (!r) {
        // Gives back the use taken by AddLiveTransmitter; without a handle nothing could do it
        // later.
        GetCGlobal()->ReleaseLiveTransmitter(t, streamType);
        return 1;
    }
    CHandleTable::Instance().Add(r, CHandleTable::kLive, t);
    if (out) *out = r;
    return 0;
}

int STREAMIO_CloseRealPlay(STREAMIO_HANDLE h) {
    _tagRealPlayHandle* r = Live(h);
    // The result of Remove decides who frees the record: a close that no longer finds the handle
    // returns 1 without reading it. Removing it first also keeps later calls from finding a record
    // that is being freed.
    if (!r || !CHandleTable::Instance().Remove(r, CHandleTable::kLive)) return 1;
    if (r->shared) {
        // The handle's own view closes with it: the host's window may go
        // next, and the stream no longer needs this channel.
        if (ViewOf(r)->GetPlayHandle()) r->transmitter->StopRealPlay(r->channel);
        // Must follow the stop above, because the transmitter may be gone after this if no other
        // handle uses it.
        GetCGlobal()->ReleaseLiveTransmitter(r->transmitter, r->transmitter->GetStreamType());
    } else {
        delete r->transmitter;
    }
    delete r;
    return 0;
}

// Declares r for the rest of the function and returns 1 for an unknown handle, so it stands once,
// as the first statement, in functions that return int.
#define LIVE_OR_1(h)                \
    _tagRealPlayHandle* r = Live(h); \
    if (!r) return 1

// Acts on the transmitter, so on a shared one the server changes for each handle that uses it. The
// same holds for the request flag and the RTSP choice below.
int STREAMIO_SetRealServer(STREAMIO_HANDLE h, const char* addr, int port, const char* session) {
    LIVE_OR_1(h);
    r->transmitter->SetServer(addr, port, session);
    return 0;
}
// Callbacks belong to the view of the handle's channel. Two shared handles on the same channel of
// one transmitter therefore set the callbacks of the same view.
int STREAMIO_SetRealMsgCallBack(STREAMIO_HANDLE h, void* user, STREAMIO_MsgCallBack cb) {
    LIVE_OR_1(h);
    return ViewOf(r)->SetMsgCallBack(user, cb);
}
int STREAMIO_SetRealDataCallBack(STREAMIO_HANDLE h, void* user, STREAMIO_DataCallBack cb) {
    LIVE_OR_1(h);
    return ViewOf(r)->SetRealDataCallBack(user, cb);
}
int STREAMIO_SetRealDataCallBackEx(STREAMIO_HANDLE h, void* user, STREAMIO_DataCallBack cb) {
    LIVE_OR_1(h);
    return ViewOf(r)->SetRealDataCallBackEx(user, cb);
}
int STREAMIO_SetRealDecCallBack(STREAMIO_HANDLE h, void* user, FRAMEKIT_DecCallBack cb) {
    LIVE_OR_1(h);
    return ViewOf(r)->SetDecCallBack(user, cb);
}
int STREAMIO_SetRealDisplayCallBack(STREAMIO_HANDLE h, void* user, FRAMEKIT_DisplayCallBack cb) {
    LIVE_OR_1(h);
    return ViewOf(r)->SetDisplayCallBack(user, cb);
}
int STREAMIO_SetRealDecUsrDataCallBack(STREAMIO_HANDLE h, void* user, FRAMEKIT_UsrDataCallBack cb) {
    LIVE_OR_1(h);
    return ViewOf(r)->SetUsrDataCallBack(user, cb);
}
int STREAMIO_SetRealParam(STREAMIO_HANDLE h, int flag, int, int) {
    LIVE_OR_1(h);
    r->transmitter->SetReqFlag1(static_cast<uint32_t>(flag));
    return 0;
}
int STREAMIO_SetUseRtsp(STREAMIO_HANDLE h, int flag) {
    LIVE_OR_1(h);
    return r->transmitter->SetUseRtsp(flag);
}
int STREAMIO_StartRealPlay(STREAMIO_HANDLE h, void* window, int streamOption) {
    LIVE_OR_1(h);
    return r->transmitter->StartRealPlay(r->channel, window, streamOption);
}
int STREAMIO_StopRealPlay(STREAMIO_HANDLE h) {
    LIVE_OR_1(h);
    return r->transmitter->StopRealPlay(r->channel);
}
// Touches the view alone, unlike STREAMIO_StartRealPlay, which goes through the transmitter and
// passes it the channel. STREAMIO_StopView and STREAMIO_StopRealPlay differ in the same way.
int STREAMIO_StartView(STREAMIO_HANDLE h, void* window, int streamOption) {
    LIVE_OR_1(h);
    ViewOf(r)->StartView(window, streamOption);
    return 0;
}
int STREAMIO_StopView(STREAMIO_HANDLE h) {
    LIVE_OR_1(h);
    ViewOf(r)->StopView();
    return 0;
}
int STREAMIO_SetStreamMode(STREAMIO_HANDLE h, int mode) {
    LIVE_OR_1(h);
    return ViewOf(r)->SetStreamMode(mode);
}
int STREAMIO_SetDelayTime(STREAMIO_HANDLE h, int minMs, int maxMs) {
    LIVE_OR_1(h);
    return ViewOf(r)->SetDelayTime(minMs, maxMs);
}
int STREAMIO_AdjustedWndRect(STREAMIO_HANDLE h) {
    LIVE_OR_1(h);
    ViewOf(r)->AdjustedWndRect();
    return 0;
}
// Goes to the transmitter and not straight to the view as the volume does, because the transmitter
// is what asks the device for audio.
int STREAMIO_PlaySound(STREAMIO_HANDLE h, int on) {
    LIVE_OR_1(h);
    return r->transmitter->PlaySound(r->channel, on);
}
int STREAMIO_SetVolume(STREAMIO_HANDLE h, int volume) {
    LIVE_OR_1(h);
    return ViewOf(r)->SetVolume(volume);
}
int STREAMIO_RequireAudio(STREAMIO_HANDLE h) {
    LIVE_OR_1(h);
    return r->transmitter->RequireAudio();
}
int STREAMIO_CaptureBMP(STREAMIO_HANDLE h, const char* path) {
    LIVE_OR_1(h);
    return ViewOf(r)->CaptureBMP(path);
}
int STREAMIO_CaptureJPEG(STREAMIO_HANDLE h, const char* path) {
    LIVE_OR_1(h);
    return ViewOf(r)->CaptureJPEG(path);
}
int STREAMIO_FlashWnd(STREAMIO_HANDLE h) {
    LIVE_OR_1(h);
    return ViewOf(r)->FlashWnd();
}
// The four Div exports below forward here, so they check the handle the same way and return the
// same view state.
int STREAMIO_SetDivRect(STREAMIO_HANDLE h, int, int) {
    LIVE_OR_1(h);
    return ViewOf(r)->DivState();
}
int STREAMIO_SetDivHwnd(STREAMIO_HANDLE h, int a, int b) { return STREAMIO_SetDivRect(h, a, b); }
int STREAMIO_SetDivPlay(STREAMIO_HANDLE h, int a, int b) { return STREAMIO_SetDivRect(h, a, b); }
int STREAMIO_GetDivRect(STREAMIO_HANDLE h, int a, int b) { return STREAMIO_SetDivRect(h, a, b); }
int STREAMIO_GetDivPlay(STREAMIO_HANDLE h, int a, int b) { return STREAMIO_SetDivRect(h, a, b); }
// Returns 0 even when no rate could be read; a caller can tell by setting kbps to a value of its
// own beforehand.
int STREAMIO_GetFlowRate(STREAMIO_HANDLE h, int* kbps) {
    LIVE_OR_1(h);
    if (kbps) r->transmitter->GetFlowRate(kbps);  // left alone without a session
    return 0;
}
int STREAMIO_GetRealIOTime(STREAMIO_HANDLE h, int* tick) {
    LIVE_OR_1(h);
    uint32_t t = 0;
    r->transmitter->GetIOTime(&t);
    if (tick) *tick = static_cast<int>(t);
    return 0;
}
int STREAMIO_SetRealIOTime(STREAMIO_HANDLE h, int tick) {
    LIVE_OR_1(h);
    r->transmitter->SetIOTime(static_cast<uint32_t>(tick));
    return 0;
}
int STREAMIO_GetRealFolwTotal(STREAMIO_HANDLE h, int* seconds, int* kbytes) {
    LIVE_OR_1(h);
    int s = 0, k = 0;
    if (r->transmitter->GetFlowTotal(&s, &k) != 0) return 1;
    if (seconds) *seconds = s;
    if (kbytes) *kbytes = k;
    return 0;
}
// The handle's channel goes along because a shared transmitter was itself set up with channel 99,
// which does not say which camera is meant.
int STREAMIO_PtzCtrl(STREAMIO_HANDLE h, int value1, int value2, int value3) {
    LIVE_OR_1(h);
    return r->transmitter->PtzCtrl(r->channel, value1, value2, value3);
}
int STREAMIO_ShowOSDText(STREAMIO_HANDLE h, int x, int y, const char* text, uint32_t rgb, int pointSize,
                         int reserved) {
    LIVE_OR_1(h);
    return ViewOf(r)->ShowOSDText(x, y, text, rgb, pointSize, reserved);
}

}  // extern "C"
