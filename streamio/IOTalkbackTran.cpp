/*
 * Passes encoded audio between the host and a talkback session without encoding or playing it.
 * Host input lands in the inherited head buffer and ring, which the inherited active step sends;
 * received audio goes to the host's callback.
 */
#include "streamio/IOTalkbackTran.h"

#include <cstring>

#include "platform/core/Tick.h"

namespace streamio {

CIOTalkbackTran::CIOTalkbackTran() = default;

// Stops while m_cbLock and the OnRecvPack override still exist.
CIOTalkbackTran::~CIOTalkbackTran() { CIOTalkback::Stop(); }

int CIOTalkbackTran::SetAudioDataCB(void* user, TalkAudioDataCB cb) {
    CAutoLock lk(m_cbLock);
    m_pAudioUser = user;
    m_pAudioCB = cb;
    return 0;
}

int CIOTalkbackTran::InputAudioData(const char* data, int length, int type, uint32_t lo, uint32_t hi) {
    if (length < 0 || (length > 0 && !data)) return 1;
    if (type == 12) {
        if (length >= kTalkFrameMax) return 0;  // ignored
        CAutoLock lk(m_talkLock);
        if (length) memcpy(m_head, data, static_cast<size_t>(length));
        m_nHeadLen = length;
        m_bHeadSent = 0;  // a new head goes out before the next frames
        return 0;
    }
    if (type != 4) return 0;
    // A frame must fit the pool buffer with its head and info, as the
    // encoder's frames do.
    if (length > kTalkFrameMax) return 1;
    // The ring locks single calls only. This lock keeps QueueFrame's put, reset and second put
    // together when several host threads supply frames.
    CAutoLock lk(m_talkLock);
    QueueFrame(data, length, lo, hi);
    return 0;
}

// Replaces the inherited version, which would open an encoder and overwrite the host's head. The
// stored head is kept and goes out again in each new session; queued frames stay too.
void CIOTalkbackTran::OnSessionReady() { m_bHeadSent = 0; }

void CIOTalkbackTran::OnRecvPack(const char* head, const char* content, int contentLength) {
    if (!head) return;
    const int type = PackType(head);
    if (type == 6) {
        KeepAlive();
        return;
    }
    if (type != 4 && type != 12) return;
    SetIOTime(platform::GetTickCount());
    CAutoLock lk(m_cbLock);
    if (!m_pAudioCB) return;
    if (type == 4) {
        if (!content || contentLength < kTalkFrameInfo) return;
        uint32_t w[4];
        memcpy(w, content, sizeof(w));
        // The length comes from what arrived: 176 bytes of content give 160 bytes of audio.
        m_pAudioCB(content + kTalkFrameInfo, contentLength - kTalkFrameInfo, static_cast<int>(w[0]), w[2], w[3],
                   m_pAudioUser);
    } else if (content && contentLength > 0) {
        m_pAudioCB(content, contentLength, 12, 0, 0, m_pAudioUser);
    }
}

}  // namespace streamio
