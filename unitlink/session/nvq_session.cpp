// The session base: connection, login, "@@" frames, the send and receive loop.
#include "nvq_session.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>


CNvqSession::CNvqSession(CNvqContext &ctx) : CNvqParseBase(4096), m_Ctx(ctx) {
    m_maxCapacity = int(nvqs::kMaxInPayload) + 4 * 4096;
}

CNvqSession::~CNvqSession() {
    // The kinds stop the session in their own destructors (FreeSess is theirs).
    m_Thread.RequestStop();
    ForceWake();
    m_Thread.StopThread();
    // The session thread uses this socket, so it is closed only after the thread has been stopped.
    CloseSocket(m_sock);
}

// The exchange lets one producer per idle period through: of three frames queued during one wait,
// the first wakes the loop and the other two return here. The loop finds all three through
// FillSendPack.
void CNvqSession::WakeSender() {
    if (m_Wake.Fd() < 0 || !m_bIdle.exchange(false)) return;
    m_Wake.Wake();
}

// Ignores m_bIdle, because a stop request has to end the wait whatever state the flag is in.
void CNvqSession::ForceWake() { m_Wake.Wake(); }

// Shortens the idle wait to the nearest deadline: keep-alive, receive time-out or end of grace.
// With a wait of 1000 ms and the last keep-alive mark 19700 ms ago, the result is 300. The lambda
// reads wait by reference, so later calls start from the value already reduced. The floor of 1
// keeps a passed deadline from giving a zero wait.
int CNvqSession::IdleWaitFor(uint64_t keepAlive) const {
    int wait = IdleWaitMs();
    if (wait <= 20) return wait;
    const uint64_t now = GetTick();
    auto until = [&](uint64_t deadline) {
        if (deadline <= now) return 0;
        return deadline - now < uint64_t(wait) ? int(deadline - now) : wait;
    };
    wait = until(keepAlive + 20000);
    wait = std::min(wait, until(m_lastRecv + uint64_t(m_nRecvTimeout)));
    if (m_bFinished && m_bGraceClose) wait = std::min(wait, until(m_graceStart + 5000));
    return std::max(wait, 1);
}

int CNvqSession::IdleRecv(int waitMs) {
    // The receive wait of an idle session; a frame queued by a producer ends
    // it early, so a frame does not wait for the next round.
    if (m_Wake.Fd() < 0) return TcpRecv(m_sock, m_RecvBuf.data(), int(m_RecvBuf.size()), waitMs);
    // The wake-up is one of the items (not the wait's wake): a frame that
    // arrived with it is read in the same round.
    platform::net::WaitItem p[2];
    p[0].fd = m_sock;
    p[0].events = POLLIN;
    p[1].fd = m_Wake.Fd();
    p[1].events = POLLIN;
    int r = platform::net::WaitItemsOn(KitWaitClock(), p, 2, waitMs < 0 ? 0 : uint32_t(waitMs));
    // Producers need not wake the loop from here on; the next round sets the flag again before it
    // calls FillSendPack, so a frame queued in between is still found.
    m_bIdle = false;
    if (r < 0) return -1;
    // Left uncleared, the old wake-up would end the next wait at once.
    if (p[1].revents & POLLIN) m_Wake.Clear();
    // Hang-up and error also lead to a read, so that a lost connection shows up as a receive
    // result and not as an endless run of short waits.
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) return TcpRecvNow(m_sock, m_RecvBuf.data(), int(m_RecvBuf.size()));
    return 0;
}

void CNvqSession::SetSessInfo(const char *key, const char *text2, const char *server, int port) {
    snprintf(m_szKey, sizeof(m_szKey), "%s", key ? key : "");
    snprintf(m_szText2, sizeof(m_szText2), "%s", text2 ? text2 : "");
    snprintf(m_szServer, sizeof(m_szServer), "%s", server ? server : "");
    m_nPort = port;
}

