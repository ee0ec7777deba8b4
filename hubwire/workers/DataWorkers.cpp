/*
 * Runs three kinds of transfer on background threads: receiving data, sending data, and receiving
 * the answer to a request. A worker normally asks the server over UDP which data server to use,
 * connects to it over TCP, exchanges a 48-byte packet head and then trades small framed messages
 * until it is finished, stopped or cut off. CWorkerThread owns the thread, CLinkSock shares the
 * socket between that thread and whoever stops it, and CWorkerMsgs carries results out. Stopping
 * sets the stop request first and then shuts the socket down, an order that CLinkSock::Set depends
 * on.
 */
#include "hubwire/workers/DataWorkers.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstring>
#include <functional>

#include "hubwire/netcommon/Helpers8.h"
#include "hubwire/netcommon/LogWriter8.h"
#include "hubwire/netcommon/NetPackHead.h"
#include "platform/core/Tick.h"

namespace hubworkers {

using netcommon::_tagAVFrameInfo;
using netcommon::_tagNetPackHead;

namespace {

// Longest time without received bytes before the receive loops below treat the link as lost, even
// if the socket reports no error.
constexpr uint32_t kSilenceMs = 60000;

// Small control frames (end of data, keep-alives) go out at once instead of
// waiting for the peer's delayed acknowledgement (about 40 ms). Turning it on
// also pushes what is queued.
void NoDelay(int sock) {
    int one = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}
constexpr int kLookupPayload = 4 + kRecvRequestSize;  // 628

uint32_t Now() { return platform::GetTickCount(); }
// Takes the start tick, not a deadline, so callers store Now() when the event happens.
bool Elapsed(uint32_t since, uint32_t ms) { return netcommon::IsTickElapsedAt(since, ms, Now()); }

// Copies byte by byte because frame fields need not be aligned; the value is taken in the
// machine's own byte order.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// One UDP lookup: main 3, `sub`, payload, reply `replySub`. Returns the code
// (101 no valid reply) and copies the record on success.
int LookupOnce(const std::string& session, uint16_t sub, uint16_t replySub, const uint8_t* payload,
               const std::string& host, uint16_t port, netcommon::_tagSvrAddrInfo* out, int* replyLength) {
    uint8_t result = 0;
    uint8_t* reply = nullptr;
    // Stays 0 for the caller's log unless a reply arrives, since *replyLength is written only
    // after a successful request.
    int length = 0;
    if (netcommon::UdpRequestHostOnce(session.c_str(), 3, sub, 0, payload, kLookupPayload, replySub, &result,
                                      &reply, &length, host.c_str(), port) != 0)
        return kErrNoAnswer;
    *replyLength = length;
    int code = result;
    if (code == 0) {
        // A success reply that does not hold the whole record is no answer.
        if (length < int(sizeof(netcommon::_tagSvrAddrInfo))) code = kErrNoAnswer;
        else std::memcpy(out, reply, sizeof(netcommon::_tagSvrAddrInfo));
    }
    // The reply buffer belongs to this function once the request has succeeded, so it is freed for
    // refusals and short records too.
    delete[] reply;
    return code;
}

// Up to `tries` lookups 500 ms apart, until one gets an answer (valid or a
// refusal) or the worker is stopped. Returns the last code.
int RetryLookup(CWorkerThread& worker, int tries, const char* traceName, const std::function<int()>& once) {
    int code = kErrNoAnswer;
    // Only kErrNoAnswer is worth another try; a refusal is final. With 2 tries and a silent server
    // this makes two lookups, each followed by a 500 ms wait that a stop cuts short.
    for (int count = 0; count < tries && !worker.IsStopSet(); ++count) {
        netcommon::DebugTrace("%s nCount:%d", traceName, count);
        code = once();
        if (code != kErrNoAnswer) break;
        if (worker.WaitStop(500)) break;
    }
    return code;
}

// Connects to the data server the lookup named (its address texts, else the
// lookup host), publishes the socket in `slot` and sizes its buffers. The
// socket; -1 when no address answered or a stop came first.
int ConnectDataServer(CLinkSock& slot, CWorkerThread& worker, const netcommon::_tagSvrAddrInfo& addr,
                      const std::string& lookupHost) {
    std::vector<std::string> list;
    // The address texts begin 4 bytes into the record, hence the offset.
    netcommon::BuildSvrAddrList(list, reinterpret_cast<const uint8_t*>(&addr) + 4, lookupHost.c_str());
    int sock = -1;
    if (netcommon::ConnectSvrList(&sock, list, addr.port, &worker.StopEvent()) != 0) return -1;
    // When a stop came first, Set has already closed the socket, so it must not be closed again
    // here.
    if (!slot.Set(sock, worker.StopEvent())) return -1;
    netcommon::SetSockSendBuf(sock, 102400);
    netcommon::SetSockRecvBuf(sock, 4096000);
    return sock;
}

}  // namespace

// Reads exactly `size` bytes within `ms` for the whole read, not for each piece. False on timeout,
// error or a closed peer, and bytes read so far are then lost to the caller.
bool RecvExact(int sock, void* buffer, int size, uint32_t ms) {
    auto* p = static_cast<uint8_t*>(buffer);
    uint32_t start = Now();
    int got = 0;
    while (got < size) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to
        // 0x00000100 gives 512 ms. The test that follows keeps ms - spent from going below zero.
        uint32_t spent = Now() - start;
        if (spent >= ms) return false;
        if (netcommon::WaitSockReady(sock, 0, ms - spent) <= 0) return false;
        int n = int(recv(sock, p + got, size_t(size - got), 0));
        if (n <= 0) return false;
        got += n;
    }
    return true;
}

