/*
 * Binds one socket-pool handle, TCP or UDP, to a reference-counted object and turns the pool's
 * static callbacks into virtual calls on it. OpenUdp or OpenTcp stores the handle and registers
 * the object as the user value of four callbacks; Send, Flush and Close then work on that handle,
 * where 0 means nothing is open. m_connLock guards the handle and m_ownerLock the change of owner.
 * Closing does not end the pool's use of the object: that ends with the free callback, which sets
 * the mark IsFreed reads.
 */
#include "streamio/IOCRSock.h"

#include "platform/core/Tick.h"

namespace streamio {

namespace {
std::atomic<int32_t> g_live{0};
}

int32_t CIOCRSock::LiveCount() { return g_live.load(); }

CIOCRSock::CIOCRSock() {
    uint32_t now = platform::GetTickCount();
    m_dwLastRecvTick = now;
    m_dwLastSendTick = now;
    g_live.fetch_add(1);
}

CIOCRSock::~CIOCRSock() { g_live.fetch_sub(1); }

void CIOCRSock::OnRecvData(const char*, int, uint32_t, const sockaddr_in*) {}
void CIOCRSock::OnSendComplete(const char*, uint32_t) {}
void CIOCRSock::OnDisconnect() {}

// Calls must come in pairs: a non-null owner adds one reference and null drops one, so a null call
// on an object with count 0 would take it to -1.
void CIOCRSock::SetOwner(CIOBase* owner) {
    if (owner) {
        CAutoLock lk(m_ownerLock);
        m_pOwner = owner;
        AddRef();
        return;
    }
    {
        // Waits for a delivery into the owner that is in progress.
        CAutoLock lk(m_ownerLock);
        m_pOwner = nullptr;
    }
    DetachClose();
    Release();
}

uint32_t CIOCRSock::GetHandle() {
    CAutoLock lk(m_connLock);
    return m_hConn;
}

int CIOCRSock::OpenUdp() {
    CAutoLock lk(m_connLock);
    m_bTcp = 0;
    uint32_t h = 0;
    if (SOCKBENCH_OpenUdpListen(&h) != 0 || h == 0) return 0;
    m_hConn = h;
    SetCallbacks();
    return 1;
}

int CIOCRSock::OpenTcp(int fd) {
    CAutoLock lk(m_connLock);
    uint32_t h = 0;
    if (SOCKBENCH_OpenConnect(&h) != 0 || h == 0) return 0;
    m_bTcp = 1;
    m_hConn = h;
    SetCallbacks();
    // The callbacks are in place before the bind, because data or a disconnect can arrive as soon
    // as the pool has the socket.
    if (SOCKBENCH_BindTcpConn(h, fd) != 0) {
        // The pool still calls the free callback for the unbound handle.
        SOCKBENCH_CloseConnect(h);
        m_hConn = 0;
        return 0;
    }
    return 1;
}

void CIOCRSock::Close() {
    CAutoLock lk(m_connLock);
    // Makes repeated closes harmless: the disconnect callback and a detaching owner may both get
    // here, and the second finds handle 0.
    if (!m_hConn) return;
    if (m_bTcp)
        SOCKBENCH_CloseTcpConn(m_hConn);
    else
        SOCKBENCH_CloseUdpListen(m_hConn);
    m_hConn = 0;
}

void CIOCRSock::SetCallbacks() {
    SOCKBENCH_SetConnRecvDataCB(m_hConn, this, OnPoolRecv);
    SOCKBENCH_SetConnSendCompleteCB(m_hConn, this, OnPoolSendComplete);
    SOCKBENCH_SetConnDisConnectCB(m_hConn, this, OnPoolDisconnect);
    SOCKBENCH_SetConnFreeConnectCB(m_hConn, this, OnPoolFree);
    m_dwFreed = 0;
}

int CIOCRSock::Send(SOCKBENCH_BUFFER* rec) {
    // Stamped before the attempt, so a refused send also moves the last-send time.
    m_dwLastSendTick = platform::GetTickCount();
    int r;
    {
        CAutoLock lk(m_connLock);
        if (!m_hConn)
            r = 1;
        else if (m_bTcp)
            r = SOCKBENCH_SendTcpData(m_hConn, rec);
        else
            r = SOCKBENCH_SendUdpData(m_hConn, rec, &m_remoteAddr);
    }
    if (r != 0) {
        SOCKBENCH_FreeNetIOBuffer(rec);
        return 0;
    }
    return 1;
}

int CIOCRSock::Flush(uint32_t timeoutMs) {
    uint32_t h;
    {
        CAutoLock lk(m_connLock);
        if (!m_bTcp) return 0;
        // Only the handle is copied under the lock, so Send and Close on other threads are not
        // held up by the wait.
        h = m_hConn;
    }
    return h && SOCKBENCH_FlushTcpConn(h, timeoutMs) == 0 ? 1 : 0;
}

int CIOCRSock::OnPoolRecv(SOCKBENCH_BUFFER* rec, uint32_t value, void* user) {
    auto* self = static_cast<CIOCRSock*>(user);
    self->m_dwLastRecvTick = platform::GetTickCount();
    if (self->m_bTcp) {
        self->OnRecvData(rec->pData, rec->wLength, value, nullptr);
    } else {
        sockaddr_in from;
        SOCKBENCH_GetRecvFrom(rec, &from);
        self->OnRecvData(rec->pData, rec->wLength, value, &from);
    }
    return 0;
}

int CIOCRSock::OnPoolSendComplete(SOCKBENCH_BUFFER* rec, uint32_t value, void* user) {
    static_cast<CIOCRSock*>(user)->OnSendComplete(rec->pData, value);
    return 0;
}

int CIOCRSock::OnPoolDisconnect(void* user) {
    auto* self = static_cast<CIOCRSock*>(user);
    // Runs while the handle is still set; if an override closes the connection itself, the Close
    // below does nothing.
    self->OnDisconnect();
    self->Close();
    return 0;
}

int CIOCRSock::OnPoolFree(void* user) {
    // The last touch of the object by the pool.
    static_cast<CIOCRSock*>(user)->m_dwFreed = 1;
    return 0;
}

}  // namespace streamio