void CNvqSession::SetName(const char *name) { snprintf(m_szName, sizeof(m_szName), "%s", name ? name : ""); }

bool CNvqSession::InitSendBuffer(int n) {
    if (n < 0) n = 0;
    // Rounds down to a multiple of four and adds 1024, so 51200 gives 52224 and 10 gives 1032. A
    // buffer that already has this size is kept with its old contents.
    int size = (n / 4) * 4 + 1024;
    if (!m_SendBuf.empty() && m_nSendBufSize == size) return true;
    try {
        m_SendBuf.assign(size_t(size), 0);
    } catch (...) {
        KVO_WRN("CNvqSession[%08X]::InitSendBuffer(%d) Failed", Addr(), n);
        m_nSendBufSize = 0;
        return false;
    }
    m_nSendBufSize = size;
    return true;
}

// Builds the new buffer aside and swaps it in, so a failed allocation leaves the old buffer and
// its size as they were. Pointers into m_SendBuf are invalid after success. The caller must not
// ask to keep more than the new size holds.
bool CNvqSession::ReAllocSendBuffer(int newLength, int keep) {
    if (newLength < 0) return false;
    int size = (newLength / 4) * 4 + 1024;
    if (keep > m_nSendBufSize) keep = m_nSendBufSize;
    try {
        std::vector<uint8_t> n(size_t(size), 0);
        if (keep > 0) memcpy(n.data(), m_SendBuf.data(), size_t(keep));
        m_SendBuf.swap(n);
    } catch (...) {
        KVO_WRN("CNvqSession[%08X]::ReAllocSendBuffer(%d) Failed", Addr(), newLength);
        return false;
    }
    m_nSendBufSize = size;
    return true;
}

bool CNvqSession::InitDataBuf(int n) {
    if (!InitSendBuffer(n)) return false;
    if (m_RecvBuf.empty()) m_RecvBuf.assign(4096, 0);
    return true;
}

void CNvqSession::PutFrameHead(int at, uint16_t type, uint32_t length) {
    nvqs::PutHead(m_SendBuf.data() + at, type, length);
}

// Must run with no session thread active. A run that ended by itself leaves m_bInited set, since
// RunSession does not call FreeSess; that leftover is released here first. Each later failure
// undoes InitSess again, so false means nothing is held.
bool CNvqSession::PrepareRun(int protocolSize, int sendSize) {
    if (m_bInited) {
        FreeSess();
        m_bInited = false;
    }
    OnStartRun();
    if (!InitSess()) {
        KVO_WRN("CNvqSession[%08X]::PrepareRun() InitSess Failed", Addr());
        return false;
    }
    m_bInited = true;
    if (!InitDataBuf(sendSize)) {
        KVO_WRN("CNvqSession[%08X]::PrepareRun() InitDataBuf Failed", Addr());
        FreeSess();
        m_bInited = false;
        return false;
    }
    ClearInput();
    // The protocol buffer only grows. Its contents are not carried over, which is fine because
    // ClearInput has just emptied it.
    if (m_capacity < protocolSize) {
        delete[] m_pBuf;
        m_pBuf = new (std::nothrow) char[size_t(protocolSize)];
        m_capacity = m_pBuf ? protocolSize : 0;
        if (!m_pBuf) {
            KVO_WRN("CNvqSession[%08X]::PrepareRun() InitProtocolBuffer Failed", Addr());
            FreeSess();
            m_bInited = false;
            return false;
        }
    }
    m_bGraceClose = false;
    return true;
}

bool CNvqSession::StartSession(int protocolSize, int sendSize) {
    if (m_Thread.IsRunning()) {
        KVO_WRN("CNvqSession[%08X]::StartSession() IsRunning", Addr());
        return false;
    }
    if (!PrepareRun(protocolSize, sendSize)) return false;
    // These flags are set before the thread starts because it reads them at once. m_bConnectNow
    // lets the first connection skip the 2000 ms spacing in ConnectServer.
    m_bFinished = false;
    m_bConnectNow = true;
    m_bDirect = false;
    if (!m_Thread.StartThread(&CNvqSession::SessProcess, this)) {
        m_bFinished = true;
        FreeSess();
        m_bInited = false;
        return false;
    }
    return true;
}

