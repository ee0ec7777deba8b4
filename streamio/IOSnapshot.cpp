/*
 * Runs one picture request over the IO base. The same 624-byte record goes into the address
 * request and the media request, and each received frame then becomes a host callback, a
 * keep-alive or the end of the job. Nothing is assembled here: pieces go straight to the host with
 * their offset, and the host puts the picture together.
 */
#include "streamio/IOSnapshot.h"

#include <cstring>

#include "platform/core/Tick.h"
#include "streamio/Global.h"
#include "streamio/SessConn.h"
#include "streamio/StreamLog.h"

namespace streamio {

CIOSnapshot::CIOSnapshot() {
    m_dwServerClass = 2;
    m_dwReqKind = 1;
    m_dwMediaSubType = 5;
    m_bAutoReconnect = 0;
}

// Stopped here, while m_snapLock and this class's overrides still exist; by the time the base
// destructor runs, both are gone.
CIOSnapshot::~CIOSnapshot() { Stop(); }

int CIOSnapshot::SetSnapDataCB(void* user, SnapDataCB cb) {
    CAutoLock lk(m_snapLock);
    m_pSnapUser = user;
    m_pSnapCB = cb;
    return 0;
}

int CIOSnapshot::StartSnapshot() {
    if (IsRunning()) return 1;
    return Start(10240);
}

int CIOSnapshot::StopSnapshot() {
    if (!IsRunning()) return 1;
    return Stop();
}

void CIOSnapshot::FillRecord(char* r) {
    memset(r, 0, kSnapshotRecord);
    const uint32_t kind = 1;
    memcpy(r, &kind, 4);
    CopyText(r + 4, m_szDevIDNO, 31);
    memcpy(r + 36, &m_nChannel, 4);
    r[40] = static_cast<char>(m_byParam);
    r[41] = GetCGlobal()->GetDecoderArg() != 0 ? 1 : 0;
}

CSessConn* CIOSnapshot::CreateSession() { return new (std::nothrow) CSessConn; }

// The record starts 4 bytes in, so the payload needs room for 628 bytes; the first 4 are not
// written here.
void CIOSnapshot::FillAddrRequest(char* payload) { FillRecord(payload + 4); }

int CIOSnapshot::FillMediaRequest(char* payload) {
    FillRecord(payload);
    return kSnapshotRecord;
}

void CIOSnapshot::OnRecvPack(const char* head, const char* content, int contentLength) {
    if (!head) return;
    // Sign-extends the low six bits: 0x50 shifted left by 2 and cut to 8 bits is 0x40, and shifted
    // back it gives 16.
    const int type = static_cast<int8_t>(static_cast<uint8_t>(head[5]) << 2) >> 2;
    switch (type) {
        case 16: {
            // Shorter than its two words: no piece in it.
            if (!content || contentLength < 8) return;
            uint32_t offset, kind;
            memcpy(&offset, content, 4);
            memcpy(&kind, content + 4, 4);
            SetIOTime(platform::GetTickCount());
            // The IO time is already set, so a frame of another kind still counts as traffic.
            if (kind != kSnapshotDataKind) return;
            CAutoLock lk(m_snapLock);
            if (m_pSnapCB) m_pSnapCB(content + 8, contentLength - 8, offset, m_pSnapUser);
            break;
        }
        case 14:
            StopSelf();
            OnMessage(MSG_SNAPSHOT_DONE);
            break;
        case 15:
            StopSelf();
            OnMessage(MSG_MEDIA_OTHER);
            break;
        case 6: KeepAlive(); break;
        default: StreamLog(2, "CIOSnapshot::OnRecvPack unkown pack[%d]", type); break;
    }
}

void CIOSnapshot::ActiveStep() { KeepAlive(); }

}  // namespace streamio
