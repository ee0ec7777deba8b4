// One device channel of the timer snapshot service: its schedule (interval
// between bursts, interval between the pictures of a burst, pictures per
// burst), the job in progress (a snapshot handle of the exported SN family)
// and the picture it assembles from the pieces by their offsets. A finished
// picture goes to the manager's result queue.
//
// Threads: RunStep and Close on the manager's timer thread or a host thread,
// always under the manager's device lock (so the handle has one user at a
// time); the handle's callbacks on the socket-pool thread. The object's lock
// guards the schedule, the picture and the flags; it is never held while
// the handle is opened, started or closed (a close waits for a callback in
// progress, and the callbacks take the lock).
#pragma once

#include <cstdint>
#include <memory>

#include "streamio/IOCRSock.h"
#include "streamio/DownObject.h"

namespace streamio {

class CMgrSnapshot;

constexpr uint32_t kSnapshotFirstCapacity = 1048576;
// Largest picture taken: a piece beyond it is dropped, so a server cannot
// make the client allocate without end.
constexpr uint32_t kSnapshotMaxPicture = 16u << 20;
// A job still in progress after this long is given up (no result), and the
// device is tried again at its next due time.
constexpr uint32_t kSnapshotJobTimeoutMs = 60000;

class CDownSnapshot : public CDownObject {
public:
    CDownSnapshot();
    ~CDownSnapshot() override;

    void Setup(CMgrSnapshot* mgr, const char* devIdno, int channel);
    // Stores the schedule and starts it afresh (due at once).
    void SetSchedule(int intervalSec, int burstIntervalSec, int burstCount);
    // Starts a job when one is due; gives up a job past its time-out.
    int RunStep() override;
    // Closes the current handle (callbacks cleared, stopped, deleted) and
    // drops a job in progress.
    int Close() override;
    void OnData(const char* piece, int length, uint32_t offset) override;
    void OnMessage(int code);

    // For tests and benchmarks.
    bool InProgress();
    uint32_t PictureLength();
    uint32_t Capacity();
    // Starts collecting a picture without a handle (benchmarks feed OnData).
    void BeginPicture();
    // Ends the picture as a job would (true: success).
    void EndPicture(bool ok) { Finish(ok); }

private:
    static int MsgCB(int code, void* user);
    static int DataCB(const char* piece, int length, uint32_t offset, void* user);
    bool IsDueLocked(uint32_t now);
    bool AllocateLocked();
    void Finish(bool ok);

    CMutexLock m_lock;
    CMgrSnapshot* m_pMgr = nullptr;
    bool m_bInProgress = false;
    std::unique_ptr<char[]> m_pPicture;
    uint32_t m_nCapacity = kSnapshotFirstCapacity;
    uint32_t m_nLength = 0;
    int32_t m_nTaken = 0;
    uint32_t m_dwBurstTick = 0;
    uint32_t m_dwLastTick = 0;
    uint32_t m_dwJobTick = 0;
    bool m_bFresh = true;
    int32_t m_nInterval = 0;
    int32_t m_nBurstInterval = 0;
    int32_t m_nBurstCount = 0;
};

}  // namespace streamio
