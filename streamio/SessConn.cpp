/*
 * Runs the TCP session with a media server. ConnectStep walks through the candidate addresses, and
 * OnConnected hands the socket to the pool and sends the media request. OnRecvData first checks
 * the answer and then feeds the stream to the parser, whose frames ProcessFrames gives to the
 * owner. Owner calls are made under m_ownerLock, and the owner pointer is read again after a
 * callback because the owner may have detached. m_addrLock covers the candidates, m_eventLock the
 * raw socket and m_rateLock the byte counters.
 */
#include "streamio/SessConn.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "hubwire/netcommon/NetPackHead.h"
#include "platform/core/Tick.h"
#include "platform/net/Socket.h"
#include "streamio/Global.h"
#include "streamio/IOBase.h"
#include "streamio/StreamLog.h"

namespace streamio {

namespace {

unsigned long Id(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

bool Elapsed(const std::atomic<uint32_t>& tick, uint32_t interval) {
    uint32_t t = tick.load();
    return IsTickElapsed(&t, interval);
}

// A status without a code of its own is reported like status 5.
int StatusCode(uint32_t status) {
    switch (status) {
        case 0: return MSG_OK;
        case 5: return MSG_STATUS_5;
        case 6: return MSG_STATUS_6;
        case 7: return MSG_STATUS_7;
        default: return MSG_STATUS_5;
    }
}

}  // namespace

CSessConn::CSessConn() {
    ResetTimes();
    ResetRate();
    m_dwCreateTick = platform::GetTickCount();
}

CSessConn::~CSessConn() { CloseSocket(); }

void CSessConn::InitParseBuffer(int size) { m_parse.InitBuffer(size); }

// Rebuilds the candidate list and starts over at its first entry. The directory server's text is
// fetched before m_addrLock is taken, so the lock is not held during that call. The list is built
// from the record behind its first four bytes.
void CSessConn::SetSvrAddrInfo(const _tagSvrAddrInfo& info) {
    char preferred[80] = {};
    GetCGlobal()->CopyDirSvrText(preferred, sizeof(preferred));
    CAutoLock lk(m_addrLock);
    m_svrAddrInfo = info;
    m_nCandidate = 0;
    netcommon::BuildSvrAddrList(m_candidates, reinterpret_cast<const char*>(&m_svrAddrInfo) + 4,
                                preferred[0] ? preferred : nullptr);
}

std::vector<std::string> CSessConn::GetCandidates() {
    CAutoLock lk(m_addrLock);
    return m_candidates;
}

std::string CSessConn::GetCurrentAddr() {
    CAutoLock lk(m_addrLock);
    return m_szCurAddr;
}

void CSessConn::ResetTimes() {
    uint32_t now = platform::GetTickCount();
    m_dwConnTick = now;
    m_dwReqTick = now;
    m_bConnecting = 0;
    m_bWaiting = 0;
    m_bConnected = 0;
}

// Does not block on the connect: the call polls with a time-out of 0 and returns. The flags are
// tested from the latest phase back, so waiting for the answer comes before connecting, and with
// neither set a new attempt begins.
void CSessConn::ConnectStep() {
    if (m_bWaiting.load()) {
        if (Elapsed(m_dwReqTick, kMediaReplyWaitMs)) {
            StreamLog(1, "CSessConn[%08lX]::ConnectStep Wait Media Reply Timeout", Id(this));
            Fail(MSG_CONNECT_FAILED);
        }
        return;
    }
    if (m_bConnecting.load()) {
        int fd = m_rawSock.load();
        int r = platform::net::WaitReady(fd, true, 0);
        // Not ready and a failed poll are treated alike: the attempt goes on until kConnectWaitMs
        // has passed.
        if (r <= 0) {
            if (Elapsed(m_dwConnTick, kConnectWaitMs)) TryNext();
            return;
        }
        // Readiness just says that the connect has ended; ConnectError tells whether it succeeded.
        if (platform::net::ConnectError(fd) == 0)
            OnConnected();
        else
            TryNext();
        return;
    }
    Conn2Svr();
}

void CSessConn::Conn2Svr() {
    // Returning here, or without a socket below, leaves both phase flags clear, so the next
    // ConnectStep tries the same candidate again.
    if (!IsFreed()) return;  // the last pool connection is still being let go
    int fd = platform::net::CreateTcp();
    if (fd < 0) return;
    platform::net::Ipv4Address to;
    {
        CAutoLock lk(m_addrLock);
        int idx = m_nCandidate.load();
        if (idx >= 0 && idx < static_cast<int>(m_candidates.size())) {
            // An address that does not resolve stays 0 and fails at the connect.
            platform::net::Resolve(m_candidates[idx].c_str(), 0, to);
            CopyText(m_szCurAddr, m_candidates[idx].c_str(), sizeof(m_szCurAddr) - 1);
        }
        to.port = m_svrAddrInfo.port;
        StreamLog(1, "CSessConn[%08lX]::Conn2Svr IP:%s, port:%d", Id(this), m_szCurAddr, to.port);
    }
    {
        CAutoLock lk(m_eventLock);
        m_rawSock = fd;
    }
    int r = platform::net::StartConnect(fd, to);
    if (r == 0) {
        OnConnected();
        return;
    }
    m_dwConnTick = platform::GetTickCount();
    m_bConnecting = 1;
    if (r < 0) {
        // Refused or unreachable at once: the next step moves on.
        m_dwConnTick = platform::GetTickCount() - kConnectWaitMs - 1;
        CloseSocket();
        m_bConnecting = 1;
    }
}

// With three candidates, index 1 moves on to 2, while index 2 has no successor (3 < 3 is false)
// and the session fails. The index does not return to 0 here; SetSvrAddrInfo does that.
void CSessConn::TryNext() {
    CloseSocket();
    m_bConnecting = 0;
    bool more;
    {
        CAutoLock lk(m_addrLock);
        more = m_nCandidate.load() + 1 < static_cast<int>(m_candidates.size());
        if (more) m_nCandidate.fetch_add(1);
    }
    if (more)
        Conn2Svr();
    else
        Fail(MSG_CONNECT_FAILED);
}

void CSessConn::OnConnected() {
    int fd;
    {
        CAutoLock lk(m_eventLock);
        fd = m_rawSock.load();
    }
    // Ready for the first bytes before the pool can deliver any (a server
    // may write before it has read the request).
    m_parse.Reset();
    m_replyHead.clear();
    OnBeforeOpen();
    m_bEndPending = 0;
    m_dwReqTick = platform::GetTickCount();
    // Set before OpenTcp, because the pool may deliver bytes at once and OnRecvData would
    // otherwise take the answer for stream data.
    m_bWaiting = 1;
    // If the pool does not take the socket, it is still in m_rawSock and TryNext closes it.
    if (fd < 0 || !OpenTcp(fd)) {
        m_bWaiting = 0;
        TryNext();
        return;
    }
    {
        CAutoLock lk(m_eventLock);
        m_rawSock = -1;  // the pool owns it now
    }
    m_bConnecting = 0;
    SendMediaReq();
}

// Returns 0 when there is no buffer or the data does not fit in one; nothing is split over several
// buffers.
int CSessConn::SendBytes(const void* data, int length) {
    SOCKBENCH_BUFFER rec;
    if (SOCKBENCH_GetNetIOBuffer(&rec) != 0 || !rec.pData) return 0;
    if (length < 0 || length > rec.wCapacity) {
        SOCKBENCH_FreeNetIOBuffer(&rec);
        return 0;
    }
    memcpy(rec.pData, data, static_cast<size_t>(length));
    rec.wLength = static_cast<uint16_t>(length);
    return Send(&rec);
}

int CSessConn::SendMediaReq() {
    CIOBase* owner;
    {
        // Held through Send, since the owner fills the request and supplies the session text.
        CAutoLock lk(m_ownerLock);
        owner = m_pOwner;
        if (!owner) return 0;
        SOCKBENCH_BUFFER rec;
        if (SOCKBENCH_GetNetIOBuffer(&rec) != 0 || !rec.pData) {
            StreamLog(1, "CSessConn[%08lX]::SendMediaReq No Buffer", Id(this));
            return 0;  // the answer's time-out fails the session
        }
        char* payload = rec.pData + netcommon::kNetPackHeadSize;
        memset(payload, 0, 1400);
        int n = owner->FillMediaRequest(payload);
        if (n < 0 || n + netcommon::kNetPackHeadSize > rec.wCapacity) {
            SOCKBENCH_FreeNetIOBuffer(&rec);
            return 0;
        }
        // fetch_add returns the old value, hence the + 1; the cast lets 65535 be followed by 0.
        uint16_t seq = static_cast<uint16_t>(m_wSeq.fetch_add(1) + 1);
        netcommon::FillNetPackHead(reinterpret_cast<netcommon::_tagNetPackHead*>(rec.pData), 3,
                                   static_cast<uint16_t>(owner->GetMediaSubType()),
                                   static_cast<uint32_t>(n + netcommon::kNetPackHeadSize), owner->GetSession(), seq);
        rec.wLength = static_cast<uint16_t>(n + netcommon::kNetPackHeadSize);
        return Send(&rec);
    }
}

void CSessConn::OnRecvData(const char* data, int length, uint32_t, const sockaddr_in*) {
    if (!data || length <= 0) return;
    if (m_bWaiting.load()) {
        // The answer is a 48-byte packet header; its first piece may be shorter.
        const int had = static_cast<int>(m_replyHead.size());
        // Takes no more than the head still lacks: with 20 bytes held, at most 28 of this piece.
        const int take = std::min(length, netcommon::kNetPackHeadSize - had);
        m_replyHead.append(data, static_cast<size_t>(take));
        // The first two bytes are enough to recognise a wrong answer, so it fails at once instead
        // of waiting for 48 bytes.
        if (m_replyHead.size() >= 2 && !netcommon::IsNetPackHead(m_replyHead.data())) {
            m_replyHead.clear();
            StreamLog(1, "CSessConn[%08lX]::OnRecvData Not A Media Reply", Id(this));
            Fail(MSG_CONNECT_FAILED);
            return;
        }
        if (m_replyHead.size() < static_cast<size_t>(netcommon::kNetPackHeadSize)) return;
        int code = MSG_CONNECT_FAILED, consumed = 0, accepted = 0;
        {
            CAutoLock lk(m_ownerLock);
            if (m_pOwner)
                accepted = m_pOwner->CheckMediaReply(m_replyHead.data(), netcommon::kNetPackHeadSize, &code, &consumed);
        }
        // `consumed` counts from the start of the head, including bytes of earlier pieces. With 20
        // held and 48 consumed, 28 belong to this piece; if the piece has 100 bytes, the remaining
        // 72 are already stream data and go to the parser below.
        const int used = std::max(0, std::min(consumed, netcommon::kNetPackHeadSize) - had);
        m_replyHead.clear();
        if (!accepted) {
            Fail(code);
            return;
        }
        {
            CAutoLock lk(m_ownerLock);
            if (m_pOwner) m_pOwner->OnMessage(code);
        }
        // Clears m_bWaiting, so later pieces skip the answer check.
        OnSessionReady();
        data += used;
        length -= used;
        if (length <= 0) return;
    }
    AddRecvBytes(length);
    m_parse.InputData(data, length);
    ProcessFrames();
}

void CSessConn::AddRecvBytes(int length) {
    CAutoLock lk(m_rateLock);
    m_dwRateBytes += static_cast<uint32_t>(length);
    m_dwTotalBytes += static_cast<uint32_t>(length);
}

void CSessConn::ProcessFrames() {
    // The owner lock is taken anew for each frame, so an owner can detach between two frames. A
    // frame is released even if there is no owner to take it, and MoveData runs after the last
    // release.
    while (netcommon::_tagAVFrameInfo* f = m_parse.GetFrame()) {
        {
            CAutoLock lk(m_ownerLock);
            if (m_pOwner) {
                const char* head = reinterpret_cast<const char*>(f->head);
                int contentLength = f->length - netcommon::kAVPackHeadSize;
                // Type 5 is a status for the owner's message callback, not stream data; it needs
                // four bytes of content.
                if (f->type == 5) {
                    if (contentLength >= 4) {
                        uint32_t status;
                        memcpy(&status, head + 8, 4);
                        m_pOwner->OnMessage(StatusCode(status));
                    } else {
                        StreamLog(1, "CSessConn[%08lX]::ProcessFrames Short Status Frame %d", Id(this), f->length);
                    }
                } else {
                    m_pOwner->OnRecvPack(head, head + 8, contentLength);
                }
            }
        }
        m_parse.ReleaseFrame(f);
    }
    m_parse.MoveData();
}

void CSessConn::OnSessionReady() {
    m_bWaiting = 0;
    m_bConnected = 1;
    // Both ticks start now, so idle times are not counted from before the session was ready.
    uint32_t now = platform::GetTickCount();
    m_dwLastRecvTick = now;
    m_dwLastSendTick = now;
    CAutoLock lk(m_ownerLock);
    if (m_pOwner) m_pOwner->OnSessionReady();
}

// Clears the flags and closes both possible sockets, the raw one and the pool's, before telling
// the owner, so its callbacks find the session already down.
void CSessConn::Fail(int code) {
    m_bWaiting = 0;
    m_bConnecting = 0;
    m_bConnected = 0;
    CloseSocket();
    Close();
    CAutoLock lk(m_ownerLock);
    if (m_pOwner) m_pOwner->OnMessage(code);
    if (m_pOwner) m_pOwner->OnSessionFailed();
}

void CSessConn::OnDisconnect() {
    ResetRate();
    m_bWaiting = 0;
    m_bConnected = 0;
    m_bEndPending = 0;
    CAutoLock lk(m_ownerLock);
    // A requested stop suppresses the message and OnDisconnected, but OnSessionFailed is still
    // called.
    if (m_pOwner && !m_pOwner->IsStopRequested()) {
        m_pOwner->OnMessage(MSG_CONNECT_FAILED);
        if (m_pOwner) m_pOwner->OnDisconnected();
    }
    if (m_pOwner) m_pOwner->OnSessionFailed();
}

// The words start at byte 8 of a 32-byte frame, so count may be at most 6; the largest caller here
// passes 5, which makes 28 bytes.
int CSessConn::SendControl(int type, const uint32_t* words, int count) {
    char frame[32] = {};
    int total = netcommon::kAVPackHeadSize + 4 * count;
    netcommon::FillAVPackHead(frame, type, static_cast<uint32_t>(total));
    if (count) memcpy(frame + 8, words, 4 * static_cast<size_t>(count));
    return SendBytes(frame, total);
}

int CSessConn::SendEnd() {
    m_dwEndTick = platform::GetTickCount();
    // Set before sending, because OnSendComplete may run before SendControl returns. It is taken
    // back if nothing was queued.
    m_bEndPending = 1;
    if (!SendControl(8, nullptr, 0)) m_bEndPending = 0;
    return 1;
}

void CSessConn::OnSendComplete(const char* data, uint32_t) {
    // The end frame is the last thing a closing session sends.
    if (m_bEndPending.load() && !m_bConnected.load() && data && memcmp(data, "@@@", 3) == 0 &&
        (static_cast<uint8_t>(data[5]) & 0x3F) == 8) {
        m_bEndPending = 0;
        Close();
    }
}

// Leaves the connection open while an end frame is still within its linger time.
void CSessConn::DetachClose() {
    if (m_bEndPending.load() && !Elapsed(m_dwEndTick, kEndLingerMs)) return;  // PurgeStep or the send closes it
    Close();
}

// Closes at once when no end frame is pending, otherwise as soon as kEndLingerMs has passed since
// SendEnd.
void CSessConn::PurgeStep() {
    if (!m_bEndPending.load() || Elapsed(m_dwEndTick, kEndLingerMs)) {
        m_bEndPending = 0;
        Close();
    }
}

void CSessConn::CloseSession() {
    // The end message goes out on this thread: a host that stops and then
    // uninitialises at once closes every pool connection, queued sends
    // included, and the server would never see the end.
    if (m_bConnected.exchange(0)) {
        SendEnd();
        // A successful flush means the end frame is out, so the pending mark goes and the Close
        // below is not held back.
        if (m_bEndPending.load() && Flush(kEndFlushMs)) m_bEndPending = 0;
    }
    // An end frame still on its way closes the connection once written (or
    // the purge does, kEndLingerMs after the owner let go).
    if (!m_bEndPending.load() || Elapsed(m_dwEndTick, kEndLingerMs)) Close();
    m_bWaiting = 0;
    m_bConnecting = 0;
    CloseSocket();
}

void CSessConn::CloseSocket() {
    CAutoLock lk(m_eventLock);
    // Swapping in -1 under the lock keeps a second call from closing the same number again, which
    // could by then belong to another descriptor.
    int fd = m_rawSock.exchange(-1);
    if (fd >= 0) close(fd);
}

void CSessConn::KeepAlive() {
    uint32_t last = GetLastSendTick();
    if (!IsTickElapsed(&last, kKeepAliveMs)) return;
    SendControl(6, nullptr, 0);
}

int CSessConn::SendFrame13() { return SendControl(13, nullptr, 0); }

int CSessConn::SendFrame28(uint32_t value) {
    uint32_t w[2] = {value, 0};
    return SendControl(28, w, 2);
}

int CSessConn::SendFrame26(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t w[4] = {0, a, b, c};
    return SendControl(26, w, 4);
}

int CSessConn::SendFrame21(uint32_t kind, uint32_t value) {
    uint32_t w[2] = {kind, value};
    return SendControl(21, w, 2);
}

int CSessConn::SendFrame27(uint32_t seconds) {
    uint32_t w[5] = {seconds, 0, 0, 0, 0};
    return SendControl(27, w, 5);
}

// Does nothing until a second has passed. With 512000 bytes in 2500 ms, the time is cut to 2
// seconds and the rate is 512000 / 2 / 1024 = 250. The unsigned subtraction stays right when the
// tick counter wraps.
void CSessConn::UpdateRate() {
    CAutoLock lk(m_rateLock);
    uint32_t now = platform::GetTickCount();
    uint32_t t = m_dwRateTick;
    if (!netcommon::IsTickElapsedAt(t, 1000, now)) return;
    uint32_t seconds = (now - t) / 1000;
    if (seconds == 0) seconds = 1;
    m_nRateKBps = static_cast<int32_t>(m_dwRateBytes / seconds / 1024);
    m_dwRateTick = now;
    m_dwRateBytes = 0;
}

// Restarts the rate measurement; m_dwTotalBytes is kept, so GetFlowTotal goes on counting over
// reconnects.
void CSessConn::ResetRate() {
    CAutoLock lk(m_rateLock);
    m_nRateKBps = 0;
    m_dwRateBytes = 0;
    m_dwRateTick = platform::GetTickCount();
}

// The value is in units of 1024 bytes per second and is the last one UpdateRate computed, or 0
// after ResetRate.
int CSessConn::GetFlowRate(int* kbps) {
    CAutoLock lk(m_rateLock);
    if (kbps) *kbps = m_nRateKBps;
    return 0;
}

// The time runs from the construction of the object, not from the start of the current connection.
int CSessConn::GetFlowTotal(int* seconds, int* kbytes) {
    CAutoLock lk(m_rateLock);
    if (seconds) *seconds = static_cast<int>((platform::GetTickCount() - m_dwCreateTick) / 1000);
    if (kbytes) *kbytes = static_cast<int>(m_dwTotalBytes / 1024);
    return 0;
}

}  // namespace streamio
