/*
 * Keeps a table of device channels, each with a snapshot object on loan from the pool, steps those
 * objects on one thread and hands finished pictures to the host on another. Host requests and the
 * timer thread meet in the table under the device lock. Pictures come back through QueueResult
 * into a bounded queue, from which the delivery thread takes them one by one. An object is closed
 * and taken out of the table before it returns to the pool.
 */
#include "streamio/MgrSnapshot.h"

#include <cstdio>
#include <cstring>

#include "hubwire/netcommon/Helpers8.h"
#include "hubwire/netcommon/LogWriter8.h"
#include "platform/core/Tick.h"
#include "streamio/HandleTable.h"
#include "streamio/StreamLog.h"
#include "streamio/TextCopy.h"

namespace streamio {

CMgrSnapshot::CMgrSnapshot(CSnapshotPool* pool) : m_pPool(pool) {}

// RemoveAll is called on its own because StopService returns at once when the service was never
// started, while devices can be added without a start.
CMgrSnapshot::~CMgrSnapshot() {
    RemoveAll();
    StopService();
}

std::string CMgrSnapshot::Key(const char* devIdno, int channel) {
    // The separator keeps number and channel apart: device "1" with channel 23 gives "1&23",
    // device "12" with channel 3 gives "12&3".
    char key[80];
    snprintf(key, sizeof(key), "%s&%d", devIdno, channel);
    return key;
}

void CMgrSnapshot::StartService() {
    if (m_bStarted.load()) return;
    m_timer.Start([this] { TimerProc(); }, "CMgrSnapshot timer");
    m_bStarted = true;
    m_deliver.Start([this] { DeliverProc(); }, "CMgrSnapshot delivery");
}

void CMgrSnapshot::StopService() {
    if (!m_bStarted.load()) return;
    // Both threads are told to stop before the first join, so they wind down side by side. The
    // caller must not hold m_devLock here: the timer thread takes it in its loop, and the join
    // would wait for ever.
    m_timer.RequestStop();
    m_deliver.RequestStop();
    m_timer.Join(platform::kInfinite);
    m_deliver.Join(platform::kInfinite);
    RemoveAll();
    {
        CAutoLock lk(m_queueLock);
        m_queue.clear();
    }
    m_bStarted = false;
}

void CMgrSnapshot::SetDataCB(void* user, SnapTimerDataCB cb) {
    // The delivery thread holds this lock during the callback, so when another thread returns from
    // here the old callback and user value are out of use.
    CAutoLock lk(m_cbLock);
    m_pUser = user;
    m_pCB = cb;
}

int CMgrSnapshot::SetSnapshotDev(const char* devIdno, int channel, int action, int intervalSec,
                                 int burstIntervalSec, int burstCount) {
    if (!devIdno) return 1;
    int result = 1;
    {
        CAutoLock lk(m_devLock);
        const std::string key = Key(devIdno, channel);
        auto it = m_devices.find(key);
        switch (action) {
            case SNAPSHOT_DEV_ADD:
                // The result also stays 1 when there is no pool or the pool cannot make an object.
                if (it == m_devices.end() && m_pPool) {
                    if (CDownSnapshot* o = m_pPool->Get()) {
                        o->Setup(this, devIdno, channel);
                        o->SetSchedule(intervalSec, burstIntervalSec, burstCount);
                        m_devices.emplace(key, o);
                        result = 0;
                    }
                }
                break;
            case SNAPSHOT_DEV_CHANGE:
                if (it != m_devices.end()) {
                    it->second->SetSchedule(intervalSec, burstIntervalSec, burstCount);
                    result = 0;
                }
                break;
            case SNAPSHOT_DEV_DEL:
                netcommon::DebugTrace("STREAMIO_SNAPSHOT_TIMER_DEV_DEL CMgrSnapshot::SetSnapshotDev   1");
                if (it != m_devices.end()) {
                    netcommon::DebugTrace("STREAMIO_SNAPSHOT_TIMER_DEV_DEL CMgrSnapshot::SetSnapshotDev   2");
                    RemoveLocked(it);
                    netcommon::DebugTrace("STREAMIO_SNAPSHOT_TIMER_DEV_DEL CMgrSnapshot::SetSnapshotDev   5");
                    result = 0;
                }
                StreamLog(2, "STREAMIO_SNAPSHOT_TIMER_DEV_DEL CMgrSnapshot::SetSnapshotDev   6");
                netcommon::DebugTrace("STREAMIO_SNAPSHOT_TIMER_DEV_DEL CMgrSnapshot::SetSnapshotDev   6");
                break;
            default: break;
        }
    }
    StreamLog(2, "end==================添加抓拍 [设备%s][通道%d][类型%d][定时抓拍间隔%d][连续抓拍间隔%d][连续抓拍数目%d]",
              devIdno, channel, action, intervalSec, burstIntervalSec, burstCount);
    netcommon::DebugTrace("CMgrSnapshot::SetSnapshotDev   end");
    return result;
}

// The caller holds m_devLock. Close must come before Release, because a released object goes to
// the front of the free list, where the next Get takes it.
void CMgrSnapshot::RemoveLocked(std::map<std::string, CDownSnapshot*>::iterator it) {
    CDownSnapshot* o = it->second;
    netcommon::DebugTrace("STREAMIO_SNAPSHOT_TIMER_DEV_DEL CMgrSnapshot::SetSnapshotDev   3");
    o->Close();
    netcommon::DebugTrace("STREAMIO_SNAPSHOT_TIMER_DEV_DEL CMgrSnapshot::SetSnapshotDev   4");
    m_devices.erase(it);
    if (m_pPool) m_pPool->Release(o);
}

void CMgrSnapshot::RemoveAll() {
    // The first entry is looked up anew in each round, since RemoveLocked erases the one it is
    // given.
    CAutoLock lk(m_devLock);
    while (!m_devices.empty()) RemoveLocked(m_devices.begin());
}

void CMgrSnapshot::QueueResult(const char* devIdno, int channel, const char* picture, uint32_t length) {
    if (!picture || length == 0) return;
    Result r;
    memset(r.szDevIDNO, 0, sizeof(r.szDevIDNO));
    CopyText(r.szDevIDNO, devIdno, sizeof(r.szDevIDNO) - 1);
    r.nChannel = channel;
    // The picture is copied before the queue lock is taken, so the lock covers only the work on
    // the list.
    r.picture.assign(picture, length);
    CAutoLock lk(m_queueLock);
    if (m_queue.size() >= kSnapshotMaxQueued) {
        StreamLog(1, "CMgrSnapshot::QueueResult Queue Full, Oldest Dropped[%s][%d]", m_queue.front().szDevIDNO,
                  m_queue.front().nChannel);
        m_queue.pop_front();
    }
    m_queue.push_back(std::move(r));
}

size_t CMgrSnapshot::DeviceCount() {
    CAutoLock lk(m_devLock);
    return m_devices.size();
}

size_t CMgrSnapshot::QueuedCount() {
    CAutoLock lk(m_queueLock);
    return m_queue.size();
}

void CMgrSnapshot::TimerProc() {
    // The wait returns true once a stop is requested, which ends the loop. With a timer step of
    // 5000 ms, the wakes in between find too little time passed and go back to waiting.
    while (!m_timer.StopEvent().Wait(kSnapshotTimerWaitMs)) {
        CAutoLock lk(m_devLock);
        if (!netcommon::IsTickElapsed(&m_dwLastStep, m_dwTimerStep.load())) continue;
        for (auto& [key, o] : m_devices) o->RunStep();
        // Set after the steps, so the next interval counts from the end of this round.
        m_dwLastStep = platform::GetTickCount();
    }
}

void CMgrSnapshot::DeliverProc() {
    while (!m_deliver.StopEvent().Wait(kSnapshotDeliverWaitMs)) {
        Result r;
        {
            CAutoLock lk(m_queueLock);
            if (m_queue.empty()) continue;
            // The result is moved out and the queue lock released before the callback runs, so a
            // slow host does not hold up QueueResult. Without a callback the picture is dropped.
            r = std::move(m_queue.front());
            m_queue.pop_front();
        }
        CAutoLock lk(m_cbLock);
        if (m_pCB) m_pCB(r.szDevIDNO, r.nChannel, r.picture.data(), static_cast<int>(r.picture.size()), m_pUser);
    }
}

CSnapshotPool* GetSnapshotPool() {
    static CSnapshotPool pool(20, 1024);
    return &pool;
}

CMgrSnapshot* GetCMgrSnapshot() {
    // The pool and the handle table are made before the service, so they are
    // destroyed after it: its teardown closes the channels' handles (through
    // the table) and returns their objects to the pool.
    static CMgrSnapshot mgr([] {
        CHandleTable::Instance();
        return GetSnapshotPool();
    }());
    return &mgr;
}

}  // namespace streamio