// Sends a request and waits for its fixed-size reply. The returned head points into `reply`, so it
// lives only as long as that buffer. Null covers a short send, a timeout and a reply of the wrong
// type alike; a non-null head can still hold a refusal, which the caller reads from its result
// field.
const _tagNetPackHead* ExchangeHead(int sock, const void* request, int size, uint8_t* reply, int replySize,
                                    uint8_t mainType, uint16_t replySub, uint32_t sendMs, uint32_t recvMs) {
    if (netcommon::SendAllData(sock, request, size, sendMs) != size || !RecvExact(sock, reply, replySize, recvMs))
        return nullptr;
    auto* head = reinterpret_cast<const _tagNetPackHead*>(reply);
    return netcommon::CheckNetPackHead(head, mainType, replySub) ? head : nullptr;
}

// ---------------------------------------------------------------------------

CWorkerThread::~CWorkerThread() { Stop(nullptr, nullptr); }

bool CWorkerThread::Start(void (*body)(void*), void* user) {
    // A worker whose body has already returned still counts as held until Stop joins it, so a
    // restart needs a Stop first.
    if (m_held) return false;
    // Must come before the thread starts: a body that returns at once could set the event, and a
    // later reset would leave Stop waiting forever.
    m_ended.Reset();
    if (!m_thread.Start([this, body, user] {
            body(user);
            m_ended.Set();
        })) {
        m_ended.Set();
        return false;
    }
    m_held = true;
    return true;
}

// Returns only after the body has ended, so it must not be called from the worker thread itself,
// and that includes a message callback, which runs on that thread.
void CWorkerThread::Stop(void (*wake)(void*), void* user) {
    if (!m_held) return;
    m_thread.RequestStop();
    do {
        // The wake is repeated every 100 ms because one call can come too early, before the body
        // has published a socket or entered a blocking call.
        if (wake) wake(user);
    } while (!m_ended.Wait(100));
    m_thread.Join(platform::kInfinite);
    m_held = false;
}

// Takes ownership of the socket in both outcomes. The stop test and the store share one lock with
// Shutdown: a stop already set closes the socket here, and a later one finds it in m_sock.
bool CLinkSock::Set(int sock, platform::ManualResetEvent& stop) {
    platform::ScopedLock lock(m_lock);
    if (stop.IsSet()) {
        netcommon::CloseSock(sock);
        return false;
    }
    m_sock = sock;
    return true;
}

void CLinkSock::Close() {
    platform::ScopedLock lock(m_lock);
    // Swapping in -1 makes a second Close harmless and keeps a descriptor number that the system
    // has reused from being closed by mistake.
    int s = m_sock.exchange(-1);
    if (s >= 0) netcommon::CloseSock(s);
}

void CLinkSock::Shutdown() {
    platform::ScopedLock lock(m_lock);
    int s = m_sock.load();
    // Only shuts the connection down, which wakes a blocked wait or recv. The descriptor stays
    // open until Close, so its number cannot be reused while the worker still holds it in a local
    // variable.
    if (s >= 0) shutdown(s, SHUT_RDWR);
}

void CWorkerMsgs::SetCB(void* user, WorkerMsgCB cb) {
    // Shares the lock with Post, so once this returns to another thread, the previous callback is
    // no longer running and will not be called with the old user pointer.
    platform::ScopedLock lock(m_lock);
    m_cb = cb;
    m_user = user;
}

void CWorkerMsgs::ClearNew() {
    platform::ScopedLock lock(m_lock);
    m_new = false;
}

