/*
 * A worker thread wakes every 2 seconds and, once 300 seconds have passed since the start or the
 * last good poll, asks the login server for the status of the device list over a fresh TCP
 * connection. Poll copies the list and the callback under m_lock but does the network work and the
 * callback without it. m_sockLock covers the socket number, which Stop uses to cut an exchange
 * short.
 */
#include "hubwire/client/CIVSVehiStatus.h"

#include <sys/socket.h>

#include "hubwire/client/CIDirLogin.h"
#include "hubwire/netcommon/NetSock.h"

namespace {
constexpr uint32_t kPollMs = 300000;
constexpr uint32_t kWakeMs = 2000;
}  // namespace

CIVSVehiStatus::~CIVSVehiStatus() { Stop(); }

void CIVSVehiStatus::SetStatusCB(void* user, HUBWIRE_STATUS_CB cb) {
    CAutoLock lock(&m_lock);
    m_cb = cb;
    m_user = user;
}

void CIVSVehiStatus::SetDevices(const char* devices, int count) {
    CAutoLock lock(&m_lock);
    m_devices.clear();
    m_count = 0;
    if (count > 0 && devices) {
        // Reads 32 bytes per device. A null list or a count of 0 or less leaves the list empty,
        // and Poll then sends nothing.
        m_devices.assign(devices, devices + 32 * size_t(count));
        m_count = count;
    }
}

int CIVSVehiStatus::Start() {
    if (m_worker.IsHeld()) return 1;
    // Reset before the thread exists, so Stop cannot take the end of an earlier run for the end of
    // this one.
    m_ended.Reset();
    if (!m_worker.StartThread(&CIVSVehiStatus::ThreadProc, this)) {
        m_ended.Set();
        return 1;
    }
    return 0;
}

void CIVSVehiStatus::ShutdownSock() {
    CAutoLock lock(&m_sockLock);
    if (m_sock >= 0) shutdown(m_sock, SHUT_RDWR);
}

int CIVSVehiStatus::Stop() {
    if (!m_worker.IsHeld()) return 1;
    m_worker.SetStop();
    // An exchange in progress ends at once when its socket is shut down; the
    // worker, which owns the descriptor, closes it.
    do {
        // Repeated every 100 ms because the worker may still be connecting and publish its socket
        // after an earlier call. This waits for the worker, so Stop must not be called from the
        // status callback.
        ShutdownSock();
    } while (!m_ended.Wait(100));
    m_worker.StopThread(platform::kInfinite);
    return 0;
}

unsigned CIVSVehiStatus::ThreadProc(void* self) {
    auto* me = static_cast<CIVSVehiStatus*>(self);
    me->Run();
    me->m_ended.Set();
    return 0;
}

void CIVSVehiStatus::Run() {
    uint32_t pollTick = platform::GetTickCount();
    while (!m_worker.IsStopSet()) {
        // A failed poll leaves pollTick alone, so it is tried again at the next wake rather than
        // after another 300 seconds.
        if (netcommon::IsTickElapsed(&pollTick, kPollMs) && Poll()) pollTick = platform::GetTickCount();
        if (m_worker.WaitStop(kWakeMs)) break;
    }
}

bool CIVSVehiStatus::Poll() {
    std::vector<uint8_t> payload;
    int count;
    {
        CAutoLock lock(&m_lock);
        count = m_count;
        if (count <= 0) return false;
        // The count takes the first 4 bytes, the next 4 stay zero and the ids start at offset 8:
        // two devices make 72 bytes.
        payload.assign(8 + 32 * size_t(count), 0);
        uint32_t n = uint32_t(count);
        std::memcpy(payload.data(), &n, 4);
        std::memcpy(payload.data() + 8, m_devices.data(), 32 * size_t(count));
    }
    uint16_t port;
    std::string host = CIDirLogin::Instance().LoginServer(&port);
    std::string session = CIDirLogin::Instance().Session();
    int sock = -1;
    if (netcommon::ConnectTcpHost(&sock, host.c_str(), port, 10000) != 0) return false;
    {
        CAutoLock lock(&m_sockLock);
        m_sock = sock;
    }
    bool ok = false;
    // Stop sets its flag before it shuts the socket down, so a stop is either seen here or reaches
    // the socket just published.
    if (!m_worker.IsStopSet()) {
        uint8_t result = 0;
        uint8_t* reply = nullptr;
        int length = 0;
        if (netcommon::TcpRequestNoSeq(sock, session.c_str(), 2, 13, payload.data(), int(payload.size()), 14, &result,
                                       &reply, &length, 30000, 30000) == 0) {
            ok = true;
            // Only whole records are handed on, and the block only when it is there.
            int records = std::min(count, length / hubwire::kRunningStateSize);
            if (records < count)
                hubwire::Log().Log(2, "CIVSVehiStatus::GetStatus reply holds %d of %d records", records, count);
            const uint8_t* block = length > count * hubwire::kRunningStateSize
                                       ? reply + size_t(count) * hubwire::kRunningStateSize
                                       : nullptr;
            HUBWIRE_STATUS_CB cb;
            void* user;
            {
                CAutoLock lock(&m_lock);
                cb = m_cb;
                user = m_user;
            }
            if (cb) cb(reinterpret_cast<const _GPSVehicleState*>(reply), block, records, user);
        }
        delete[] reply;
    }
    {
        // Closed under the lock, so ShutdownSock cannot hit a descriptor number that has since
        // been reused.
        CAutoLock lock(&m_sockLock);
        netcommon::CloseSock(m_sock);
        m_sock = -1;
    }
    return ok;
}
