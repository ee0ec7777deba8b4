/*
 * Wraps host bytes into frames held in network pool buffers and parks them in a queue; the run
 * step takes the whole queue and hands it to the session. Incoming frames are sorted by type, and
 * serial data goes on to the registered callback. m_sendLock guards the queue, while senders read
 * the session pointer under m_stateLock. Sending needs a connected session, and whatever is still
 * queued when a session becomes ready is discarded.
 */
#include "streamio/TransparentPort.h"

#include <cstring>

#include "hubwire/netcommon/AVPack.h"
#include "platform/core/Tick.h"
#include "streamio/QueryTransparent.h"
#include "streamio/SessConn.h"
#include "streamio/StreamLog.h"

namespace streamio {

CTransparentPort::CTransparentPort() {
    m_dwServerClass = 2;
    m_dwReqKind = 10;
    m_dwMediaSubType = 5;
}

CTransparentPort::~CTransparentPort() {
    Stop();
    DropQueue();
}

int CTransparentPort::SetDataCB(void* user, TPDataCallBack cb) {
    m_pTpUser = user;
    m_pTpCB = cb;
    return 0;
}

int CTransparentPort::StartTran(int port, int) {
    if (IsRunning()) return 1;
    m_nChannel = port;
    return Start(10240);
}

int CTransparentPort::StopTran() {
    if (!IsRunning()) return 1;
    Stop();
    return 0;
}

int CTransparentPort::SendTranPort(uint32_t portWord, const char* data, int length) {
    CSessConn* s;
    {
        CAutoLock lk(m_stateLock);  // Stop clears the session under it
        s = m_pSession;
    }
    if (!s || !s->IsConnected() || length < 0 || (length > 0 && !data)) return 1;
    CAutoLock lk(m_sendLock);
    SOCKBENCH_BUFFER rec;
    if (SOCKBENCH_GetNetIOBuffer(&rec) != 0 || !rec.pData) return 1;
    if (length + kPortFrameHead > rec.wCapacity) {
        // The buffer belongs to this method until push_back, so a refusal must return it to the
        // pool.
        SOCKBENCH_FreeNetIOBuffer(&rec);
        return 1;
    }
    netcommon::FillAVPackHead(rec.pData, 29, static_cast<uint32_t>(kPortFrameHead + length));
    const uint32_t zero = 0;
    memcpy(rec.pData + 8, &portWord, 4);
    memcpy(rec.pData + 12, &zero, 4);
    if (length) memcpy(rec.pData + kPortFrameHead, data, static_cast<size_t>(length));
    rec.wLength = static_cast<uint16_t>(kPortFrameHead + length);
    m_queue.push_back(rec);
    return 0;
}

size_t CTransparentPort::QueuedCount() {
    CAutoLock lk(m_sendLock);
    return m_queue.size();
}

void CTransparentPort::DropQueue() {
    CAutoLock lk(m_sendLock);
    if (!m_queue.empty())
        StreamLog(1, "CTransparentPort::DropQueue %d Unsent Frames", static_cast<int>(m_queue.size()));
    for (auto& r : m_queue) SOCKBENCH_FreeNetIOBuffer(&r);
    m_queue.clear();
}

void CTransparentPort::FillRecord(char* r) {
    memset(r, 0, kTransparentRecord);
    const uint32_t kind = 10;
    memcpy(r, &kind, 4);
    CopyText(r + 4, m_szDevIDNO, 31);
    memcpy(r + 36, &m_nChannel, 4);
}

// The address request carries the same record as the media request, but four bytes into its
// payload.
void CTransparentPort::FillAddrRequest(char* payload) { FillRecord(payload + 4); }

int CTransparentPort::FillMediaRequest(char* payload) {
    FillRecord(payload);
    return kTransparentRecord;
}

void CTransparentPort::OnSessionReady() { DropQueue(); }

void CTransparentPort::ActiveStep() {
    CSessConn* s = m_pSession;
    std::vector<SOCKBENCH_BUFFER> out;
    {
        CAutoLock lk(m_sendLock);
        // The swap empties the queue under the lock and leaves the sending outside it, so
        // SendTranPort does not wait for Send.
        out.swap(m_queue);
    }
    for (auto& r : out) {
        if (s) s->Send(&r);  // a refused buffer is freed by Send
        else SOCKBENCH_FreeNetIOBuffer(&r);
    }
}

void CTransparentPort::OnRecvPack(const char* head, const char* content, int contentLength) {
    m_dwIOTime = platform::GetTickCount();
    // Sign-extends the low six bits of head[5] and drops the top two: 0x50 gives 16, 0x3F gives
    // -1.
    const int type = static_cast<int8_t>(static_cast<uint8_t>(head[5]) << 2) >> 2;
    if (type == 6) {
        KeepAlive();
    } else if (type == 15) {
        OnMessage(-11);
    } else if (type == 16 && contentLength >= 8) {
        uint32_t word0, word1;
        memcpy(&word0, content, 4);
        memcpy(&word1, content + 4, 4);
        // One load serves both the test and the call, so clearing the callback in between cannot
        // lead to a null call.
        TPDataCallBack cb = m_pTpCB.load();
        if (word1 == kPortDataKind && cb) cb(word0, content + 8, contentLength - 8, m_pTpUser);
    }
}

}  // namespace streamio