// There is a single slot, not a queue: a message that was not fetched is overwritten by the next.
// The callback, if set, sees each one, on the posting thread and with the lock held.
void CWorkerMsgs::Post(int message, int parameter) {
    platform::ScopedLock lock(m_lock);
    m_code = message;
    m_value = parameter;
    m_new = true;
    if (m_cb) m_cb(message, parameter, m_user);
}

// Returns 0 with the message, or 1 when nothing new was posted since the last call. Either pointer
// may be null.
int CWorkerMsgs::Get(int* code, int* value) {
    platform::ScopedLock lock(m_lock);
    if (!m_new) return 1;
    m_new = false;
    if (code) *code = m_code;
    if (value) *value = m_value;
    return 0;
}

// ---------------------------------------------------------------------------
// CIDataRecv

CIDataRecv::CIDataRecv() { m_parse.InitBuffer(10240); }

// Joins the worker while the parser, socket and message slot it uses still exist.
CIDataRecv::~CIDataRecv() { Stop(); }

void CIDataRecv::OnData(const uint32_t*, const uint8_t*, int) {}

void CIDataRecv::SetMsgCB(void* user, WorkerMsgCB cb) { m_msgs.SetCB(user, cb); }

// Lays out the start of the request as kind in bytes 0 to 3 and the device text in bytes 4 to 35.
// At most 31 characters are copied into the zeroed field, so it always ends in a zero; a null text
// leaves it empty. Later bytes of m_request are not touched.
void CIDataRecv::SetRequest(uint32_t kind, const char* devIdno) {
    std::memcpy(m_request, &kind, 4);
    std::memset(m_request + 4, 0, 32);
    if (devIdno) std::strncpy(reinterpret_cast<char*>(m_request + 4), devIdno, 31);
}

int CIDataRecv::Start() {
    // Returns 0 when already held or when the thread cannot start. The state below is reset before
    // the thread exists, so it needs no lock.
    if (m_worker.IsHeld()) return 0;
    m_ended = false;
    m_msgs.ClearNew();
    m_parse.Reset();
    return m_worker.Start(&CIDataRecv::ThreadBody, this) ? 1 : 0;
}

void CIDataRecv::Wake(void* self) { static_cast<CIDataRecv*>(self)->m_sock.Shutdown(); }

int CIDataRecv::Stop() {
    if (!m_worker.IsHeld()) return 0;
    m_worker.Stop(&CIDataRecv::Wake, this);
    return 1;
}

int CIDataRecv::GetMessage(int* code, int* value) { return m_msgs.Get(code, value); }

int CIDataRecv::GetFlowRate(int* rate) {
    platform::ScopedLock lock(m_flowLock);
    if (rate) *rate = m_flowRate;
    return 0;
}

void CIDataRecv::CountFlow(int bytes) {
    platform::ScopedLock lock(m_flowLock);
    m_flowBytes += uint64_t(bytes);
    uint32_t spent = Now() - m_flowTick;
    if (spent >= 1000) {
        // Kilobytes per second over whole seconds: 4,096,000 bytes in 2500 ms count as 2 seconds
        // and give 2000. The enclosing test ensures the divisor is at least 1.
        m_flowRate = int(m_flowBytes / (spent / 1000) / 1024);
        m_flowBytes = 0;
        m_flowTick = Now();
    }
}

void CIDataRecv::PostMsg(int message, int parameter) { m_msgs.Post(message, parameter); }

void CIDataRecv::ThreadBody(void* self) { static_cast<CIDataRecv*>(self)->RecvProcess(); }

int CIDataRecv::Require2Server() {
    // Needs no zero fill, because the kind and the 624 request bytes cover all 628.
    uint8_t payload[kLookupPayload];
    uint32_t kind = 2;
    std::memcpy(payload, &kind, 4);
    std::memcpy(payload + 4, m_request, kRecvRequestSize);
    int code = RetryLookup(m_worker, 2, "CIDataRecv::Require2Server", [&] {
        int length = 0;
        return LookupOnce(GetSession(), 1, 2, payload, GetSvrAddress(), GetSvrPort(), &m_svrAddr, &length);
    });
    // A stop yields -1 without a message. Other failures are posted here, so RecvProcess just
    // returns on them.
    if (m_worker.IsStopSet()) return -1;
    if (code != 0) PostMsg(kMsgFailed, code);
    return code;
}

