/*
 * Receives one live stream and spreads it over up to 16 views. An own transmitter serves the view
 * of its channel; a shared one keeps a bit per started view in m_dwMask and routes by the channel
 * number inside each frame. Platform frames enter through OnRecvPack, which turns them into the
 * coded form that OnMediaFrame takes apart again. Host calls for audio, mask and PTZ only set
 * flags or queue a command, and ActiveStep sends them in the form the session speaks.
 */
#include "streamio/IRPTransmit.h"

#include <cstdio>
#include <cstring>

#include "hubwire/netcommon/LogWriter8.h"
#include "platform/core/Tick.h"
#include "streamio/SessConn.h"
#include "streamio/SessRTP.h"
#include "streamio/SessRTSP.h"
#include "streamio/StreamLog.h"

namespace streamio {

namespace {
constexpr int kPayloadHeadSize = 16;  // the head in front of every frame payload
constexpr int kLiveBuffer = 307200;
}  // namespace

CIRPTransmit::CIRPTransmit(bool shared) : m_bShared(shared) {
    m_dwServerClass = 1;
    m_dwReqKind = 1;
    m_dwMediaSubType = 3;
    // RTSP for an own transmitter; a shared one speaks platform frames only
    // (its channel mask has no place in the RTSP exchange).
    m_nSessionKind = shared ? 1 : 0;
    for (int i = 0; i < kLiveViews; ++i) m_views[i].Init(i, this);
    if (shared) m_nChannel = kSharedChannel;
}

CIRPTransmit::~CIRPTransmit() {
    // The views close first, so frames that still arrive find no play handle. The head cache goes
    // after Stop, because views copy from it while frames come in.
    for (auto& v : m_views) v.StopView();
    Stop();
    CAutoLock lk(m_headLock);
    delete[] m_pHead;
    m_pHead = nullptr;
}

int CIRPTransmit::SetUseRtsp(int flag) {
    // Read when the next session is created; a shared transmitter stays with platform frames
    // whatever the flag.
    m_nSessionKind = (m_bShared || flag == 0) ? 1 : 0;
    return 0;
}

CIRPChannel* CIRPTransmit::View(int channel) {
    return channel >= 0 && channel < kLiveViews ? &m_views[channel] : nullptr;
}

int CIRPTransmit::StartRealPlay(int channel, void* window, int streamOption) {
    CIRPChannel* v = View(channel);
    if (!v) return 1;
    if (m_bShared) {
        // fetch_or returns the mask from before the call, so the bit is added again to get the new
        // value: mask 0001 and channel 2 give 0101.
        m_nReqValue = static_cast<int32_t>(m_dwMask.fetch_or(1u << channel) | (1u << channel));
        m_bMaskSent = 0;
        m_bMaskChanged = 1;
        v->StartView(window, streamOption);
        Start(kLiveBuffer);
        // A view that joins a running stream has missed its earlier messages, so the last one is
        // repeated to it. The code is copied first, so the host's callback does not run under
        // m_msgLock.
        if (m_bHadMessage.load()) {
            int code;
            {
                CAutoLock lk(m_msgLock);
                code = m_nLastMsg;
            }
            v->OnMessage(code);
        }
        return 0;
    }
    // Checked before StartView, so a second start does not replace the window of the running view.
    if (IsRunning()) return 1;
    v->StartView(window, streamOption);
    return Start(kLiveBuffer);
}

int CIRPTransmit::StopRealPlay(int channel) {
    CIRPChannel* v = View(channel);
    if (!v) return 1;
    if (m_bShared) {
        m_bMaskSent = 0;
        m_bMaskChanged = 1;
        m_nReqValue = static_cast<int32_t>(m_dwMask.fetch_and(~(1u << channel)) & ~(1u << channel));
        // Clearing the last mask bit does not end the stream; only a share count of 0 does.
        if (m_lShareRef.load() == 0) Stop();
        v->StopView();
        return 0;
    }
    if (!IsRunning()) return 1;
    Stop();
    v->StopView();
    return 0;
}

int CIRPTransmit::PlaySound(int channel, int on) {
    if (on) {
        m_bAudioAsked = 0;
        m_bAudioWanted = 1;
    } else {
        // Nothing is sent to the device when sound goes off; only the view's playback stops.
        m_bAudioWanted = 0;
    }
    if (CIRPChannel* v = View(channel)) v->Sound(on);
    return 0;
}

int CIRPTransmit::RequireAudio() {
    m_bAudioAsked = 0;
    m_bAudioWanted = 1;
    return 0;
}

int CIRPTransmit::PtzCtrl(int channel, int value1, int value2, int value3) {
    {
        // The run step files the session under the state lock.
        CAutoLock lk(m_stateLock);
        if (!m_pSession || !m_pSession->IsConnected()) return 1;
    }
    // The queue is bounded by dropping the oldest commands, so a new one is always accepted.
    CAutoLock lk(m_cmdLock);
    while (m_cmds.size() >= kMaxPtzQueue) m_cmds.pop_front();
    m_cmds.push_back({channel, value1, value2, value3});
    return 0;
}

size_t CIRPTransmit::PtzQueued() {
    CAutoLock lk(m_cmdLock);
    return m_cmds.size();
}

CSessConn* CIRPTransmit::CreateSession() {
    // 0 RTSP, 1 platform frames, 2 JT/T 1078 stream.
    if (m_nSessionKind == 0) return new (std::nothrow) CSessRTSP;
    if (m_nSessionKind == 2) return new (std::nothrow) CSessRTP;
    return new (std::nothrow) CSessConn;
}

int CIRPTransmit::CheckMediaReply(const char* reply, int length, int* code, int* consumed) {
    // The IO base decides and its code stands: a refused request must not
    // reach the views as 0, which reads as success.
    return CIOBase::CheckMediaReply(reply, length, code, consumed);
}

void CIRPTransmit::OnMessage(int code) {
    CIOBase::OnMessage(code);
    m_bHadMessage = 1;
    for (auto& v : m_views) v.OnMessage(code);
}

void CIRPTransmit::OnSessionReady() {
    // From here on the mask frame is due only when a view starts or stops. Commands still queued
    // were meant for the previous session and are discarded below.
    m_bMaskChanged = 0;
    m_bMaskSent = 0;
    for (auto& v : m_views) v.Rearm();
    CAutoLock lk(m_cmdLock);
    m_cmds.clear();
}

void CIRPTransmit::OnRecvPack(const char* head, const char* content, int contentLength) {
    if (!head) return;
    // Frame type: the low 6 bits of head byte 5, read as a signed value.
    int type = static_cast<uint8_t>(head[5]) & 0x3F;
    // 0x59 gives 0x19, type 25; 0x3E gives 62, which becomes -2 and ends in the default case.
    if (type & 0x20) type -= 0x40;
    if (type == 6) {
        KeepAlive();
        return;
    }
    uint32_t base;
    switch (type) {
        case 0: base = kFrameMediaHead; break;
        case 1: base = kFrameKey; break;
        case 2: base = kFrameP; break;
        case 4: base = kFrameAudio; break;
        case 25: base = kFrameData; break;  // routed by channel like the others
        default:
            netcommon::DebugTrace("OnRecvPack, unkown type:%d, length:%d", type, contentLength);
            return;
    }
    // Frames shorter than their media head carry nothing: dropped.
    if (!content || contentLength < kPayloadHeadSize) {
        StreamLog(1, "CIRPTransmit::OnRecvPack Short Frame type:%d, length:%d", type, contentLength);
        return;
    }
    uint32_t w0, lo, hi;
    memcpy(&w0, content, 4);
    memcpy(&lo, content + 8, 4);
    memcpy(&hi, content + 12, 4);
    // The low four bits carry the channel: a data frame for channel 3 becomes 0x63643933. The
    // media head belongs to the whole stream and gets no channel.
    const uint32_t code = base == kFrameMediaHead ? kFrameMediaHead : (base | (w0 & 0x0F));
    OnMediaFrame(content + kPayloadHeadSize, contentLength - kPayloadHeadSize, static_cast<int>(code), lo, hi);
}

void CIRPTransmit::OnMediaFrame(const char* frame, int length, int kind, uint32_t lo, uint32_t hi) {
    SetIOTime(platform::GetTickCount());
    if (!frame || length < 0) return;
    uint32_t code = static_cast<uint32_t>(kind);
    int view = 0;
    // The media head is compared as a whole before the channel bits are split off, as it carries
    // none.
    if (code != kFrameMediaHead) {
        view = static_cast<int>(code & 0x0F);
        code &= ~0x0Fu;
    }
    if (code == kFrameMediaHead) {
        CAutoLock lk(m_headLock);
        // The buffer only grows, with 1024 bytes to spare: a head of 100 bytes allocates 1124, and
        // a later one of 1000 fits without a new buffer. If the allocation fails, capacity and
        // length are 0 and the next head that has any bytes tries again.
        if (m_nHeadCap < length) {
            delete[] m_pHead;
            m_pHead = new (std::nothrow) char[static_cast<size_t>(length) + 1024];
            m_nHeadCap = m_pHead ? length + 1024 : 0;
            m_nHeadLen = 0;
        }
        if (m_pHead) {
            memcpy(m_pHead, frame, static_cast<size_t>(length));
            m_nHeadLen = length;
        }
        if (m_bShared) {
            // A head names no channel, so every view in the mask gets it. The head lock is held
            // meanwhile and the views take their own locks inside it; the reverse order could
            // deadlock.
            const uint32_t mask = m_dwMask.load();
            for (int i = 0; i < kLiveViews; ++i)
                if (mask & (1u << i)) m_views[i].InputFrame(frame, length, kFrameMediaHead, 0, 0);
            return;
        }
    }
    // An own transmitter goes by m_nChannel, not by the number in the frame, so StartRealPlay must
    // be given that same channel for its view to get frames.
    if (m_bShared)
        m_views[view].InputFrame(frame, length, code, lo, hi);
    else if (CIRPChannel* v = View(m_nChannel))
        v->InputFrame(frame, length, code, lo, hi);
}

void CIRPTransmit::ActiveStep() {
    CSessConn* s = m_pSession;
    if (!s) return;
    auto* rtsp = dynamic_cast<CSessRTSP*>(s);
    if (m_bAudioWanted.load() && !m_bAudioAsked.load()) {
        if (rtsp)
            rtsp->SetParameter("OpenAudio", "1");
        else
            s->SendFrame13();
        m_bAudioAsked = 1;
    }
    if (m_bMaskChanged.load() && !m_bMaskSent.load()) {
        // Only platform-frame sessions are sent the mask. The flag is set for the others too, so
        // they do not come back here at each step.
        if (m_nSessionKind != 2 && !rtsp) s->SendFrame28(m_dwMask.load());
        m_bMaskSent = 1;
    }
    PtzCmd cmd{};
    bool have = false;
    {
        // One command leaves per step, so three queued commands take three steps. It is copied out
        // so that the send runs without m_cmdLock and PtzCtrl does not wait for it.
        CAutoLock lk(m_cmdLock);
        if (!m_cmds.empty()) {
            cmd = m_cmds.front();
            m_cmds.pop_front();
            have = true;
        }
    }
    if (have && rtsp) {
        // Three 32-bit numbers of at most 11 characters, two commas and the end mark need 36
        // bytes.
        char text[48];
        snprintf(text, sizeof(text), "%d,%d,%d", cmd.v1, cmd.v2, cmd.v3);
        rtsp->SetParameter("PtzCtrl", text);
    } else if (have) {
        s->SendFrame26(static_cast<uint32_t>(cmd.v1), static_cast<uint32_t>(cmd.v2), static_cast<uint32_t>(cmd.v3));
    }
}

}  // namespace streamio
