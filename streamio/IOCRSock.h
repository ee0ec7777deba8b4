// Connection object: one TCP connection or UDP endpoint of the socket pool,
// the IO object that owns it, and a count of owners. It can outlive its
// owner: the owner detaches it, and the library state deletes it once no
// owner holds it and the pool has let go of the connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <netinet/in.h>

#include "platform/core/Sync.h"
#include "sockbench/sockbench.h"

namespace streamio {

using CMutexLock = platform::RecursiveMutex;
using CAutoLock = platform::ScopedLock;

class CIOBase;

class CRefCount {
public:
    virtual ~CRefCount() = default;
    int32_t AddRef() { return m_lRef.fetch_add(1) + 1; }
    int32_t Release() { return m_lRef.fetch_sub(1) - 1; }
    int32_t GetRef() const { return m_lRef.load(); }

protected:
    std::atomic<int32_t> m_lRef{0};
};

class CIOCRSock : public CRefCount {
public:
    CIOCRSock();
    ~CIOCRSock() override;

    // Received bytes; `from` is the sender of a UDP datagram (null for TCP).
    virtual void OnRecvData(const char* data, int length, uint32_t value, const sockaddr_in* from);
    virtual void OnSendComplete(const char* data, uint32_t value);
    virtual void OnDisconnect();
    // Closes the pool connection when the owner detaches (a session may keep
    // it open a short while to get its end frame out).
    virtual void DetachClose() { Close(); }
    // Called by the library state's purge while no owner holds the object
    // and the pool still holds its connection.
    virtual void PurgeStep() {}

    // Non-null: take a reference. Null: close the pool connection, then drop
    // the reference (closing first: once the count is 0 the purge may delete
    // the object at any moment).
    void SetOwner(CIOBase* owner);
    CIOBase* GetOwner() const { return m_pOwner; }

    int OpenUdp();
    // 1 when the pool took the connected socket; 0 otherwise (the caller
    // still owns and closes it).
    int OpenTcp(int fd);
    void Close();
    void SetCallbacks();
    // 1 when the pool took the buffer; 0 when refused (the buffer is freed).
    int Send(SOCKBENCH_BUFFER* rec);
    // Writes what the TCP connection has queued on the calling thread,
    // waiting at most timeoutMs for a socket that takes nothing; 1 when all
    // of it went out. No lock of the object is held while it waits.
    int Flush(uint32_t timeoutMs);

    bool IsFreed() const { return m_dwFreed.load() != 0; }
    uint32_t GetHandle();
    uint32_t GetLastRecvTick() const { return m_dwLastRecvTick.load(); }
    uint32_t GetLastSendTick() const { return m_dwLastSendTick.load(); }

    // Connection objects alive in the process (for leak checks).
    static int32_t LiveCount();

protected:
    CMutexLock m_connLock;
    uint32_t m_hConn = 0;
    sockaddr_in m_remoteAddr{};
    uint32_t m_bTcp = 1;
    std::atomic<uint32_t> m_dwFreed{1};
    std::atomic<uint32_t> m_dwLastRecvTick;
    std::atomic<uint32_t> m_dwLastSendTick;
    CMutexLock m_ownerLock;
    CIOBase* m_pOwner = nullptr;

private:
    static int OnPoolRecv(SOCKBENCH_BUFFER* rec, uint32_t value, void* user);
    static int OnPoolSendComplete(SOCKBENCH_BUFFER* rec, uint32_t value, void* user);
    static int OnPoolDisconnect(void* user);
    static int OnPoolFree(void* user);
};

}  // namespace streamio