// Connects and presents the request (sub type 5, answered by 6). On 0 the socket stays open in
// m_sock for RecvFromSvr; otherwise it is closed. Retry stays true when there was no connection or
// no valid reply, while a server that did answer allows another try only with result 107.
int CIDataRecv::OpenLink(bool* retry) {
    *retry = true;
    int sock = ConnectDataServer(m_sock, m_worker, m_svrAddr, GetSvrAddress());
    if (sock < 0) return kErrNoAnswer;
    NoDelay(sock);
    uint8_t msg[48 + kRecvRequestSize];
    netcommon::FillNetPackHead(reinterpret_cast<_tagNetPackHead*>(msg), 3, 5, sizeof(msg), GetSession().c_str(), 0);
    std::memcpy(msg + 48, m_request, kRecvRequestSize);
    int code = kErrNoAnswer;
    uint8_t reply[48];
    if (auto* head = ExchangeHead(sock, msg, sizeof(msg), reply, 48, 3, 6, m_sendMs, m_recvMs)) {
        *retry = head->result == 107;
        code = head->result;
    }
    if (code != 0) m_sock.Close();
    return code;
}

void CIDataRecv::SendControl(int type, uint32_t ms) {
    uint8_t frame[8];
    netcommon::FillAVPackHead(frame, type, 8);
    netcommon::SendAllData(m_sock.Get(), frame, 8, ms);
}

// Returns nonzero only for kErrTryAgain, which makes RecvFromSvr drop the link so that RecvProcess
// can connect again. Any other error code is posted and ends the transfer with 0, so no second
// failure message follows. m_ended lets just the first end or error frame be reported.
int CIDataRecv::HandleFrame(const _tagAVFrameInfo* f) {
    if (f->type == kFrameEndOfData) {
        if (!m_ended) {
            m_ended = true;
            PostMsg(kMsgDone, 0);
        }
    } else if (f->type == kFrameError) {
        if (f->length < 12) return 0;  // an error frame without its code is ignored
        int code = int(ReadU32(f->head + 8));
        if (code == kErrTryAgain) return kErrTryAgain;
        if (!m_ended) {
            m_ended = true;
            PostMsg(kMsgFailed, code);
        }
    } else if (f->type == kFrameData) {
        // A data frame has an 8-byte head and two 4-byte values before its payload, so a frame of
        // 116 bytes hands 100 to OnData. One of exactly 16 delivers an empty payload.
        if (f->length < 16) return 0;
        uint32_t values[2] = {ReadU32(f->head + 8), ReadU32(f->head + 12)};
        OnData(values, f->head + 16, f->length - 16);
    }
    return 0;
}

int CIDataRecv::RecvFromSvr() {
    // A partial frame left from the previous connection would otherwise be joined to the first
    // bytes of this one.
    m_parse.Reset();
    std::vector<uint8_t> buffer(5840);
    uint32_t lastRecv = Now();
    uint32_t lastKeep = Now();
    {
        platform::ScopedLock lock(m_flowLock);
        m_flowTick = Now();
        m_flowBytes = 0;
    }
    int code = 0;
    int sock = m_sock.Get();
    while (!m_worker.IsStopSet()) {
        // Checked at the top of each round, so the frames already received in the last batch are
        // handled before the server is told and the link closed.
        if (m_ended) {
            SendControl(kFrameClientEnd, 500);
            m_sock.Close();
            return code;
        }
        // The 200 ms limit also sets how often the end, silence and keep-alive checks run on an
        // idle link.
        int ready = netcommon::WaitSockReady(sock, 0, 200);
        if (ready > 0) {
            int n = int(recv(sock, buffer.data(), buffer.size(), 0));
            if (n <= 0) {
                netcommon::DebugTrace("CIDataecv::RecvFromSvr Disconnect");
                code = kErrLinkLost;
                break;
            }
            lastRecv = Now();
            CountFlow(n);
            m_parse.InputData(buffer.data(), n);
            // One recv can hold several frames or only part of one. The frame points into the
            // parser's buffer, so it is handled before ReleaseFrame and before MoveData.
            while (_tagAVFrameInfo* f = m_parse.GetFrame()) {
                code = HandleFrame(f);
                m_parse.ReleaseFrame(f);
                if (code != 0) break;
            }
            m_parse.MoveData();
            // The break above leaves only the frame loop; this one leaves the connection.
            if (code != 0) break;
        } else if (ready < 0) {
            code = kErrLinkLost;
            break;
        } else if (Elapsed(lastRecv, kSilenceMs)) {
            netcommon::DebugTrace("CIDataRecv::RecvFromSvr Timeout");
            code = kErrLinkLost;
            break;
        }
        if (Elapsed(lastKeep, 4000)) {
            SendControl(kFrameKeepAlive, 500);
            lastKeep = Now();
        }
    }
    // Reached after a stop or a lost link; the end notice is still sent if the end had been seen.
    if (m_ended) SendControl(kFrameClientEnd, 500);
    m_sock.Close();
    return code;
}

