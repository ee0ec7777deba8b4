/*
 * Takes pictures from one device channel on a repeating schedule and assembles each from pieces
 * that may arrive in any order. RunStep asks IsDueLocked whether a picture is due, opens a handle
 * and starts a job; the handle's callbacks then reach OnData, which stores pieces, and OnMessage,
 * which can end the job. Success, failure, time-out and Close all meet in Finish, where
 * m_bInProgress makes sure a job is counted and delivered once. The handle stays open after a job
 * until the next due RunStep or another Close.
 */
#include "streamio/DownSnapshot.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "hubwire/netcommon/Helpers8.h"
#include "platform/core/Tick.h"
#include "streamio/IOBase.h"
#include "streamio/IOSnapshot.h"
#include "streamio/MgrSnapshot.h"
#include "streamio/StreamLog.h"
#include "streamio/StreamioApi.h"
#include "streamio/TextCopy.h"

namespace streamio {

CDownSnapshot::CDownSnapshot() = default;

CDownSnapshot::~CDownSnapshot() { Close(); }

void CDownSnapshot::Setup(CMgrSnapshot* mgr, const char* devIdno, int channel) {
    CAutoLock lk(m_lock);
    m_pMgr = mgr;
    CopyText(m_szDevIDNO, devIdno, sizeof(m_szDevIDNO) - 1);
    m_nChannel = channel;
}

// Clearing m_bInProgress abandons a job that is running: its later pieces and messages are
// ignored, and the next RunStep closes its handle because m_bFresh makes a picture due.
void CDownSnapshot::SetSchedule(int intervalSec, int burstIntervalSec, int burstCount) {
    CAutoLock lk(m_lock);
    m_bInProgress = false;
    m_nTaken = 0;
    m_nLength = 0;
    m_dwLastTick = 0;
    m_dwBurstTick = platform::GetTickCount();
    m_bFresh = true;
    m_nInterval = intervalSec;
    m_nBurstInterval = burstIntervalSec;
    m_nBurstCount = burstCount;
}

// Says whether a picture is due and, if so, already moves the ticks. With an interval of 60 s, a
// burst interval of 2 s and a count of 3, pictures start at about 0, 2 and 4 s if each job ends in
// time; m_nTaken is then 3 and the next burst waits until 60 s after m_dwBurstTick. A job whose
// handle does not open leaves m_nTaken uncounted and is tried again after the burst interval.
bool CDownSnapshot::IsDueLocked(uint32_t now) {
    // A burst count of 0 takes one picture per interval, as a count of 1 does.
    const int count = std::max(1, static_cast<int>(m_nBurstCount));
    const uint32_t burstMs = static_cast<uint32_t>(std::max(0, static_cast<int>(m_nBurstInterval))) * 1000u;
    const uint32_t intervalMs = static_cast<uint32_t>(std::max(0, static_cast<int>(m_nInterval))) * 1000u;
    if (m_nTaken < count) {
        if (!m_bFresh && !netcommon::IsTickElapsedAt(m_dwLastTick, burstMs, now)) return false;
        m_bFresh = false;
        m_dwLastTick = now;
        return true;
    }
    if (!netcommon::IsTickElapsedAt(m_dwBurstTick, intervalMs, now)) return false;
    m_nTaken = 0;
    m_dwBurstTick = now;
    m_dwLastTick = now;
    return true;
}

bool CDownSnapshot::AllocateLocked() {
    // A buffer may still be here after an open that failed; that attempt stored nothing in it,
    // since OnData refuses pieces outside a job.
    if (!m_pPicture) {
        // Zeroed: a piece that never came reads as zeros, never as old bytes.
        m_pPicture.reset(new (std::nothrow) char[m_nCapacity]());
        if (!m_pPicture) return false;
    }
    m_nLength = 0;
    return true;
}

void CDownSnapshot::BeginPicture() {
    CAutoLock lk(m_lock);
    if (!AllocateLocked()) return;
    m_bInProgress = true;
    m_dwJobTick = platform::GetTickCount();
}

int CDownSnapshot::RunStep() {
    const uint32_t now = platform::GetTickCount();
    bool timedOut = false;
    {
        CAutoLock lk(m_lock);
        if (m_bInProgress) {
            if (!netcommon::IsTickElapsedAt(m_dwJobTick, kSnapshotJobTimeoutMs, now)) return 0;
            timedOut = true;
        } else if (!IsDueLocked(now)) {
            return 0;
        }
    }
    if (timedOut) {
        StreamLog(1, "CDownSnapshot::RunStep Snapshot Timeout[%s][%d]", m_szDevIDNO, m_nChannel);
        Close();
        return 0;
    }
    Close();
    {
        CAutoLock lk(m_lock);
        if (!AllocateLocked()) return 0;
    }
    STREAMIO_HANDLE h = nullptr;
    if (STREAMIO_SNOpenSnapshot(&h, m_szDevIDNO, m_nChannel) != 0 || !h) return 0;
    STREAMIO_SNSetSnapMsgCB(h, this, &CDownSnapshot::MsgCB);
    STREAMIO_SNSetSnapDataCB(h, this, &CDownSnapshot::DataCB);
    m_hHandle = h;
    {
        // Set before the start call, because a callback may come before it returns, and OnData and
        // Finish ignore everything outside a job.
        CAutoLock lk(m_lock);
        m_bInProgress = true;
        m_dwJobTick = now;
    }
    if (STREAMIO_SNStartSnapshot(h) != 0) Finish(false);
    return 1;
}

int CDownSnapshot::Close() {
    if (STREAMIO_HANDLE h = m_hHandle) {
        m_hHandle = nullptr;
        // The callbacks are cleared before the stop, so that the handle no longer points at this
        // object while it is taken down.
        STREAMIO_SNSetSnapMsgCB(h, nullptr, nullptr);
        STREAMIO_SNSetSnapDataCB(h, nullptr, nullptr);
        STREAMIO_SNStopSnapshot(h);
        STREAMIO_SNCloseSnapshot(h);
    }
    // No callback runs any more: a job still in progress ends without a result.
    Finish(false);
    return 0;
}

int CDownSnapshot::MsgCB(int code, void* user) {
    if (user) static_cast<CDownSnapshot*>(user)->OnMessage(code);
    return 0;
}

int CDownSnapshot::DataCB(const char* piece, int length, uint32_t offset, void* user) {
    if (user) static_cast<CDownSnapshot*>(user)->OnData(piece, length, offset);
    return 0;
}

void CDownSnapshot::OnMessage(int code) {
    switch (code) {
        case MSG_OK:
        case MSG_MEDIA_ACCEPTED:
        case -7: return;  // not final
        case MSG_SNAPSHOT_DONE: Finish(true); return;
        default: Finish(false); return;
    }
}

void CDownSnapshot::OnData(const char* piece, int length, uint32_t offset) {
    if (!piece || length <= 0) return;
    CAutoLock lk(m_lock);
    if (!m_bInProgress || !m_pPicture) return;
    // Summed in 64 bits: an offset of 4294967290 plus 10 would wrap to 4 in 32 bits and pass the
    // limit check.
    const uint64_t end = uint64_t(offset) + uint64_t(length);
    if (end > kSnapshotMaxPicture) {
        StreamLog(1, "CDownSnapshot::OnData Piece Beyond Limit[%u:%d]", offset, length);
        return;
    }
    if (end > m_nCapacity) {
        // Grown by at least half again: growing to each piece's end exactly
        // copies the picture over and over for large pictures.
        const uint64_t want = std::max<uint64_t>(end, uint64_t(m_nCapacity) + m_nCapacity / 2);
        // From 1048576 bytes, a piece ending at 1100000 asks for 1572864; the minimum keeps growth
        // from passing kSnapshotMaxPicture.
        const uint32_t cap = static_cast<uint32_t>(std::min<uint64_t>(want, kSnapshotMaxPicture));
        std::unique_ptr<char[]> grown(new (std::nothrow) char[cap]());
        if (!grown) return;
        memcpy(grown.get(), m_pPicture.get(), m_nLength);
        m_pPicture = std::move(grown);
        m_nCapacity = cap;
    }
    memcpy(m_pPicture.get() + offset, piece, static_cast<size_t>(length));
    // The largest extent: a piece sent twice does not make the picture longer.
    m_nLength = std::max(m_nLength, static_cast<uint32_t>(end));
}

void CDownSnapshot::Finish(bool ok) {
    std::unique_ptr<char[]> picture;
    uint32_t length = 0;
    CMgrSnapshot* mgr;
    {
        CAutoLock lk(m_lock);
        if (!m_bInProgress) return;
        m_bInProgress = false;
        ++m_nTaken;
        // The buffer is let go; the next picture allocates the capacity reached.
        picture = std::move(m_pPicture);
        length = m_nLength;
        m_nLength = 0;
        mgr = m_pMgr;
    }
    // Called after the lock is released, so the manager's queue is not entered with m_lock held. A
    // success without any bytes queues nothing.
    if (ok && mgr && picture && length > 0) mgr->QueueResult(m_szDevIDNO, m_nChannel, picture.get(), length);
}

bool CDownSnapshot::InProgress() {
    CAutoLock lk(m_lock);
    return m_bInProgress;
}

uint32_t CDownSnapshot::PictureLength() {
    CAutoLock lk(m_lock);
    return m_nLength;
}

uint32_t CDownSnapshot::Capacity() {
    CAutoLock lk(m_lock);
    return m_nCapacity;
}

}  // namespace streamio
