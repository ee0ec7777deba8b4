// One view of a live stream: the decoding and display of one device channel
// in one host window through a framekit play handle, plus the host's
// message and frame callbacks for that channel. A live-view transmitter
// holds 16 of them. The view keeps predicted frames from the decoder until
// a key frame after every (re)start or decoder reset, and gives the frame
// callback the stream head first and frames from the first key frame on.
//
// Threads: InputFrame runs on the socket-pool thread of the transmitter's
// session; StartView, StopView, the setters and the controls on the host's
// thread; OnMessage on the thread that raised the message.
// Locks: the transmitter's head lock, then the view's stream lock or data
// lock; the view never takes the head lock while holding its own locks.
#pragma once

#include <atomic>
#include <cstdint>

#include "framekit/framekit.h"
#include "streamio/IOBase.h"
#include "streamio/MediaParseJT1078.h"

namespace streamio {

class CIRPTransmit;

// Frame codes as views see them (low 4 bits cleared): the media head, key,
// predicted and audio frames of MediaParseJT1078.h, and the data frame.
constexpr uint32_t kFrameData = 0x63643930;

class CIRPChannel {
public:
    CIRPChannel() = default;
    virtual ~CIRPChannel();
    CIRPChannel(const CIRPChannel&) = delete;
    CIRPChannel& operator=(const CIRPChannel&) = delete;

    void Init(int index, CIRPTransmit* owner) {
        m_nIndex = index;
        m_pOwner = owner;
    }
    int StartView(void* window, int streamOption);
    int StopView();
    void InputFrame(const char* frame, int length, uint32_t code, uint32_t stampLow, uint32_t stampHigh);
    void OnMessage(int code);
    void Rearm();

    int SetMsgCallBack(void* user, IOMsgCallBack cb);
    int SetRealDataCallBack(void* user, IODataCallBack cb);
    int SetRealDataCallBackEx(void* user, IODataCallBack cb);
    int SetDecCallBack(void* user, FRAMEKIT_DecCallBack cb);
    int SetDisplayCallBack(void* user, FRAMEKIT_DisplayCallBack cb);
    int SetUsrDataCallBack(void* user, FRAMEKIT_UsrDataCallBack cb);

    // Controls: framekit's results as the interface names them.
    int SetStreamMode(int mode);
    int SetDelayTime(int minMs, int maxMs);
    int AdjustedWndRect();
    int Sound(int on);
    int SetVolume(int volume);
    int CaptureBMP(const char* path);
    int CaptureJPEG(const char* path);
    int FlashWnd();
    int ShowOSDText(int x, int y, const char* text, uint32_t rgb, int pointSize, int reserved);
    int DivState();

    FRAMEKIT_HANDLE GetPlayHandle() const { return m_hPlay.load(); }
    bool IsHeadPending() const { return m_bHeadPending.load() != 0; }
    bool IsKeyPending() const { return m_bKeyPending.load() != 0; }

private:
    void Deliver(const char* frame, int length, uint32_t code, uint32_t stampLow, uint32_t stampHigh);

    int32_t m_nIndex = 0;
    CIRPTransmit* m_pOwner = nullptr;
    std::atomic<int32_t> m_bHeadPending{1};
    std::atomic<int32_t> m_bKeyPending{1};
    CMutexLock m_msgLock;
    void* m_pMsgUser = nullptr;
    IOMsgCallBack m_pMsgCB = nullptr;
    CMutexLock m_dataLock;
    void* m_pDataUser = nullptr;
    IODataCallBack m_pDataCB = nullptr;
    CMutexLock m_dataLockEx;
    void* m_pDataUserEx = nullptr;
    IODataCallBack m_pDataCBEx = nullptr;  // kept, never called
    void* m_pDecUser = nullptr;
    FRAMEKIT_DecCallBack m_pDecCB = nullptr;
    void* m_pDispUser = nullptr;
    FRAMEKIT_DisplayCallBack m_pDispCB = nullptr;
    void* m_pUsrUser = nullptr;
    FRAMEKIT_UsrDataCallBack m_pUsrCB = nullptr;
    CMutexLock m_streamLock;
    std::atomic<FRAMEKIT_HANDLE> m_hPlay{nullptr};
    std::atomic<int32_t> m_bDecoderWait{1};
};

}  // namespace streamio