// Looks the server up once, then makes at most two connection attempts. A refused or silent
// connect waits 1 second before the next, while a link lost during the transfer is reopened
// straight away. A failure is posted once, after the last attempt, and not at all when the worker
// was stopped.
void CIDataRecv::RecvProcess() {
    if (Require2Server() != 0) return;
    netcommon::DebugTrace("CIDataRecv::RecvProcess Begin");
    int code = kErrNoAnswer;
    for (int count = 0; count < 2 && !m_worker.IsStopSet(); ++count) {
        BeforeConnect();
        netcommon::DebugTrace("CIDataRecv::DoReconnect nCount:%d", count);
        bool retry = false;
        code = OpenLink(&retry);
        if (code != 0) {
            if (!retry) break;
            if (m_worker.WaitStop(1000)) break;
            continue;
        }
        netcommon::DebugTrace("CIDataRecv::RecvFromSvr nCount:%d", count);
        code = RecvFromSvr();
        if (code == 0) break;
        netcommon::DebugTrace("CIDataRecv::RecvFromSvr Failed");
    }
    if (!m_worker.IsStopSet() && code != 0) PostMsg(kMsgFailed, code);
    netcommon::DebugTrace("CIDataRecv::RecvProcess End");
}

// ---------------------------------------------------------------------------
// CIDataSend

CIDataSend::CIDataSend() { m_parse.InitBuffer(10240); }

CIDataSend::~CIDataSend() { Stop(); }

void CIDataSend::Seek(uint32_t) {}
// Returning 0 means there is nothing more to read, so without an override WorkProcess sends the
// end frame immediately.
int CIDataSend::ReadNext(uint8_t*, int*, uint32_t*, uint32_t*) { return 0; }
void CIDataSend::OnFrame(int, const uint8_t*, int) {}

void CIDataSend::SetMsgCB(void* user, WorkerMsgCB cb) { m_msgs.SetCB(user, cb); }

int CIDataSend::StartSend() {
    if (m_worker.IsHeld()) return 0;
    netcommon::GetLogWriter().Log(1, "CIDataSend::StartSend StartThread");
    m_finished = false;
    return m_worker.Start(&CIDataSend::ThreadBody, this) ? 1 : 0;
}

void CIDataSend::Wake(void* self) { static_cast<CIDataSend*>(self)->m_sock.Shutdown(); }

int CIDataSend::Stop() {
    if (!m_worker.IsHeld()) return 0;
    // Set before the wait so that the send loop and the reconnect loop also end through their own
    // conditions.
    m_finished = true;
    m_worker.Stop(&CIDataSend::Wake, this);
    return 1;
}

void CIDataSend::PostMsg(int message, int parameter) {
    m_msgs.Post(message, parameter);
    // Progress comes once per 4 KB chunk; only the other messages are traced.
    if (message != kMsgDone) netcommon::DebugTrace("CIDataSend::CBMsg[%d-%d]", message, parameter);
}

// Type 19 is the final verdict: a 4-byte result, 0 for accepted, and either way m_finished ends
// WorkProcess. Type 20 reports progress as total then done, so 200 and 50 post 25 percent. Answers
// too short for their fields are ignored.
void CIDataSend::HandleCommandAnswer(int type, const uint8_t* data, int length) {
    if (type == 19) {
        if (length < 4) return;
        uint32_t result = ReadU32(data);
        if (result != 0) PostMsg(kMsgFailed, int(result));
        else PostMsg(kMsgAccepted, 0);
        m_finished = true;
    } else if (type == 20) {
        if (length < 8) return;
        uint64_t total = ReadU32(data);
        uint64_t done = ReadU32(data + 4);
        // 64-bit arithmetic; a total of 0 carries no progress.
        if (total != 0) PostMsg(kMsgDone, int(done * 100 / total));
    }
}

void CIDataSend::ThreadBody(void* self) { static_cast<CIDataSend*>(self)->SendProcess(); }

int CIDataSend::RequireSvrAddr() {
    // Zeroed so that any bytes the send request does not cover go out as zeros.
    uint8_t payload[kLookupPayload]{};
    uint32_t kind = 3;
    std::memcpy(payload, &kind, 4);
    std::memcpy(payload + 4, m_request, kSendRequestSize);
    int code = RetryLookup(m_worker, m_tries, "CIDataSend::RequireSvrAddr", [&] {
        int length = 0;
        int result = LookupOnce(GetSession(), 1, 2, payload, GetSvrAddress(), GetSvrPort(), &m_svrAddr, &length);
        netcommon::GetLogWriter().Log(1, "CIDataSend::GetSvrIP Ret:%d, Result:%d, recvLen;%d",
                                      result == kErrNoAnswer ? 1 : 0, result, length);
        return result;
    });
    if (m_worker.IsStopSet()) return -1;
    if (code == 0) {
        // The precision stops each text at 32 characters even if it has no terminating zero.
        netcommon::GetLogWriter().Log(1, "CIDataSend::GetSvrIP %.32s,%.32s,%d", m_svrAddr.addrText1,
                                      m_svrAddr.addrText2, m_svrAddr.port);
    } else {
        PostMsg(kMsgFailed, code);
    }
    return code;
}

