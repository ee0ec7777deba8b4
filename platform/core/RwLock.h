// platform::WriterFirstRwLock - a reader/writer lock that lets a waiting writer in
// before new readers, so a steady stream of reads on many threads cannot hold off a
// write for ever. Readers must not nest (a nested read behind a waiting writer would
// deadlock). Meets the SharedMutex requirements: use std::shared_lock and
// std::unique_lock over it.
#pragma once

#include <pthread.h>

namespace platform {

class WriterFirstRwLock {
public:
    WriterFirstRwLock() {
        pthread_rwlockattr_t attr;
        pthread_rwlockattr_init(&attr);
        pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        pthread_rwlock_init(&m_lock, &attr);
        pthread_rwlockattr_destroy(&attr);
    }
    ~WriterFirstRwLock() { pthread_rwlock_destroy(&m_lock); }
    WriterFirstRwLock(const WriterFirstRwLock&) = delete;
    WriterFirstRwLock& operator=(const WriterFirstRwLock&) = delete;
    void lock() { pthread_rwlock_wrlock(&m_lock); }
    void unlock() { pthread_rwlock_unlock(&m_lock); }
    void lock_shared() { pthread_rwlock_rdlock(&m_lock); }
    void unlock_shared() { pthread_rwlock_unlock(&m_lock); }

private:
    pthread_rwlock_t m_lock;
};

}  // namespace platform
