/*
 * Carries audio both ways over one session. Capture callbacks encode the sound and queue it in
 * m_ring, the active step drains the ring into pool buffers, and received audio goes straight to
 * the player. m_bHeadSent orders the sending: while it is 0 a step sends the encoder's head, and
 * frames wait for a later step. Start opens the devices before the session, and OnSessionReady
 * makes a fresh encoder for each session, so sound captured before that is dropped.
 */
#include "streamio/IOTalkback.h"

#include <cstring>

#include "hubwire/netcommon/AVPack.h"
#include "platform/core/Tick.h"
#include "streamio/IRealAudio.h"
#include "streamio/PlayerControls.h"
#include "sockbench/sockbench.h"
#include "streamio/SessConn.h"
#include "streamio/StreamLog.h"

namespace streamio {

CIOTalkback::CIOTalkback() {
    m_dwServerClass = 1;
    m_dwReqKind = 3;
    m_dwMediaSubType = 3;
    m_ring.Init(kTalkRingFrames, kTalkRingBytes);
}

// A call from a destructor does not reach a derived class, so a class that overrides Stop has to
// run its own version from its own destructor.
CIOTalkback::~CIOTalkback() { CIOTalkback::Stop(); }

void CIOTalkback::CaptureCallBack(const char* pcm, int length, void* object) {
    static_cast<CIOTalkback*>(object)->OnAudioCapture(pcm, length);
}

int CIOTalkback::Start() {
    if (IsRunning()) return 1;
    FRAMEKIT_HANDLE cap = nullptr;
    // The callback may run before a session is ready; OnAudioCapture drops the sound while
    // m_hEncoder is null.
    FRAMEKIT_OpenAudioCapture(FRAMEKIT_GetDecHandle(), &cap, this, &CIOTalkback::CaptureCallBack);
    if (!cap) {
        StreamLog(1, "CIOTalkback::Start No Audio Capture");
        return 1;
    }
    m_hCapture = cap;
    FRAMEKIT_HANDLE player = nullptr;
    FRAMEKIT_OpenAudioPlayer(0, &player);
    // Null when no player opened. That does not fail Start; a missing capture or a failed base
    // start does.
    m_hPlayer = player;
    const int r = CIOBase::Start(10240);
    if (r != 0) {
        // Nothing runs: nothing stays open.
        if (FRAMEKIT_HANDLE c = m_hCapture.exchange(nullptr)) FRAMEKIT_CloseAudioCapture(c);
        if (FRAMEKIT_HANDLE p = m_hPlayer.exchange(nullptr)) FRAMEKIT_CloseAudioPlayer(p);
    }
    return r;
}

int CIOTalkback::Stop() {
    if (!IsRunning()) return 1;
    CIOBase::Stop();
    // The capture first: its close waits until the callback no longer runs,
    // so the encoder is not in use when it closes.
    if (FRAMEKIT_HANDLE c = m_hCapture.exchange(nullptr)) FRAMEKIT_CloseAudioCapture(c);
    {
        // Taken only after the capture is closed. The callback takes m_talkLock too, so a close
        // made while holding it would wait for a callback that is itself waiting for the lock.
        CAutoLock lk(m_talkLock);
        if (m_hEncoder) FRAMEKIT_CloseAudioEncoder(m_hEncoder);
        m_hEncoder = nullptr;
    }
    if (FRAMEKIT_HANDLE p = m_hPlayer.exchange(nullptr)) FRAMEKIT_CloseAudioPlayer(p);
    return 0;
}

int CIOTalkback::PlaySound(int on) { return PlayerPlaySound(m_hPlayer.load(), on); }
int CIOTalkback::SetVolume(int volume) { return PlayerSetVolume(m_hPlayer.load(), volume); }
int CIOTalkback::SetGain(double gain) { return PlayerSetGain(m_hPlayer.load(), gain); }

CSessConn* CIOTalkback::CreateSession() { return new (std::nothrow) CSessConn; }

void CIOTalkback::OnSessionReady() {
    FRAMEKIT_ResetAudioPlayer(m_hPlayer.load());
    m_bHeadSent = 0;
    m_ring.Reset();
    CAutoLock lk(m_talkLock);
    if (m_hEncoder) FRAMEKIT_CloseAudioEncoder(m_hEncoder);
    m_hEncoder = nullptr;
    if (m_dwAudioCodec == 0) m_dwAudioCodec = 1;
    FRAMEKIT_OpenAudioEncoder(FRAMEKIT_GetDecHandle(), &m_hEncoder, static_cast<int>(m_dwAudioCodec));
    // Goes in as the room in m_head (2048) and comes back as the head's size. Without a head the
    // length is 0, and SendHead then lets the frames go without one.
    int len = sizeof(m_head);
    if (m_hEncoder && FRAMEKIT_AudioEncoderHead(m_hEncoder, m_head, &len) == 0)
        m_nHeadLen = len;
    else
        m_nHeadLen = 0;
}

void CIOTalkback::OnAudioCapture(const char* pcm, int length) {
    int out = 0;
    {
        CAutoLock lk(m_talkLock);
        if (!m_hEncoder) return;
        out = sizeof(m_encoded);
        if (FRAMEKIT_AudioEncoderFrame(m_hEncoder, pcm, length, m_encoded, &out) != 0) return;
    }
    // The stamp in microseconds, in 64 bits: the 32-bit low word alone would
    // run backwards every 71.6 minutes.
    const uint64_t us = uint64_t(platform::GetTickCount()) * 1000;
    // m_encoded is written by this thread only (the capture thread).
    QueueFrame(m_encoded, out, static_cast<uint32_t>(us), static_cast<uint32_t>(us >> 32));
}

void CIOTalkback::QueueFrame(const char* data, int length, uint32_t lo, uint32_t hi) {
    netcommon::_tagFrameRingHead h;
    h.word0 = 0;
    h.length = static_cast<uint32_t>(length);
    h.word2 = lo;
    h.word3 = hi;
    // When Put fails, the whole ring is emptied, not just its oldest frame, and Put is tried once
    // more; a frame that still does not fit is dropped.
    if (m_ring.Put(&h, data)) return;
    m_ring.Reset();
    m_ring.Put(&h, data);
}

int CIOTalkback::PackType(const char* head) { return static_cast<int8_t>(static_cast<uint8_t>(head[5]) << 2) >> 2; }

void CIOTalkback::SendHead() {
    CSessConn* s = m_pSession;
    if (!s) return;
    SOCKBENCH_BUFFER rec;
    {
        CAutoLock lk(m_talkLock);
        // Set before the head is read, and under the lock. A new head stored by another thread
        // clears the flag either before this block or after it, so it is copied now or sent at the
        // next step, and its 0 is not overwritten.
        m_bHeadSent = 1;
        if (m_nHeadLen <= 0) return;
        if (SOCKBENCH_GetNetIOBuffer(&rec) != 0 || !rec.pData) {
            m_bHeadSent = 0;  // tried again at the next step
            return;
        }
        const int total = m_nHeadLen + netcommon::kAVPackHeadSize;
        if (total > rec.wCapacity) {
            SOCKBENCH_FreeNetIOBuffer(&rec);
            return;
        }
        netcommon::FillAVPackHead(rec.pData, 12, static_cast<uint32_t>(total));
        memcpy(rec.pData + netcommon::kAVPackHeadSize, m_head, static_cast<size_t>(m_nHeadLen));
        rec.wLength = static_cast<uint16_t>(total);
    }
    s->Send(&rec);  // a refused buffer is freed by Send
}

void CIOTalkback::SendFrames() {
    CSessConn* s = m_pSession;
    if (!s || m_ring.Count() < kTalkBatchMin) return;
    SOCKBENCH_BUFFER rec;
    if (SOCKBENCH_GetNetIOBuffer(&rec) != 0 || !rec.pData) return;  // the frames wait for the next step
    // A frame's size is known only once it has left the ring, so the loop asks for room for the
    // largest one each time. A frame of 160 bytes uses 176 plus the pack head, but is taken only
    // if 2064 plus the pack head are free.
    constexpr int kFrameRoom = netcommon::kAVPackHeadSize + kTalkFrameInfo + kTalkFrameMax;
    int used = 0;
    for (int i = 0; i < kTalkBatchMax && used + kFrameRoom <= rec.wCapacity; ++i) {
        char* f = rec.pData + used;
        char* data = f + netcommon::kAVPackHeadSize + kTalkFrameInfo;
        netcommon::_tagFrameRingHead h;
        // The data lands directly at its final place in the buffer; the pack head and info are
        // then written in front of it.
        if (!m_ring.Get(&h, data)) break;
        const uint32_t total = h.length + netcommon::kAVPackHeadSize + kTalkFrameInfo;
        netcommon::FillAVPackHead(f, 4, total);
        const uint32_t info[4] = {0, h.length, h.word2, h.word3};
        memcpy(f + netcommon::kAVPackHeadSize, info, sizeof(info));
        used += static_cast<int>(total);
    }
    // Possible although Count was high enough above: QueueFrame on another thread may have emptied
    // the ring since.
    if (used == 0) {
        SOCKBENCH_FreeNetIOBuffer(&rec);
        return;
    }
    rec.wLength = static_cast<uint16_t>(used);
    s->Send(&rec);
}

void CIOTalkback::ActiveStep() {
    if (!m_bHeadSent.load())
        SendHead();
    else
        SendFrames();
    KeepAlive();
}

void CIOTalkback::OnRecvPack(const char* head, const char* content, int contentLength) {
    if (!head) return;
    switch (PackType(head)) {
        case 4:
        case 12:
            // Only audio that PlayAudioPack accepts refreshes the IO time.
            if (CIRealAudio::PlayAudioPack(m_hPlayer.load(), PackType(head), content, contentLength))
                SetIOTime(platform::GetTickCount());
            break;
        case 6: KeepAlive(); break;
        default: break;
    }
}

}  // namespace streamio
