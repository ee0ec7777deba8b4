/*
 * Sends one typed text query over a CIOBase connection and passes the reply data to a host
 * callback, with a queue that runs such queries in turn. The type and text are stored first, then
 * written into the request by the Fill methods; received frames come back through OnRecvPack,
 * which delivers data or reports the end. CQTMgr's worker looks at its set about once a second and
 * starts a query when none is marked as running. That mark stays until DelQT is called for the
 * same query or StopMgr clears the queue, so whoever queues a query must also take it out.
 */
#include "streamio/QueryTransparent.h"

#include <cstring>

#include "hubwire/netcommon/AVPack.h"
#include "streamio/StreamLog.h"

namespace streamio {

namespace {
// For log lines only: where unsigned long is 32 bits wide, a 64-bit address loses its upper half.
unsigned long Id(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }
}  // namespace

CIOQueryTransparent::CIOQueryTransparent() {
    m_bAutoReconnect = 0;
    m_dwServerClass = 2;
    m_dwReqKind = 6;
    m_dwMediaSubType = 5;
}

// Stops here, while the overrides and the callback lock still exist. Left to the base destructor,
// a late frame could meet an object whose derived part is already gone.
CIOQueryTransparent::~CIOQueryTransparent() { Stop(); }

int CIOQueryTransparent::SetDataCB(void* user, QTDataCallBack cb) {
    // The lock CBData holds as well, so a callback is not paired with another one's user pointer.
    CAutoLock lk(m_qtDataLock);
    m_pQtUser = user;
    m_pQtCB = cb;
    return 0;
}

int CIOQueryTransparent::SetQuery(int type, const char* param) {
    m_nType = type;
    CopyText(m_szParam, param, sizeof(m_szParam) - 1);
    return 0;
}

int CIOQueryTransparent::StartQuery(int type, const char* param) {
    // Refused while running, so the stored type and text do not change under a live query.
    if (IsRunning()) return 1;
    m_bDone = 0;
    SetQuery(type, param);
    return Start(30720);
}

// Takes its type and text from an earlier SetQuery; the queue's worker calls this without
// arguments.
int CIOQueryTransparent::StartQueued() {
    if (IsRunning()) return 1;
    return Start(30720);
}

int CIOQueryTransparent::StopQuery() {
    if (!IsRunning()) return 1;
    Stop();
    return 0;
}

// Kind at 0, device id at 4, type at 36, parameter text at 40. Clearing all 624 bytes first leaves
// the unused rest zero.
void CIOQueryTransparent::FillRecord(char* r) {
    memset(r, 0, kTransparentRecord);
    const uint32_t kind = 6;
    memcpy(r, &kind, 4);
    CopyText(r + 4, m_szDevIDNO, 31);
    memcpy(r + 36, &m_nType, 4);
    CopyText(r + 40, m_szParam, 255);
}

// The record starts 4 bytes in, so the payload must hold at least 628 bytes; the first 4 are not
// written here.
void CIOQueryTransparent::FillAddrRequest(char* payload) { FillRecord(payload + 4); }

int CIOQueryTransparent::FillMediaRequest(char* payload) {
    FillRecord(payload);
    return kTransparentRecord;
}

void CIOQueryTransparent::OnRecvPack(const char* head, const char* content, int contentLength) {
    // Keeps the low six bits of the byte as a signed number: 0x50 gives 16, 0x3F gives -1. The
    // upper two bits do not affect the type.
    const int type = static_cast<int8_t>(static_cast<uint8_t>(head[5]) << 2) >> 2;
    switch (type) {
        case 16: {
            if (contentLength < 8) return;  // too short for its two words
            uint32_t word1;
            memcpy(&word1, content + 4, 4);
            if (word1 == kQueryDataKind) CBData(content + 8, contentLength - 8);
            return;
        }
        case 14:
        case 15:
            // Frames 14 and 15 both end the query, and the flag lets only the first be reported,
            // as -12 or -11. StartQuery clears it for the next run.
            if (m_bDone) return;
            StopSelf();
            OnMessage(type == 14 ? -12 : -11);
            m_bDone = 1;
            return;
        case 6:
            KeepAlive();
            return;
        default:
            return;
    }
}

void CIOQueryTransparent::ActiveStep() { KeepAlive(); }

void CIOQueryTransparent::CBData(const char* data, int length) {
    StreamLog(2, "CIOQueryTransparent::CBData start");
    // Held during the callback too: a SetDataCB from another thread waits until the running call
    // returns, after which the old callback is no longer used. The data is passed without a copy.
    CAutoLock lk(m_qtDataLock);
    StreamLog(2, "CIOQueryTransparent::CBData start 1");
    if (m_pQtCB) {
        StreamLog(2, "CBData::nBufLen[回调数据长度%d]", length);
        m_pQtCB(data, length, m_pQtUser);
    }
    StreamLog(2, "CIOQueryTransparent::CBData end");
}

CQTMgr::CQTMgr() = default;
CQTMgr::~CQTMgr() { StopMgr(); }

int CQTMgr::AddQT(CIOQueryTransparent* q) {
    StreamLog(2, "CQTMgr::AddQT %lu start", Id(q));
    int r = 1;
    if (q) {
        CAutoLock lk(m_lock);
        // The set holds plain pointers and does not own them. A query must leave through DelQT
        // before it is destroyed.
        r = m_set.insert(q).second ? 0 : 1;
    }
    StreamLog(2, "CQTMgr::AddQT %d end", r);
    return r;
}

int CQTMgr::DelQT(CIOQueryTransparent* q) {
    StreamLog(2, "CQTMgr::DelQT %lu start", Id(q));
    if (!q) {
        StreamLog(2, "CQTMgr::DelQT %d end", 1);
        return 1;
    }
    {
        CAutoLock lk(m_lock);
        m_set.erase(q);
        // Only the end of the query the queue started frees it: closing
        // another one must not start a second query beside the running one.
        if (q == m_pRunning) {
            m_pRunning = nullptr;
            m_bBusy = 0;
        }
    }
    StreamLog(2, "CQTMgr::DelQT %d end", 0);
    return 0;
}

int CQTMgr::StartMgr() {
    if (!m_thread.IsRunning()) m_thread.Start([this] { ThreadProc(); }, "CQTMgr");
    return 1;
}

int CQTMgr::StopMgr() {
    m_thread.RequestStop();
    // Joined before the lock is taken: the worker needs m_lock in DoOneQT, so waiting for it with
    // the lock held could hang. The queries themselves are neither stopped nor deleted, just
    // forgotten.
    m_thread.Join(platform::kInfinite);
    CAutoLock lk(m_lock);
    m_set.clear();
    m_pRunning = nullptr;
    m_bBusy = 0;
    return 1;
}

void CQTMgr::DoOneQT() {
    CAutoLock lk(m_lock);
    if (m_bBusy || m_set.empty()) return;
    // The set is ordered by address, so this is the lowest pointer, not the one queued first. It
    // stays in the set while it runs.
    CIOQueryTransparent* q = *m_set.begin();
    StreamLog(2, "CQTMgr::DoOneQT %lu start", Id(q));
    q->StartQueued();
    m_pRunning = q;
    m_bBusy = 1;
    StreamLog(2, "CQTMgr::DoOneQT %lu end", Id(q));
}

bool CQTMgr::IsBusy() {
    CAutoLock lk(m_lock);
    return m_bBusy != 0;
}

size_t CQTMgr::QueuedCount() {
    CAutoLock lk(m_lock);
    return m_set.size();
}

// The wait doubles as the pause between rounds; a stop request ends it early, without sitting out
// the full second.
void CQTMgr::ThreadProc() {
    while (!m_thread.StopEvent().Wait(1000)) DoOneQT();
}

// Built on the first call; its destructor stops the worker at program exit.
CQTMgr* GetCQTMgr() {
    static CQTMgr mgr;
    return &mgr;
}

}  // namespace streamio