// Works like CIDataRecv::OpenLink with sub types 7 and 8, and 108 as the result that permits
// another try. The reply is 4 bytes longer than a head: those bytes are the offset SendProcess
// passes to Seek. A reply without them times out and counts as no answer. NoDelay is left for the
// end frame.
int CIDataSend::Connect2Svr(bool* retry, uint32_t* offset) {
    *retry = true;
    int sock = ConnectDataServer(m_sock, m_worker, m_svrAddr, GetSvrAddress());
    if (sock < 0) return kErrNoAnswer;
    uint8_t msg[48 + kSendRequestSize];
    netcommon::FillNetPackHead(reinterpret_cast<_tagNetPackHead*>(msg), 3, 7, sizeof(msg), GetSession().c_str(), 0);
    std::memcpy(msg + 48, m_request, kSendRequestSize);
    int code = kErrNoAnswer;
    uint8_t reply[52];
    if (auto* head = ExchangeHead(sock, msg, sizeof(msg), reply, 52, 3, 8, m_sendMs, m_recvMs)) {
        *retry = head->result == 108;
        code = head->result;
        *offset = ReadU32(reply + 48);
    }
    if (code != 0) m_sock.Close();
    else m_lastSend = m_lastRecv = Now();
    return code;
}

// Alternates a send step and a receive step on one thread, with one frame at a time in m_sendBuf.
// Queuing the end frame does not finish the work: the loop goes on listening until m_finished is
// set, a stop arrives or the link fails. Returns kErrLinkLost for a failure and 0 for the other
// two.
int CIDataSend::WorkProcess() {
    m_sendLen = m_sent = 0;
    m_endQueued = false;
    int sock = m_sock.Get();
    // Backdated so that the first receive step is due at once.
    uint32_t lastRecvStep = Now() - 200;
    bool failed = false;
    while (!m_worker.IsStopSet() && !m_finished && !failed) {
        // Send step.
        if (!m_endQueued || m_sent < m_sendLen) {
            // A length of 0 marks the buffer as free; otherwise an unfinished frame is continued.
            if (m_sendLen == 0) {
                int length = 4096;
                uint32_t a = 0, b = 0;
                // The payload is read 16 bytes in, leaving room for the header in front without a
                // copy. A length outside 1 to 4096 is treated as the end of the data.
                if (ReadNext(m_sendBuf + 16, &length, &a, &b) && length > 0 && length <= 4096) {
                    m_sendLen = netcommon::FillAVDataHead(m_sendBuf, uint32_t(length), a, b);
                } else {
                    m_sendLen = netcommon::FillAVPackHeadLen(m_sendBuf, kFrameEndOfData, 8);
                    m_endQueued = true;
                    // Data frames were coalesced; the end frame and keep-alives go at once.
                    NoDelay(sock);
                }
                m_sent = 0;
            }
            // Send at once; wait up to 200 ms for room only when the socket is full.
            int n = int(send(sock, m_sendBuf + m_sent, size_t(m_sendLen - m_sent), MSG_NOSIGNAL | MSG_DONTWAIT));
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                int w = netcommon::WaitSockReady(sock, 1, 200);
                if (w < 0) {
                    failed = true;
                    break;
                }
                // A full socket is not a failure: nothing was sent, and the loop goes on to the
                // receive step, so answers are still read.
                n = 0;
            } else if (n <= 0) {
                failed = true;
                break;
            }
            if (n > 0) {
                m_sent += n;
                m_lastSend = Now();
                // send may take part of a frame: if 3000 of 4112 bytes went out, the next round
                // continues at 3000. The end frame keeps its length, because resetting it to 0
                // would make the send step read and queue again.
                if (m_sent >= m_sendLen && !m_endQueued) m_sendLen = m_sent = 0;
            }
        }
        // Receive step: every 200 ms while data flows, at once after the end.
        if (m_endQueued || Elapsed(lastRecvStep, 200)) {
            lastRecvStep = Now();
            // Only polls while data is flowing, to avoid slowing the sending. After the end it
            // waits 10 ms, which keeps the loop from spinning.
            int r = netcommon::WaitSockReady(sock, 0, m_endQueued ? 10 : 0);
            if (r > 0) {
                int n = int(recv(sock, m_recvBuf, sizeof(m_recvBuf), 0));
                if (n <= 0) {
                    failed = true;
                    break;
                }
                m_lastRecv = Now();
                m_parse.InputData(m_recvBuf, n);
                while (_tagAVFrameInfo* f = m_parse.GetFrame()) {
                    // The body is passed without its 8-byte head.
                    OnFrame(f->type, f->head + 8, f->length - 8);
                    m_parse.ReleaseFrame(f);
                }
                m_parse.MoveData();
            } else if (r < 0 || Elapsed(m_lastRecv, kSilenceMs)) {
                failed = true;
                break;
            }
        }
        // Waits until the end frame is fully sent, since a keep-alive placed earlier would land in
        // the middle of it. While data flows, the data itself keeps the link busy.
        if (m_endQueued && m_sent >= m_sendLen && Elapsed(m_lastSend, 5000)) {
            uint8_t keep[8];
            netcommon::FillAVPackHead(keep, kFrameKeepAlive, 8);
            netcommon::SendAllData(sock, keep, 8, 1000);
            m_lastSend = Now();
        }
    }
    m_sock.Close();
    return failed ? kErrLinkLost : 0;
}