bool CNvqSession::StartSession(int sock, int protocolSize, const std::string &first) {
    if (sock < 0) return false;
    return StartDirectRun(sock, protocolSize, first);
}

// The socket belongs to the session only when this returns true. On each failure path it is left
// open for the caller, which is why m_sock goes back to -1 without a close when the thread does
// not start.
bool CNvqSession::StartDirectRun(int sock, int protocolSize, const std::string &first) {
    if (m_Thread.IsRunning()) return false;
    if (!PrepareRun(protocolSize, 51200)) return false;
    CloseSocket(m_sock);
    m_sock = sock;
    m_DirectFirst = first;
    m_bDirect = true;
    m_bWaitLogin = false;
    m_bFinished = false;
    if (!m_Thread.StartThread(&CNvqSession::SessProcess, this)) {
        m_bFinished = true;
        FreeSess();
        m_bInited = false;
        m_sock = -1;
        return false;
    }
    return true;
}

bool CNvqSession::StopSession() {
    // A thread that has ended by itself still leaves m_bInited set, so the stop goes on in that
    // case and FreeSess gets its turn.
    if (!m_Thread.IsRunning() && !m_bInited) {
        KVO_INF("CNvqSession[%08X]::StopSession() No Running", Addr());
        return false;
    }
    m_Thread.RequestStop();
    ForceWake();  // an idle wait ends at once, not at its time-out
    m_Thread.StopThread();
    // Only after the thread has stopped, since its loop uses what FreeSess releases.
    if (m_bInited) FreeSess();
    m_bInited = false;
    m_bFinished = true;
    return true;
}

int CNvqSession::SessProcess(void *p) {
    static_cast<CNvqSession *>(p)->RunSession();
    return 0;
}

void CNvqSession::RunSession() {
    m_Thread.RegisterDog(m_szName);
    // Counts retries since the last login that was sent. If the server is never reached and the
    // limit is 3, the loop makes four attempts: the first and three retries.
    int failures = 0;
    if (m_bDirect) {
        // The service's reply first, whole, then the data phase without login.
        int sent = 0;
        uint64_t start = GetTick();
        // Partial sends are continued for up to 2000 ms in all. If the reply does not go out
        // whole, the data phase is skipped and the run ends.
        while (sent < int(m_DirectFirst.size()) && GetTick() - start < 2000 && !m_Thread.IsStop()) {
            int n = TcpSend(m_sock, m_DirectFirst.data() + sent, int(m_DirectFirst.size()) - sent, 100);
            if (n < 0) break;
            sent += n;
        }
        if (sent == int(m_DirectFirst.size()) && !m_Thread.IsStop()) {
            OnLoginSuc();
            m_nSendLen = m_nSendPos = 0;
            m_lastSend = m_lastRecv = GetTick();
            DataProcess();
        }
    }
    for (; !m_bDirect;) {
        m_Thread.FeedDog();
        bool connected = ConnectServer();
        if (connected && !m_Thread.IsStop() && SendLoginReq() && !m_Thread.IsStop()) {
            failures = 0;
            // Drops the unsent rest of a frame from the previous connection; the peer would
            // otherwise read the middle of a frame as a head.
            m_nSendLen = m_nSendPos = 0;
            m_lastSend = m_lastRecv = GetTick();
            DataProcess();
        }
        // A connection that was made and then lost may be retried without the spacing; only failed
        // connects are held back.
        if (connected) m_bConnectNow = true;
        if (failures >= m_nReconnectLimit || m_Thread.IsStop() || m_bFinished) break;
        KVO_INF("CNvqSession[%08X]::SessProcess() Reconnect", Addr());
        Sleep(200);
        ++failures;
    }
    OnSessEnd();
    m_bFinished = true;
    KVO_INF("CNvqSession[%08X]::SessProcess() End sock:%d", Addr(), m_sock);
    CloseSocket(m_sock);
    m_Thread.UnregisterDog();
}

