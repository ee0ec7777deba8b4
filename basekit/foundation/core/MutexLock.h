// CMutexLock: the recursive lock every manager owns. The holder may take it again;
// it is free when every Lock() is matched by an Unlock().
#pragma once

#include "basekit/foundation/core/BasekitExport.h"
#include "platform/core/Sync.h"

class BASEKIT_API CMutexLock {
public:
    CMutexLock() = default;
    virtual ~CMutexLock() = default;
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;

    void Lock() { m_cs.Lock(); }
    void Unlock() { m_cs.Unlock(); }

private:
    platform::RecursiveMutex m_cs;
};