// Each new connection asks the server where to continue, clears the parser and seeks the source
// there, so a broken transfer resumes at that offset. m_tries limits both the lookups and the
// connections.
void CIDataSend::SendProcess() {
    netcommon::GetLogWriter().Log(1, "CIDataSend::SendProcess Begin");
    if (RequireSvrAddr() != 0) return;
    netcommon::GetLogWriter().Log(1, "CIDataSend::SendProcess Connect2Svr");
    int code = kErrNoAnswer;
    for (int count = 0; count < m_tries && !m_worker.IsStopSet() && !m_finished; ++count) {
        netcommon::DebugTrace("CIDataSend::Connect2Svr nCount:%d", count);
        bool retry = false;
        uint32_t offset = 0;
        code = Connect2Svr(&retry, &offset);
        if (code != 0) {
            if (!retry) break;
            if (m_worker.WaitStop(1000)) break;
            continue;
        }
        netcommon::DebugTrace("CIDataSend::DoReconnect offset:%d", int(offset));
        m_parse.Reset();
        Seek(offset);
        code = WorkProcess();
        if (code == 0) break;
        netcommon::DebugTrace("CIDataSend::WorkProcess Failed");
    }
    if (!m_worker.IsStopSet() && code != 0) PostMsg(kMsgFailed, code);
    netcommon::GetLogWriter().Log(1, "CIDataSend::SendProcess End");
}

// ---------------------------------------------------------------------------
// CIDirRecv

CIDirRecv::CIDirRecv() { m_parse.InitBuffer(10240); }

CIDirRecv::~CIDirRecv() { Stop(); }

// Accepts nothing by default. RecvProcess needs an override that returns nonzero and leaves the
// open socket in m_sock.
int CIDirRecv::SendRequest(int*, int*, int*) { return 0; }
int CIDirRecv::OnFrame(const uint32_t*, const uint8_t*, int) { return 1; }

void CIDirRecv::SetMsgCB(void* user, WorkerMsgCB cb) { m_msgs.SetCB(user, cb); }

int CIDirRecv::GetMessage(int* code, int* value) { return m_msgs.Get(code, value); }

void CIDirRecv::PostMsg(int message, int parameter) { m_msgs.Post(message, parameter); }

int CIDirRecv::Start() {
    if (m_worker.IsHeld()) return 0;
    m_msgs.ClearNew();
    m_endOfData = false;
    m_parse.Reset();
    return m_worker.Start(&CIDirRecv::ThreadBody, this) ? 1 : 0;
}

void CIDirRecv::Wake(void* self) { static_cast<CIDirRecv*>(self)->m_sock.Shutdown(); }

int CIDirRecv::Stop() {
    if (!m_worker.IsHeld()) return 0;
    m_worker.Stop(&CIDirRecv::Wake, this);
    return 1;
}

void CIDirRecv::ThreadBody(void* self) { static_cast<CIDirRecv*>(self)->RecvProcess(); }

int CIDirRecv::Require2Server() {
    // This lookup carries only its kind; the rest of the payload stays zero.
    uint8_t payload[kLookupPayload]{};
    uint32_t kind = 4;
    std::memcpy(payload, &kind, 4);
    int code = RetryLookup(m_worker, 2, "CIDirRecv::Require2Server", [&] {
        int length = 0;
        return LookupOnce(GetSession(), 18, 19, payload, GetSvrAddress(), GetSvrPort(), &m_svrAddr, &length);
    });
    if (m_worker.IsStopSet()) return -1;
    if (code != 0) PostMsg(kMsgFailed, code);
    return code;
}

