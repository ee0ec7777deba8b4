/*
 * Holds state shared across the library and decides when shared objects die. Connection objects
 * handed to AddSock belong to m_socks and are deleted by Purge, which the pool's run step
 * triggers, or by the destructor; live transmitters are counted and deleted with their last
 * release. Directory server settings, connections and transmitters each have their own lock, and
 * in normal running both the deletions and the name lookup happen outside them.
 */
#include "streamio/Global.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/core/Tick.h"
#include "streamio/IRPTransmit.h"
#include "streamio/TextCopy.h"

namespace streamio {

namespace {
CGlobal* g_global = nullptr;
constexpr uint32_t kPurgeInterval = 5000;
}  // namespace

CGlobal* GetCGlobal() {
    if (!g_global) g_global = new CGlobal;
    return g_global;
}

void ReleaseCGlobal() {
    delete g_global;
    g_global = nullptr;
}

CGlobal::CGlobal() {
    m_dirAddr.sin_family = AF_INET;
    m_dwLastPurge = platform::GetTickCount();
}

CGlobal::~CGlobal() {
    // Leaves the pool before the maps are emptied, since a run step walks m_socks.
    RemoveFromPool();
    {
        CAutoLock lk(m_connLock);
        for (auto& kv : m_socks) delete kv.second;
        m_socks.clear();
    }
    CAutoLock lk(m_liveLock);
    for (auto& kv : m_live) delete kv.second;
    m_live.clear();
}

int CGlobal::RunOnce() {
    if (IsTickElapsed(&m_dwLastPurge, kPurgeInterval)) {
        Purge();
        m_dwLastPurge = platform::GetTickCount();
    }
    return 1;
}

void CGlobal::Purge() {
    std::vector<CIOCRSock*> dead;
    {
        CAutoLock lk(m_connLock);
        for (auto it = m_socks.begin(); it != m_socks.end();) {
            CIOCRSock* s = it->second;
            // An unreferenced object that is not yet freed gets a PurgeStep in this pass and can
            // be collected in a later one, once IsFreed holds. An object with references is left
            // untouched.
            if (!s || (s->GetRef() == 0 && s->IsFreed())) {
                if (s) dead.push_back(s);
                it = m_socks.erase(it);
            } else {
                if (s->GetRef() == 0) s->PurgeStep();
                ++it;
            }
        }
    }
    // Runs after the lock is released, so the destructors neither hold up AddSock nor run under
    // m_connLock.
    for (CIOCRSock* s : dead) delete s;
}

void CGlobal::PurgeNow() { Purge(); }

size_t CGlobal::SockCount() {
    CAutoLock lk(m_connLock);
    return m_socks.size();
}

void CGlobal::SetSession(const char* session) {
    {
        CAutoLock lk(m_dirLock);
        CopyText(m_szSession, session, sizeof(m_szSession) - 1);
    }
    ResolveDirSvr();
}

void CGlobal::CopyDirSvrText(char* out, size_t size) {
    if (!out || !size) return;
    CAutoLock lk(m_dirLock);
    CopyText(out, m_szDirSvr, size - 1);
}

uint16_t CGlobal::DirSvrPort() {
    CAutoLock lk(m_dirLock);
    return m_wDirPort;
}

void CGlobal::CopySession(char* out, size_t size) {
    CAutoLock lk(m_dirLock);
    if (size) CopyText(out, m_szSession, size - 1);
}

void CGlobal::SetDirSvr(const char* addr, uint16_t port) {
    {
        CAutoLock lk(m_dirLock);
        CopyText(m_szDirSvr, addr, sizeof(m_szDirSvr) - 1);
        m_wDirPort = port;
    }
    ResolveDirSvr();
}

void CGlobal::ResolveDirSvr() {
    char text[80];
    uint16_t port;
    {
        CAutoLock lk(m_dirLock);
        memcpy(text, m_szDirSvr, sizeof(text));
        port = m_wDirPort;
    }
    // A name lookup may block: it runs outside the lock.
    uint32_t a = 0;
    bool ok = ResolveHost(text, &a);
    CAutoLock lk(m_dirLock);
    m_dirAddr.sin_family = AF_INET;
    m_dirAddr.sin_port = htons(port);
    // On a failed lookup the address found earlier stays in place; only the port changes.
    if (ok) m_dirAddr.sin_addr.s_addr = a;
}

sockaddr_in CGlobal::GetDirSvrAddr() {
    CAutoLock lk(m_dirLock);
    return m_dirAddr;
}

int CGlobal::AddToPool() {
    if (m_bInPool || !m_hPool) return 0;
    if (TASKBENCH_AddTPThread(m_hPool, this) != 0) return 0;
    m_bInPool = 1;
    return 1;
}

int CGlobal::RemoveFromPool() {
    if (!m_bInPool) return 0;
    TASKBENCH_DelTPThread(this);
    m_bInPool = 0;
    return 1;
}

void CGlobal::AddSock(CIOCRSock* sock) {
    if (!sock) return;
    CAutoLock lk(m_connLock);
    // The map owns the object from here on; adding it twice keeps a single entry, so it is deleted
    // once.
    m_socks[sock] = sock;
}

std::string CGlobal::MakeLiveKey(const char* devIdno, int streamType) {
    char buf[160];
    snprintf(buf, sizeof(buf), "%s-%d", devIdno ? devIdno : "", streamType);
    return buf;
}

// Lookup and creation share one lock, so two views asking for device 10001 and stream 1 get the
// same object under the key 10001-1, each raising m_lShareRef by one. Every successful call needs
// its own ReleaseLiveTransmitter.
CIRPTransmit* CGlobal::AddLiveTransmitter(const char* devIdno, int streamType) {
    std::string key = MakeLiveKey(devIdno, streamType);
    CAutoLock lk(m_liveLock);
    auto it = m_live.find(key);
    CIRPTransmit* t;
    if (it != m_live.end()) {
        t = it->second;
    } else {
        t = new (std::nothrow) CIRPTransmit(true);
        if (!t) return nullptr;
        t->m_strLiveKey = key;
        m_live[key] = t;
    }
    t->m_lShareRef.fetch_add(1);
    return t;
}

void CGlobal::ReleaseLiveTransmitter(CIRPTransmit* transmitter, int streamType) {
    if (!transmitter) return;
    CIRPTransmit* doomed = nullptr;
    {
        CAutoLock lk(m_liveLock);
        // The key the transmitter was filed under: a key rebuilt from the
        // stored (cut) device number and stream type could miss it.
        auto it = m_live.find(transmitter->m_strLiveKey);
        (void)streamType;
        if (it == m_live.end() || it->second != transmitter) return;
        // fetch_sub gives the old count, so an old value of 2 leaves 1 and the entry stays, while
        // 1 leaves 0 and the entry goes.
        if (transmitter->m_lShareRef.fetch_sub(1) - 1 <= 0) {
            m_live.erase(it);
            doomed = transmitter;
        }
    }
    delete doomed;
}

size_t CGlobal::LiveCount() {
    CAutoLock lk(m_liveLock);
    return m_live.size();
}

}  // namespace streamio
