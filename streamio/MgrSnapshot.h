// The timer snapshot service: one CDownSnapshot per device channel (from
// the object pool), a timer thread that runs their steps (1000 ms waits;
// the steps run when the timer step, 100 ms by default, has passed), and a
// delivery thread that hands the finished pictures to the host's callback,
// at most one per 100 ms, oldest first. GetCMgrSnapshot() is the library's
// instance (made at its first use, so torn down before the library's unload
// stops the pools); tests make their own.
//
// Threads: the exports on host threads; run steps on the timer thread under
// the device lock; results queued from the socket-pool thread under the
// queue lock (taken alone); the host's callback on the delivery thread
// only, under the callback lock. Lock order: device lock, then an object's
// lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "platform/core/Thread.h"
#include "streamio/DownSnapshot.h"
#include "streamio/ObjPool.h"

namespace streamio {

// A finished picture: device number, channel, bytes, length, user value.
typedef int (*SnapTimerDataCB)(const char* devIdno, int channel, const char* picture, int length, void* user);

constexpr uint32_t kSnapshotTimerWaitMs = 1000;
constexpr uint32_t kSnapshotDeliverWaitMs = 100;
// Results waiting for the host at most; beyond it the oldest is dropped, so
// a host that does not keep up cannot make the queue grow without end.
constexpr size_t kSnapshotMaxQueued = 512;

enum { SNAPSHOT_DEV_ADD = 0, SNAPSHOT_DEV_DEL = 1, SNAPSHOT_DEV_CHANGE = 2 };

using CSnapshotPool = CObjPool<CDownSnapshot>;

class CMgrSnapshot {
public:
    explicit CMgrSnapshot(CSnapshotPool* pool);
    ~CMgrSnapshot();
    CMgrSnapshot(const CMgrSnapshot&) = delete;
    CMgrSnapshot& operator=(const CMgrSnapshot&) = delete;

    // Nothing when started already.
    void StartService();
    // Nothing when not started; else stops both threads, removes every
    // device and drops every queued result.
    void StopService();
    void SetTimerStep(uint32_t ms) { m_dwTimerStep = ms; }
    void SetDataCB(void* user, SnapTimerDataCB cb);
    // 0 done, 1 not done (add of a present channel, change or delete of an
    // absent one, another action, a null device number).
    int SetSnapshotDev(const char* devIdno, int channel, int action, int intervalSec, int burstIntervalSec,
                       int burstCount);
    void RemoveAll();
    // A copy of the picture goes to the queue (nothing for an empty one).
    void QueueResult(const char* devIdno, int channel, const char* picture, uint32_t length);

    bool IsStarted() const { return m_bStarted.load(); }
    size_t DeviceCount();
    size_t QueuedCount();

private:
    struct Result {
        char szDevIDNO[64];
        int32_t nChannel;
        std::string picture;
    };
    static std::string Key(const char* devIdno, int channel);
    void RemoveLocked(std::map<std::string, CDownSnapshot*>::iterator it);
    void TimerProc();
    void DeliverProc();

    CSnapshotPool* m_pPool;
    platform::Thread m_timer;
    platform::Thread m_deliver;
    CMutexLock m_devLock;
    std::map<std::string, CDownSnapshot*> m_devices;
    CMutexLock m_queueLock;
    std::list<Result> m_queue;
    std::atomic<uint32_t> m_dwTimerStep{100};
    uint32_t m_dwLastStep = 0;
    CMutexLock m_cbLock;
    void* m_pUser = nullptr;
    SnapTimerDataCB m_pCB = nullptr;
    std::atomic<bool> m_bStarted{false};
};

// The library's pool (20 objects at first, grown by 20, trimmed to 1024) and
// service; the pool and the handle table are made first and so outlive the
// service.
CSnapshotPool* GetSnapshotPool();
CMgrSnapshot* GetCMgrSnapshot();

}  // namespace streamio