// Keeps 2000 ms between the starts of failed attempts, so one begun 500 ms ago means about 1500 ms
// more. The wait runs in steps of 100 ms to notice a stop.
bool CNvqSession::ConnectServer() {
    while (!m_bConnectNow && GetTick() - m_lastConnect < 2000) {
        if (m_Thread.IsStop()) return false;
        Sleep(100);
    }
    CloseSocket(m_sock);
    CNvqContext &mgr = m_Ctx;
    const char *server = mgr.Settings().bMediaIPSame ? mgr.Settings().szServer : m_szServer;
    m_bConnectNow = false;
    m_lastConnect = GetTick();
    int local = GetPortBind();
    if (TcpConnectWait(m_sock, server, m_nPort, 5000, local) != 0) {
        KVO_INF("CNvqSession[%08X]::SessProcess() kvoInitTcpConnect %s,%d failed, error(%s)", Addr(), server,
                m_nPort, kvoErrorText(errno).c_str());
        CloseSocket(m_sock);
        return false;
    }
    platform::net::SetLinger(m_sock, false, 0);
    return true;
}

std::string CNvqSession::DeviceName() const {
    const NvqSettings &s = m_Ctx.Settings();
    return s.szDeviceName[0] ? s.szDeviceName : s.szIDNO;
}

// Starts with a comma and ends without one, so whoever appends a field brings the comma along. The
// address written is m_szServer, even when ConnectServer used the one from the settings.
std::string CNvqSession::BodyHead() const {
    char b[256];
    snprintf(b, sizeof(b), ",%s,%d,%s,%d,%s", "V0.0.0.1", 4108, m_szServer, m_nPort, m_szKey);
    return b;
}

uint16_t CNvqSession::PortEntry(int index) const {
    if (index < 0 || index >= 68) return 0;
    return m_Ctx.Settings().portBind[index];
}

// The frame counter wraps from 65535 to 0. An empty string reports that the packet could not be
// finished, and SendLoginReq then gives up before sending.
std::string CNvqSession::BuildLogin(int command, const std::string &body) {
    const NvqSettings &s = m_Ctx.Settings();
    m_usFrameCounter = uint16_t(m_usFrameCounter + 1);
    std::string p = nvq::BuildHeader(m_usFrameCounter, command, s.szIDNO, "");
    p += m_Ctx.StatusBlock(false);
    p += body;
    if (!nvq::FinishPacket(p)) return std::string();
    return p;
}

// Returns once the login is sent, without waiting for the answer. The reply is taken by OnRecvData
// during the data phase, so OnLoginSuc runs before the server has accepted anything.
bool CNvqSession::SendLoginReq() {
    m_bWaitLogin = false;
    m_LoginReply.clear();
    m_bLoginAnswered = false;
    m_nLoginResult = 0;
    std::string login = FormatLoginReq();
    if (login.empty()) return false;
    std::string all = "@@" + login;
    int sent = 0;
    uint64_t start = GetTick();
    while (sent < int(all.size()) && GetTick() - start < 5000 && !m_Thread.IsStop()) {
        int n = TcpSend(m_sock, all.data() + sent, int(all.size()) - sent, 100);
        if (n < 0) break;
        sent += n;
    }
    if (sent != int(all.size())) {
        KVO_INF("CNvqSession[%08X]::SendLoginReq() %d, %s, failed", Addr(), sent, m_szServer);
        return false;
    }
    m_bWaitLogin = true;
    m_bGraceClose = false;
    // Unparsed bytes of an earlier connection must go, or the first new frame would be joined to
    // them.
    ClearInput();
    OnLoginSuc();
    return true;
}