// Does the connect and request exchange for a SendRequest implementation. Returns 1 with the
// socket open in m_sock, or 0 with it closed. Retry stays 1 only if no valid reply came, so any
// refusal is final. With viaLookup the address comes from m_svrAddr, which Require2Server must
// have filled; otherwise the configured server is contacted directly.
int CIDirRecv::ExchangeRequest(int* sock, const std::vector<uint8_t>& request, uint8_t mainType, uint16_t replySub,
                               int* code, int* retry, bool viaLookup) {
    *code = kErrNoAnswer;
    *retry = 1;
    int s = -1;
    if (viaLookup) {
        s = ConnectDataServer(m_sock, m_worker, m_svrAddr, GetSvrAddress());
        if (s < 0) return 0;
    } else {
        if (netcommon::ConnectTcpHost(&s, GetSvrAddress().c_str(), GetSvrPort(), m_sendMs) != 0) return 0;
        if (!m_sock.Set(s, m_worker.StopEvent())) return 0;
    }
    NoDelay(s);
    *sock = s;
    uint8_t reply[48];
    if (auto* head = ExchangeHead(s, request.data(), int(request.size()), reply, 48, mainType, replySub, m_sendMs,
                                  m_recvMs)) {
        *retry = 0;
        *code = head->result;
        // Success returns before the cleanup below, which would close the accepted link.
        if (head->result == 0) return 1;
    }
    m_sock.Close();
    *sock = -1;
    return 0;
}

void CIDirRecv::RecvProcess() {
    if (m_useLookup && Require2Server() != 0) return;
    int code = kErrNoAnswer;
    int accepted = 0;
    int sock = -1;
    for (int count = 0; count < 2 && !m_worker.IsStopSet(); ++count) {
        netcommon::DebugTrace("CIDirRecv::SendRequest");
        // Drops a socket left by the previous attempt before a new one is published.
        m_sock.Close();
        int retry = 0;
        accepted = SendRequest(&sock, &code, &retry);
        if (accepted || !retry) break;
    }
    if (m_worker.IsStopSet()) {
        m_sock.Close();
        return;
    }
    if (!accepted) {
        m_sock.Close();
        PostMsg(kMsgFailed, code);
        return;
    }
    // Taken from the slot, which owns the socket.
    sock = m_sock.Get();
    std::vector<uint8_t> buffer(2920);
    uint32_t lastKeep = Now();
    uint32_t lastData = Now();
    while (!m_worker.IsStopSet()) {
        // Tested before each wait, so a transfer completed by the last batch is reported as done
        // even if the server has closed the link since. An abort ends without a message.
        if (IsFinished()) {
            PostMsg(kMsgDone, 0);
            break;
        }
        if (IsAbort()) break;
        int ready = netcommon::WaitSockReady(sock, 0, 200);
        if (ready > 0) {
            int n = int(recv(sock, buffer.data(), buffer.size(), 0));
            if (n <= 0) {
                // Stopping shuts the socket down, which also makes recv fail; the test keeps that
                // from being reported as a lost link.
                if (!m_worker.IsStopSet()) PostMsg(kMsgFailed, kErrLinkLost);
                break;
            }
            lastData = Now();
            m_parse.InputData(buffer.data(), n);
            while (_tagAVFrameInfo* f = m_parse.GetFrame()) {
                if (f->type == kFrameEndOfData) {
                    // Only recorded here: the loop keeps running until IsFinished or IsAbort says
                    // otherwise.
                    m_endOfData = true;
                } else if (f->type == kFrameData && f->length >= 16) {
                    uint32_t values[2] = {ReadU32(f->head + 8), ReadU32(f->head + 12)};
                    OnFrame(values, f->head + 16, f->length);
                }
                m_parse.ReleaseFrame(f);
            }
            m_parse.MoveData();
        } else if (ready < 0) {
            if (!m_worker.IsStopSet()) PostMsg(kMsgFailed, kErrLinkLost);
            break;
        } else if (Elapsed(lastData, kSilenceMs)) {
            PostMsg(kMsgFailed, kErrLinkLost);
            break;
        }
        if (Elapsed(lastKeep, 3000)) {
            uint8_t keep[8];
            netcommon::FillAVPackHead(keep, kFrameKeepAlive, 8);
            netcommon::SendAllData(sock, keep, 8, m_sendMs);
            lastKeep = Now();
        }
    }
    m_sock.Close();
}

}  // namespace hubworkers
