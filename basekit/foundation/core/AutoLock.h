// CAutoLock: scope guard over a CMutexLock. A guard made on null does nothing.
// There is no early release: the lock is held until the guard goes out of scope.
#pragma once

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/core/MutexLock.h"

class BASEKIT_API CAutoLock {
public:
    explicit CAutoLock(CMutexLock* lock) : m_pLock(lock) {
        if (m_pLock) m_pLock->Lock();
    }
    virtual ~CAutoLock() {
        if (m_pLock) {
            m_pLock->Unlock();
            m_pLock = nullptr;
        }
    }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CMutexLock* m_pLock;
};