// Writes a bare 8-byte head past m_SendBuf. Call it only between frames: while DataProcess is
// partway through one, the head would land inside that frame. A partial send counts as failure.
bool CNvqSession::SendDirect(uint16_t type, int timeoutMs) {
    if (m_sock < 0) return false;
    uint8_t h[8];
    nvqs::PutHead(h, type, 0);
    return TcpSend(m_sock, h, 8, timeoutMs) == 8;
}

void CNvqSession::OnRecvData(const uint8_t *data, int n) {
    if (n <= 0) return;
    if (m_bWaitLogin) {
        // The reply is gathered over receives (ordinary TCP segmentation),
        // within the receive time-out of the data phase.
        m_LoginReply.append(reinterpret_cast<const char *>(data), size_t(n));
        size_t used = 0;
        // The result code is picked up as soon as 16 bytes are there, before the whole reply has
        // been checked, so it is also available for a reply that is then rejected.
        if (m_LoginReply.size() >= 16 && m_LoginReply[0] == '@' && m_LoginReply[1] == '@') {
            m_nLoginResult = nvqs::GetU32(reinterpret_cast<const uint8_t *>(m_LoginReply.data()) + 8);
            m_bLoginAnswered = true;
        }
        int r = nvqs::ParseLoginReply(reinterpret_cast<const uint8_t *>(m_LoginReply.data()), m_LoginReply.size(),
                                      used);
        // Zero means the reply is still incomplete. The cap of 4104 bytes ends a session whose
        // reply never completes, so the string cannot keep growing.
        if (r == 0) {
            if (m_LoginReply.size() > 4096 + 8) r = -1;
            else return;
        }
        if (r < 0) {
            KVO_INF("CNvqSession[%08X]::OnRecvData() DoFeekback Failed", Addr());
            m_bWaitLogin = false;
            m_LoginReply.clear();
            m_bFinished = true;
            return;
        }
        KVO_INF("CNvqSession[%08X]::OnRecvData() Successs nLen:%d, nFeekLen:%d", Addr(), int(m_LoginReply.size()),
                int(used));
        m_bWaitLogin = false;
        // One receive may carry the reply and the first frames. With 100 bytes gathered and 80
        // used, the last 20 go to the parser; losing them would put it out of step with the
        // stream.
        std::string rest = m_LoginReply.substr(used);
        m_LoginReply.clear();
        if (!rest.empty()) InputData(rest.data(), int(rest.size()));
        return;
    }
    InputData(reinterpret_cast<const char *>(data), n);
}

int CNvqSession::ParseProtocol(const char *data, int length) {
    if (length <= 0) return 0;
    size_t used = nvqs::ScanFrames(reinterpret_cast<const uint8_t *>(data), size_t(length), nvqs::kMaxInPayload,
                                   [this](const nvqs::FrameView &f) {
                                       if (f.type == nvqs::kFrameFinished) {
                                           m_bFinished = true;
                                           // Clearing the grace flag makes DataProcess end as soon
                                           // as nothing is left to send, also when a grace period
                                           // was already running.
                                           m_bGraceClose = false;
                                           KVO_INF("CNvqSession[%08X]::AnalyzeProtocol() nvqM_CMD_SESS_FINISHED",
                                                   Addr());
                                       } else {
                                           DoRecvPack(f.type, f.payload, f.length);
                                       }
                                   });
    return int(used);
}

