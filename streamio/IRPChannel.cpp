/*
 * Feeds each frame of one channel to two separate consumers, the decoder behind the play handle
 * and the host's frame callback. Each has its own gate: m_bDecoderWait holds back predicted frames
 * from the decoder, while m_bHeadPending and m_bKeyPending control what the callback gets first.
 * For the frames predicted, audio, key, predicted after a Rearm, the decoder gets audio, key,
 * predicted; the callback gets the cached head, if there is one, then key, predicted. The
 * transmitter calls Rearm for every new session, because the old head and key frame say nothing
 * about the new stream.
 */
#include "streamio/IRPChannel.h"

#include <cstring>
#include <string>

#include "streamio/IRPTransmit.h"

namespace streamio {

namespace {
constexpr int kStreamBuffer = 2097152;
constexpr int kHeadEntryAt = 104;  // per-channel entries of the stream head, 8 bytes each
}  // namespace

CIRPChannel::~CIRPChannel() { StopView(); }

int CIRPChannel::StartView(void* window, int streamOption) {
    CAutoLock lk(m_streamLock);
    // Without a window the present view stays as it is. The result is 0 on every path, so a caller
    // learns from DivState or GetPlayHandle whether a view is open.
    if (!window) return 0;
    if (FRAMEKIT_HANDLE h = m_hPlay.exchange(nullptr)) FRAMEKIT_ClosePlayHandle(h);
    FRAMEKIT_HANDLE h = nullptr;
    FRAMEKIT_OpenPlayHandle(0, &h);
    if (!h) return 0;
    FRAMEKIT_OpenStream(h, 0, 0, kStreamBuffer, streamOption);
    FRAMEKIT_SetPlayWnd(h, window);
    FRAMEKIT_SetDisplayCallBack(h, m_pDispUser, m_pDispCB);
    FRAMEKIT_SetDecCallBack(h, m_pDecUser, m_pDecCB);
    FRAMEKIT_SetUsrDataBack(h, m_pUsrUser, m_pUsrCB);
    m_bDecoderWait = 1;
    // Published last: the controls read m_hPlay without the stream lock and must not find a handle
    // that is only half set up.
    m_hPlay = h;
    return 0;
}

int CIRPChannel::StopView() {
    CAutoLock lk(m_streamLock);
    if (FRAMEKIT_HANDLE h = m_hPlay.exchange(nullptr)) FRAMEKIT_ClosePlayHandle(h);
    return 0;
}

void CIRPChannel::InputFrame(const char* frame, int length, uint32_t code, uint32_t stampLow, uint32_t stampHigh) {
    if (!frame || length < 0) return;
    {
        // Decoder feed: predicted frames wait for a key frame.
        CAutoLock lk(m_streamLock);
        if (FRAMEKIT_HANDLE h = m_hPlay.load()) {
            bool feed = true;
            // Only predicted frames are held back, since they build on earlier pictures; audio,
            // heads and data pass while the decoder waits.
            if (m_bDecoderWait.load()) {
                if (code == kFrameP)
                    feed = false;
                else if (code == kFrameKey)
                    m_bDecoderWait = 0;
            }
            if (feed) {
                int type = 0;
                FRAMEKIT_GetFrmType(0, code, &type);
                if (FRAMEKIT_InputFrameData(h, frame, length, type, stampLow, stampHigh) == FRAMEKIT_ERR_DECODE) {
                    // After a decode error the following predicted frames have no good picture to
                    // build on, so the decoder waits for a key frame again.
                    FRAMEKIT_ResetStream(h);
                    m_bDecoderWait = 1;
                }
            }
        }
    }
    // A head from the stream makes the cached copy unnecessary and passes the key-frame gate.
    // Returning here also matters for locking: a shared transmitter calls in with its head lock
    // held, and the code below takes that lock.
    if (code == kFrameMediaHead) {
        m_bHeadPending = 0;
        Deliver(frame, length, kFrameMediaHead, 0, 0);
        return;
    }
    if (m_bHeadPending.load() && m_pOwner) {
        // A view that starts late gets the cached head first, with its own
        // channel's entry applied to a copy (the cache stays as received).
        std::string head;
        {
            CAutoLock hl(m_pOwner->HeadLock());
            head = m_pOwner->CachedHead();
        }
        // With nothing cached yet the flag stays set, and the next frame looks again.
        if (!head.empty()) {
            // View 3 has its entry at 104 + 8 * 3 = 128, so the head must hold at least 136 bytes;
            // a shorter one is delivered unchanged.
            const size_t entry = kHeadEntryAt + 8 * static_cast<size_t>(m_nIndex);
            if (head.size() >= entry + 8 && head.size() >= 12) {
                // A nonzero entry byte replaces a whole 32-bit word of the head, the first byte
                // the word at 4 and the second the word at 8. A zero byte leaves the word as
                // received.
                if (head[entry] != 0) {
                    uint32_t w = static_cast<uint8_t>(head[entry]);
                    memcpy(&head[4], &w, 4);
                }
                if (head[entry + 1] != 0) {
                    uint32_t w = static_cast<uint8_t>(head[entry + 1]);
                    memcpy(&head[8], &w, 4);
                }
            }
            Deliver(head.data(), static_cast<int>(head.size()), kFrameMediaHead, 0, 0);
            m_bHeadPending = 0;
        }
    }
    // Stricter than the decoder's gate: audio and data frames are dropped here too until the key
    // frame comes.
    if (m_bKeyPending.load()) {
        if (code != kFrameKey) return;
        m_bKeyPending = 0;
    }
    Deliver(frame, length, code, stampLow, stampHigh);
}

void CIRPChannel::Deliver(const char* frame, int length, uint32_t code, uint32_t stampLow, uint32_t stampHigh) {
    CAutoLock lk(m_dataLock);
    if (m_pDataCB) m_pDataCB(frame, length, static_cast<int>(code), stampLow, stampHigh, m_pDataUser);
}

void CIRPChannel::OnMessage(int code) {
    CAutoLock lk(m_msgLock);
    if (m_pMsgCB) m_pMsgCB(code, m_pMsgUser);
}

void CIRPChannel::Rearm() {
    m_bDecoderWait = 1;
    m_bHeadPending = 1;
    m_bKeyPending = 1;
}

// The callbacks are stored under the lock their callers take, so a host
// thread that sets one never races a pool thread that calls it.
int CIRPChannel::SetMsgCallBack(void* user, IOMsgCallBack cb) {
    CAutoLock lk(m_msgLock);
    m_pMsgUser = user;
    m_pMsgCB = cb;
    return 0;
}

int CIRPChannel::SetRealDataCallBack(void* user, IODataCallBack cb) {
    CAutoLock lk(m_dataLock);
    m_pDataUser = user;
    m_pDataCB = cb;
    return 0;
}

int CIRPChannel::SetRealDataCallBackEx(void* user, IODataCallBack cb) {
    CAutoLock lk(m_dataLockEx);
    m_pDataUserEx = user;
    m_pDataCBEx = cb;
    return 0;
}

// Stored for the next StartView only; the display and user-data setters also apply theirs to an
// open play handle.
int CIRPChannel::SetDecCallBack(void* user, FRAMEKIT_DecCallBack cb) {
    CAutoLock lk(m_streamLock);
    m_pDecUser = user;
    m_pDecCB = cb;
    return 0;
}

int CIRPChannel::SetDisplayCallBack(void* user, FRAMEKIT_DisplayCallBack cb) {
    CAutoLock lk(m_streamLock);
    m_pDispUser = user;
    m_pDispCB = cb;
    if (FRAMEKIT_HANDLE h = m_hPlay.load()) FRAMEKIT_SetDisplayCallBack(h, user, cb);
    return 0;
}

int CIRPChannel::SetUsrDataCallBack(void* user, FRAMEKIT_UsrDataCallBack cb) {
    CAutoLock lk(m_streamLock);
    m_pUsrUser = user;
    m_pUsrCB = cb;
    if (FRAMEKIT_HANDLE h = m_hPlay.load()) FRAMEKIT_SetUsrDataBack(h, user, cb);
    return 0;
}

int CIRPChannel::SetStreamMode(int mode) {
    FRAMEKIT_HANDLE h = m_hPlay.load();
    return h ? FRAMEKIT_SetStreamMode(h, mode) : 1;
}

int CIRPChannel::SetDelayTime(int minMs, int maxMs) { return FRAMEKIT_SetDelayTime(m_hPlay.load(), minMs, maxMs); }

int CIRPChannel::AdjustedWndRect() {
    if (FRAMEKIT_HANDLE h = m_hPlay.load()) FRAMEKIT_AdjustedWndRect(h);
    return 0;
}

int CIRPChannel::Sound(int on) {
    FRAMEKIT_HANDLE h = m_hPlay.load();
    if (on)
        FRAMEKIT_PlaySound(h);
    else
        FRAMEKIT_StopSound(h);
    return 0;
}

int CIRPChannel::SetVolume(int volume) {
    FRAMEKIT_HANDLE h = m_hPlay.load();
    if (!h) return 1;
    // Only the low 16 bits are passed on: 65537 becomes 1.
    FRAMEKIT_SetVolume(h, static_cast<uint16_t>(volume & 0xFFFF));
    return 0;
}

int CIRPChannel::CaptureBMP(const char* path) {
    FRAMEKIT_HANDLE h = m_hPlay.load();
    return h ? FRAMEKIT_CaptureBMP(h, path) : 1;
}

// Returns 0 once a play handle exists, whatever framekit answers; CaptureBMP passes framekit's own
// result on.
int CIRPChannel::CaptureJPEG(const char* path) {
    FRAMEKIT_HANDLE h = m_hPlay.load();
    if (!h) return 1;
    FRAMEKIT_CaptureJPEG(h, path);
    return 0;
}

int CIRPChannel::FlashWnd() { return FRAMEKIT_FlashWnd(m_hPlay.load()); }

int CIRPChannel::ShowOSDText(int x, int y, const char* text, uint32_t rgb, int pointSize, int reserved) {
    FRAMEKIT_HANDLE h = m_hPlay.load();
    if (!h) return 1;
    FRAMEKIT_ShowOSDText(h, x, y, text, rgb, pointSize, reserved);
    return 0;
}

// 0 means a play handle is open, 1 that there is none.
int CIRPChannel::DivState() { return m_hPlay.load() ? 0 : 1; }

}  // namespace streamio
