/*
 * Plays one channel's live audio without a view. The constructor fills in the request,
 * StartRealAudio opens a player and starts the IO base, and the session's callbacks then feed that
 * player. A frame session arrives in OnRecvPack with a 16-byte info block still in front of the
 * audio, an RTP session in OnMediaFrame with the stamp as arguments. The player handle is shared
 * between the threads, so it is atomic.
 */
#include "streamio/IRealAudio.h"

#include <cstring>

#include "hubwire/netcommon/LogWriter8.h"
#include "platform/core/Tick.h"
#include "streamio/PlayerControls.h"
#include "streamio/SessConn.h"
#include "streamio/SessRTP.h"

namespace streamio {

namespace {
constexpr int kPayloadHeadSize = 16;
constexpr int kAudioBuffer = 10240;
}  // namespace

CIRealAudio::CIRealAudio() {
    m_dwServerClass = 1;
    m_dwReqKind = 2;
    m_dwMediaSubType = 3;
    m_nSessionKind = 1;
}

// Stopping here matters: once the base destructor runs, virtual calls no longer reach the
// overrides of this class.
CIRealAudio::~CIRealAudio() { StopRealAudio(); }

int CIRealAudio::StartRealAudio() {
    if (IsRunning()) return 1;
    FRAMEKIT_HANDLE p = nullptr;
    FRAMEKIT_OpenAudioPlayer(0, &p);
    // Stored before Start, so the first frame on the pool thread already finds the player.
    m_hPlayer = p;
    return Start(kAudioBuffer);
}

int CIRealAudio::StopRealAudio() {
    if (!IsRunning()) return 1;
    Stop();
    if (FRAMEKIT_HANDLE p = m_hPlayer.exchange(nullptr)) FRAMEKIT_CloseAudioPlayer(p);
    return 0;
}

int CIRealAudio::PlaySound(int flag) { return PlayerPlaySound(m_hPlayer.load(), flag); }
int CIRealAudio::SetVolume(int volume) { return PlayerSetVolume(m_hPlayer.load(), volume); }
int CIRealAudio::SetGain(double gain) { return PlayerSetGain(m_hPlayer.load(), gain); }

CSessConn* CIRealAudio::CreateSession() {
    if (m_nSessionKind == 2) return new (std::nothrow) CSessRTP;
    return new (std::nothrow) CSessConn;
}

void CIRealAudio::OnSessionReady() { FRAMEKIT_ResetAudioPlayer(m_hPlayer.load()); }

// A 336-byte pack of kind 4 is the info and 320 bytes of audio; the stamp halves sit at bytes 8
// and 12. An empty head is not fed but still returns true.
bool CIRealAudio::PlayAudioPack(FRAMEKIT_HANDLE player, int kind, const char* content, int contentLength) {
    if (kind == 12) {
        if (content && contentLength > 0) FRAMEKIT_InputAudioHead(player, content, contentLength);
        return true;
    }
    // Shorter than its media head: nothing to play.
    if (kind != 4 || !content || contentLength < kPayloadHeadSize) return false;
    uint32_t lo, hi;
    memcpy(&lo, content + 8, 4);
    memcpy(&hi, content + 12, 4);
    FRAMEKIT_InputAudioData(player, content + kPayloadHeadSize, contentLength - kPayloadHeadSize, lo, hi);
    return true;
}

void CIRealAudio::OnRecvPack(const char* head, const char* content, int contentLength) {
    if (!head) return;
    int type = static_cast<uint8_t>(head[5]) & 0x3F;
    // The type is a signed six-bit number: 0x0C stays 12, 0x3F becomes -1.
    if (type & 0x20) type -= 0x40;
    switch (type) {
        case 4:
        case 12:
            if (PlayAudioPack(m_hPlayer.load(), type, content, contentLength)) SetIOTime(platform::GetTickCount());
            break;
        case 6: KeepAlive(); break;
        default: netcommon::DebugTrace("OnRecvPack, unkown %d", contentLength); break;
    }
}

void CIRealAudio::OnMediaFrame(const char* frame, int length, int kind, uint32_t lo, uint32_t hi) {
    switch (kind) {
        case 4:
            FRAMEKIT_InputAudioData(m_hPlayer.load(), frame, length, lo, hi);
            SetIOTime(platform::GetTickCount());
            break;
        case 12:
            FRAMEKIT_InputAudioHead(m_hPlayer.load(), frame, length);
            SetIOTime(platform::GetTickCount());
            break;
        case 6: break;
        default: netcommon::DebugTrace("OnRecvPack, unkown %d", length); break;
    }
}

void CIRealAudio::ActiveStep() { KeepAlive(); }

}  // namespace streamio