void CNvqSession::DataProcess() {
    uint64_t keepAlive = GetTick(), pause = GetTick();
    for (;;) {
        if (m_Thread.IsStop()) break;
        // A new frame is prepared only when the last one is fully sent, so m_SendBuf is free to be
        // overwritten and frames cannot mix.
        if (m_nSendPos >= m_nSendLen) {
            m_nSendLen = m_nSendPos = 0;
            // Idle from here: a producer that queues a frame now wakes the wait below.
            m_bIdle = true;
            // Once finished, FillSendPack is not called again; for the query session this also
            // keeps the grace start from being moved forward. With m_bFillAfterReply set, frames
            // wait for the login reply.
            if (!m_bFinished && !(m_bFillAfterReply && m_bWaitLogin)) m_nSendLen = FillSendPack();
            if (m_nSendLen > 0) m_bIdle = false;
            if (m_nSendLen <= 0) {
                m_nSendLen = 0;
                // Each frame prepared restarts this clock, so a keep-alive goes out only after
                // 20000 ms without one. It is a head with no payload, hence 8 bytes.
                if (GetTick() - keepAlive >= 20000) {
                    PutFrameHead(0, nvqs::kFrameKeepAlive, 0);
                    m_nSendLen = 8;
                }
            }
            if (m_nSendLen > 0) keepAlive = GetTick();
        }
        if (m_nSendPos < m_nSendLen) {
            bool rd = false, wr = false;
            // Reading goes on while a frame is being sent, so a peer that is itself busy writing
            // does not block both ends.
            int w = WaitReadWrite(m_sock, rd, wr, 50);
            if (w < 0) {
                KVO_INF("CNvqSession[%08X]::DataProcess() Send Disconnect", Addr());
                break;
            }
            if (wr) {
                int n = TcpSend(m_sock, m_SendBuf.data() + m_nSendPos, m_nSendLen - m_nSendPos, 0);
                if (n < 0) {
                    KVO_INF("CNvqSession[%08X]::DataProcess() Send Disconnect", Addr());
                    break;
                }
                if (n > 0) {
                    // The socket may take only part: if 1200 of 3000 bytes go out, the next round
                    // continues at offset 1200.
                    m_nSendPos += n;
                    m_lastSend = GetTick();
                }
            }
            if (rd) {
                int n = TcpRecvNow(m_sock, m_RecvBuf.data(), int(m_RecvBuf.size()));
                if (n < 0) {
                    // A zero-byte read is the peer's close: it ends the phase.
                    KVO_INF("CNvqSession[%08X]::DataProcess() Recv Disconnect", Addr());
                    break;
                }
                if (n > 0) {
                    m_lastRecv = GetTick();
                    OnRecvData(m_RecvBuf.data(), n);
                }
            }
        } else {
            // Checked only with no frame pending, so one already begun is sent before the session
            // ends.
            if (m_bFinished && !m_bGraceClose) {
                KVO_INF("CNvqSession[%08X]::DataProcess() SessFinished", Addr());
                break;
            }
            if (m_bFinished && m_bGraceClose && GetTick() - m_graceStart >= 5000) {
                KVO_INF("CNvqSession[%08X]::DataProcess() Grace Close", Addr());
                break;
            }
            int n = IdleRecv(IdleWaitFor(keepAlive));
            if (n < 0) {
                KVO_INF("CNvqSession[%08X]::DataProcess() kvoRecvTcpData Disconnect", Addr());
                break;
            }
            if (n > 0) {
                m_lastRecv = GetTick();
                OnRecvData(m_RecvBuf.data(), n);
            }
        }
        // Runs in both branches, so steady sending does not keep alive a connection on which
        // nothing arrives.
        if (GetTick() - m_lastRecv >= uint64_t(m_nRecvTimeout)) {
            KVO_INF("CNvqSession[%08X]::DataProcess() recv timeout more then %d seconds", Addr(), m_nRecvTimeout);
            break;
        }
        if (CheckReconnect()) {
            KVO_INF("CNvqSession[%08X]::DataProcess() CheckReconnect", Addr());
            break;
        }
        // Under load the loop gives up the processor for 1 ms about every 5 ms. A finished session
        // sleeps in each round.
        if (m_bFinished || GetTick() - pause >= 5) {
            Sleep(1);
            pause = GetTick();
        }
        m_Thread.FeedDog();
    }
}
