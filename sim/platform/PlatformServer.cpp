/*
 * Runs a scripted server on a UDP socket and a TCP listener that share one port number. The UDP
 * thread answers datagrams from handlers or scripts; the accept thread gives each connection its
 * own thread, and the first byte there selects framed messages or HTTP. A subscribe message turns
 * a framed connection into a push target, fed through m_streams or, with sequences off, by raw
 * writes. m_mutex guards scripts and session state, m_connMutex the connection list, and each
 * connection's writeMutex its descriptor. Stop must join the accept loop before the connections,
 * because that loop adds them.
 */
#include "sim/platform/PlatformServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/core/Tick.h"
#include "platform/net/Socket.h"

namespace fleetsim {

namespace {
// Upper bound for a framed message's total and for an HTTP body, checked before a buffer is sized
// from a length the peer sent.
constexpr uint32_t kMaxTcpMessage = 64u * 1024u * 1024u;
constexpr size_t kMaxHttpHead = 1024 * 1024;

// Byte i is (i + seed) modulo 256, so seed 83 starts 83, 84 and wraps to 0 at index 173.
Bytes Pattern(size_t n, uint16_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i + seed);
    return b;
}
}  // namespace

// Payload size of a default reply, without the head, looked up by the type of the request and not
// of the reply. Types not listed give 0, which makes the reply a bare head.
size_t MngReplySize(uint8_t mainType, uint16_t subType) {
    switch (TypeKey(mainType, subType)) {
    case (2u << 16) | 11: return 380;
    case (2u << 16) | 19: return 44;
    case (6u << 16) | 38: return 108;
    case (2u << 16) | 46: return 1028;
    case (2u << 16) | 48: return 36;
    case (2u << 16) | 52: return 20;
    case (2u << 16) | 54: return 328;
    case (6u << 16) | 19: return 4;
    case (6u << 16) | 29: return 4;
    case (2u << 16) | 83: return 2052;
    default: return 0;
    }
}

// Shared by m_conns, the connection's own thread and the stream code. A pusher may still hold one
// after its link has ended; fd is -1 by then and Write returns false.
struct PlatformServer::Conn : SubscriptionLink {
    int id = 0;
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
    std::string peerAddress;
    uint16_t peerPort = 0;
    std::mutex writeMutex;
    std::atomic<int> subKind{0};  // 0: not a subscription link
    bool Write(const Bytes& b) {
        // Keeps messages from different threads whole on the wire, and keeps the descriptor from
        // being closed, and its number reused, in the middle of a write.
        std::lock_guard<std::mutex> lock(writeMutex);
        return fd >= 0 && WriteAll(fd, b.data(), b.size());
    }
    bool Send(const Bytes& b) override { return Write(b); }
    void Close() override {
        std::lock_guard<std::mutex> lock(writeMutex);
        // Shuts the link down without closing the descriptor. Closing stays with ConnLoop, whose
        // thread may still be reading from it.
        if (fd >= 0) shutdown(fd, SHUT_RDWR);
    }
};

PlatformServer::PlatformServer(std::string address) : m_address(std::move(address)) {}

PlatformServer::~PlatformServer() { Stop(); }

// With port 0 the system picks a free TCP port and UDP then tries the same number; if that is
// taken, both start over, up to 50 times. A fixed port gets one try, since repeating it would ask
// for the same number. Returns false when the server already runs.
bool PlatformServer::Start(uint16_t port) {
    if (m_udp >= 0) return false;
    for (int attempt = 0; attempt < 50 && m_udp < 0; ++attempt) {
        m_listen = OpenTcpListener(m_address, port);
        if (m_listen < 0) {
            if (port) return false;
            continue;
        }
        uint16_t p = LocalPort(m_listen);
        m_udp = OpenUdp(m_address, p);
        if (m_udp < 0) {
            close(m_listen);
            m_listen = -1;
            if (port) return false;
            continue;
        }
        m_port = p;
    }
    if (m_udp < 0) return false;
    // A second socket on a port of its own, so that a spoofed reply arrives from a source port
    // other than the server's.
    m_spoofUdp = OpenUdp(m_address, 0);
    m_stop = false;
    m_udpThread = std::thread([this] { UdpLoop(); });
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

// An open m_udp marks the server as running, so a second call does nothing. The descriptors are
// closed after the threads that poll them have been joined.
void PlatformServer::Stop() {
    if (m_udp < 0) return;
    m_stop = true;
    if (m_udpThread.joinable()) m_udpThread.join();
    if (m_acceptThread.joinable()) m_acceptThread.join();
    // Waits for the connection threads, which watch m_stop in their reads. It has to follow the
    // accept thread's join, or a new connection could slip in behind it.
    ReapConnections(true);
    m_streams.Clear();
    close(m_udp);
    close(m_listen);
    if (m_spoofUdp >= 0) close(m_spoofUdp);
    m_udp = m_listen = m_spoofUdp = -1;
}

void PlatformServer::SetLogin(const LoginScript& s) { std::lock_guard<std::mutex> l(m_mutex); m_login = s; }
LoginScript PlatformServer::Login() const { std::lock_guard<std::mutex> l(m_mutex); return m_login; }
// The key is the request's sub type. The entry under -1 serves the sub types that have no script
// of their own.
void PlatformServer::SetMng(const MngScript& s, int subType) { std::lock_guard<std::mutex> l(m_mutex); m_mng[subType] = s; }
void PlatformServer::SetHttp(const HttpScript& s) { std::lock_guard<std::mutex> l(m_mutex); m_http = s; }
void PlatformServer::SetStatus(const StatusScript& s) { std::lock_guard<std::mutex> l(m_mutex); m_status = s; }
void PlatformServer::SetFreePresetAnswer(uint32_t v) { std::lock_guard<std::mutex> l(m_mutex); m_freePreset = v; }
void PlatformServer::SetTcpResult(uint8_t m, uint16_t s, uint8_t r) { std::lock_guard<std::mutex> l(m_mutex); m_tcpResult[TypeKey(m, s)] = r; }
void PlatformServer::SetTcpStreamHandler(uint8_t m, uint16_t s, TcpStreamHandler h) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_streamHandlers[TypeKey(m, s)] = std::move(h);
}
void PlatformServer::SetUdpHandler(uint8_t m, uint16_t s, UdpHandler h) { std::lock_guard<std::mutex> l(m_mutex); m_udpHandlers[TypeKey(m, s)] = std::move(h); }
void PlatformServer::SetTcpHandler(uint8_t m, uint16_t s, TcpHandler h) { std::lock_guard<std::mutex> l(m_mutex); m_tcpHandlers[TypeKey(m, s)] = std::move(h); }
// Applies to the next `count` datagrams of this type; UdpLoop counts down and drops the entry at
// zero.
void PlatformServer::CorruptReplies(uint8_t m, uint16_t s, Corruption c, int count) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_corrupt[TypeKey(m, s)] = {c, count};
}
void PlatformServer::SetRequireIssuedSession(bool v) { std::lock_guard<std::mutex> l(m_mutex); m_requireIssued = v; }
std::string PlatformServer::IssuedSession() const { std::lock_guard<std::mutex> l(m_mutex); return m_issuedSession; }

// Sends nothing when the address does not parse. A failed send is not reported, much like a
// datagram lost on the way.
void PlatformServer::SendUdp(const Bytes& b, const std::string& addr, uint16_t port, int fd) {
    platform::net::Ipv4Address to;
    if (!platform::net::ParseDotted(addr.c_str(), port, to)) return;
    sockaddr_in sa = to.ToSockaddr();
    sendto(fd >= 0 ? fd : m_udp, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
}

// Sends an unasked message to the source of the latest login datagram; false before the first one.
// lengthDelta changes the declared length but not the bytes sent: with 10, a 48-byte message
// claims 58.
bool PlatformServer::Notify(uint16_t subType, int lengthDelta) {
    std::string addr, session;
    uint16_t port;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        addr = m_lastLoginAddr;
        port = m_lastLoginPort;
        session = m_issuedSession;
    }
    if (addr.empty()) return false;
    Bytes b = MakeMessage(1, subType, 0, 0, session, nullptr, 0);
    PutU32(&b[8], uint32_t(int(b.size()) + lengthDelta));
    SendUdp(b, addr, port);
    return true;
}

// Answers a logged UDP request at a time the caller chooses. The request's sequence is repeated so
// the client can match the two, while the session is the one issued last, even if it changed since
// the request came in.
bool PlatformServer::AnswerMng(const Received& request, uint8_t result, const Bytes& payload) {
    if (request.transport != Transport::Udp || request.fromAddress.empty()) return false;
    std::string session;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        session = m_issuedSession;
    }
    const Head& h = request.head;
    SendUdp(MakeMessage(h.mainType, uint16_t(h.subType + 1), h.sequence, result, session, payload), request.fromAddress,
            request.fromPort);
    return true;
}

// Sends the bytes as given, with no head added or checked, to the source of the latest login
// datagram.
bool PlatformServer::SendToClient(const Bytes& datagram) {
    std::string addr;
    uint16_t port;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        addr = m_lastLoginAddr;
        port = m_lastLoginPort;
    }
    if (addr.empty()) return false;
    SendUdp(datagram, addr, port);
    return true;
}

void PlatformServer::UdpLoop() {
    // Large enough for the biggest UDP datagram, so recvfrom cannot cut one short.
    std::vector<uint8_t> buf(65536);
    while (!m_stop) {
        pollfd pfd{m_udp, POLLIN, 0};
        // The 50 ms limit bounds how long Stop waits for this thread, as nothing else wakes it.
        int r = poll(&pfd, 1, 50);
        if (r <= 0) continue;
        sockaddr_in from{};
        socklen_t fromLen = sizeof(from);
        ssize_t n = recvfrom(m_udp, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n <= 0) continue;
        Received rec;
        rec.transport = Transport::Udp;
        rec.bytes.assign(buf.begin(), buf.begin() + n);
        // The result is not checked here, so a datagram too short for a head is logged as well.
        // DefaultUdpReply does its own size check before it answers.
        ParseHead(rec.bytes.data(), rec.bytes.size(), &rec.head);
        rec.tick = platform::GetTickCount();
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
        rec.fromAddress = text;
        rec.fromPort = ntohs(from.sin_port);
        rec.server = m_address;

        UdpHandler custom;
        std::optional<std::pair<Corruption, int>> corrupt;
        {
            std::lock_guard<std::mutex> l(m_mutex);
            auto it = m_udpHandlers.find(TypeKey(rec.head.mainType, rec.head.subType));
            if (it != m_udpHandlers.end()) custom = it->second;
            // Noted before the login is judged, so a refused or unanswered login also becomes the
            // target of Notify and SendToClient.
            if (rec.head.mainType == 1 && rec.head.subType == 1) {
                m_lastLoginAddr = rec.fromAddress;
                m_lastLoginPort = rec.fromPort;
            }
            auto c = m_corrupt.find(TypeKey(rec.head.mainType, rec.head.subType));
            // One use is spent per matching datagram, even if that datagram ends up with no reply
            // to corrupt.
            if (c != m_corrupt.end() && c->second.second > 0) {
                corrupt = c->second;
                if (--c->second.second == 0) m_corrupt.erase(c);
            }
        }
        // The handler was copied out under the lock and runs without it, so it may call the
        // server's setters.
        std::vector<Bytes> replies = custom ? custom(rec) : DefaultUdpReply(rec);
        // Logged once its replies are decided: a test that reads a datagram in
        // the log and then changes the script knows that datagram was answered
        // by the script it read it under.
        m_log.Add(rec);
        for (size_t i = 0; i < replies.size(); ++i) {
            const Bytes& good = replies[i];
            // The bad copy goes out just before the intact last reply. A login with two junk
            // messages thus yields junk, junk, bad, good, and a client that skips the bad one
            // still gets its answer.
            if (corrupt && i + 1 == replies.size() && good.size() >= kHeadSize) {
                Bytes bad = good;
                int fd = -1;
                switch (corrupt->first) {
                // 40 bytes is less than the 48-byte head.
                case Corruption::Truncate: bad.resize(40); break;
                case Corruption::Oversize:
                    // The length field is set to match the padded size, so the message agrees with
                    // itself and differs by its size alone.
                    bad.resize(4000, 0x5A);
                    PutU32(&bad[8], 4000);
                    break;
                // The datagram keeps its size while the field claims 10 bytes more.
                case Corruption::WrongLength: PutU32(&bad[8], uint32_t(bad.size() + 10)); break;
                case Corruption::Spoof:
                    bad[4] = 99;
                    fd = m_spoofUdp;
                    break;
                }
                SendUdp(bad, rec.fromAddress, rec.fromPort, fd);
            }
            SendUdp(good, rec.fromAddress, rec.fromPort);
        }
    }
}

// Decides the reply when no handler is installed, with m_mutex held throughout. The order of the
// cases matters: login and keep-alive come before the line that drops other main 1 types, and the
// free-preset answer before the general scripts. An empty list means no answer.
std::vector<Bytes> PlatformServer::DefaultUdpReply(const Received& r) {
    const Head& h = r.head;
    if (r.bytes.size() < kHeadSize || r.bytes[0] != 0x23) return {};
    std::lock_guard<std::mutex> l(m_mutex);
    if (h.mainType == 1 && h.subType == 1) {
        const LoginScript& s = m_login;
        if (s.mode == LoginScript::Mode::Silent) return {};
        std::vector<Bytes> out;
        for (int i = 0; i < s.junkBefore; ++i) out.push_back(MakeMessage(1, 99, h.sequence, 0, "", nullptr, 0));
        if (s.result == 0) {
            // Offsets here are written as position in the whole message less the 48-byte head: 52
            // - 48 puts the session at payload byte 4. The long form's 540 bytes leave a payload
            // of 492.
            Bytes p((s.longForm ? 540 : 296) - kHeadSize, 0);
            PutText(&p[52 - 48], 40, s.session);
            PutU16(&p[292 - 48], s.serverVersion);
            if (s.longForm) {
                // The server record starts at message offset 296, which puts the address at 296 +
                // 132 = 428 and the port at 296 + 198 = 494.
                uint8_t* rec = &p[296 - 48];
                PutText(rec + 132, 32, s.gatewayAddress);
                PutU16(rec + 198, s.gatewayPort);
                PutU32(&p[500 - 48], s.workMode);
                PutU32(&p[504 - 48], s.dispatch);
                p[508 - 48] = s.modifyPwdByte;
            }
            m_issuedSession = s.session;
            // The set gathers the sessions handed out, so a subscribe with an earlier one still
            // passes the check for issued sessions, while m_issuedSession holds the latest.
            m_issued.insert(s.session);
            out.push_back(MakeMessage(1, 2, h.sequence, 0, s.session, p));
        } else if (s.result == 8) {
            // Here the record starts at message offset 92: address at 92 + 132 = 224, port at 92 +
            // 198 = 290. The session is sent but not entered as issued.
            Bytes p(296 - kHeadSize, 0);
            PutText(&p[52 - 48], 40, s.session);
            PutText(&p[96 + 128 - 48], 32, s.redirectAddress);  // record offset 132
            PutU16(&p[290 - 48], s.redirectPort);
            PutU16(&p[292 - 48], s.serverVersion);
            out.push_back(MakeMessage(1, 2, h.sequence, 8, s.session, p));
        } else {
            // A refusal is either the head alone or the full 296 bytes with a zeroed payload, so a
            // client can be tried with both lengths.
            Bytes p(s.bareRefusal ? 0 : 296 - kHeadSize, 0);
            out.push_back(MakeMessage(1, 2, h.sequence, s.result, "", p));
        }
        return out;
    }
    // The reply repeats sub type 5 instead of adding one as the scripted replies do.
    if (h.mainType == 1 && h.subType == 5)
        return m_login.answerKeepAlive ? std::vector<Bytes>{MakeMessage(1, 5, h.sequence, 0, m_issuedSession, nullptr, 0)}
                                       : std::vector<Bytes>{};
    // Sub type 9 is let through and answered from the scripts below.
    if (h.mainType == 1 && h.subType != 9) return {};  // log-out, acks
    // The free-preset answer, unless a test scripted the kind (a reply of another length).
    if (h.mainType == 2 && h.subType == 48 && !m_mng.count(48)) {
        Bytes p(36, 0);
        PutU32(&p[0], m_freePreset);
        return {MakeMessage(2, 49, h.sequence, 0, m_issuedSession, p)};
    }
    if (h.mainType == 1 || h.mainType == 2 || h.mainType == 6 || h.mainType == 7) {
        // Looks for the exact sub type, then the entry under -1, then takes a default script. The
        // main type is not part of the key, so one script for sub type 19 covers both 2/19 and
        // 6/19.
        auto it = m_mng.find(h.subType);
        if (it == m_mng.end()) it = m_mng.find(-1);
        MngScript s = it == m_mng.end() ? MngScript{} : it->second;
        if (s.mode == MngScript::Mode::Silent) return {};
        uint8_t result = s.result;
        if (s.mode == MngScript::Mode::Busy22ThenAnswer) {
            // Counts requests by sub type and sequence. The first gets result 22, a repeat with
            // the same sequence gets the script's result, and a retry under a new sequence meets
            // 22 again.
            int& seen = m_seenSeq[(uint32_t(h.subType) << 16) | h.sequence];
            if (seen++ == 0) result = 22;
        }
        size_t size = MngReplySize(h.mainType, h.subType);
        Bytes p = Pattern(size, h.subType);
        // Makes the number in a 4-byte reply depend on the request: sequence 5 yields 1005, so
        // mixed-up answers show.
        if (size == 4) PutU32(&p[0], 1000u + h.sequence);
        // A scripted payload replaces the default as a whole and may have another length.
        if (!s.payload.empty()) p = s.payload;
        return {MakeMessage(h.mainType, uint16_t(h.subType + 1), h.sequence, result, m_issuedSession, p)};
    }
    return {};
}

void PlatformServer::AcceptLoop() {
    while (!m_stop) {
        // Joins finished connection threads on each pass, at most about 50 ms apart while no
        // client connects.
        ReapConnections(false);
        pollfd pfd{m_listen, POLLIN, 0};
        if (poll(&pfd, 1, 50) <= 0) continue;
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        int fd = accept4(m_listen, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC);
        if (fd < 0) continue;
        auto c = std::make_shared<Conn>();
        c->fd = fd;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
        c->peerAddress = text;
        c->peerPort = ntohs(from.sin_port);
        std::lock_guard<std::mutex> l(m_connMutex);
        // Set before the thread starts, since LogFromConn reads it there without a lock.
        c->id = m_nextConn++;
        c->thread = std::thread([this, c] { ConnLoop(c); });
        m_conns.push_back(c);
    }
}

// Takes the connections off the list under the lock but joins them outside it, so pushes are not
// held up by a slow join. With `all`, live connections are joined too; m_stop must be set first,
// or the join waits until the clients leave.
void PlatformServer::ReapConnections(bool all) {
    std::vector<std::shared_ptr<Conn>> dead;
    {
        std::lock_guard<std::mutex> l(m_connMutex);
        for (auto it = m_conns.begin(); it != m_conns.end();) {
            if (all || (*it)->done) {
                dead.push_back(*it);
                it = m_conns.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : dead)
        if (c->thread.joinable()) c->thread.join();
}

void PlatformServer::ConnLoop(std::shared_ptr<Conn> c) {
    uint8_t first = 0;
    // The byte that selects the protocol is already consumed, so it is passed on to the handler
    // that needs it.
    if (ReadExact(c->fd, &first, 1, &m_stop)) {
        if (first == '#') HandleFramed(c, first);
        else HandleHttp(c, std::string(1, char(first)));
    }
    {
        // Under writeMutex, so a push on another thread sees either an open descriptor or -1.
        std::lock_guard<std::mutex> lock(c->writeMutex);
        close(c->fd);
        c->fd = -1;
    }
    if (c->subKind) m_streams.Detach(c.get());
    // Set last: from here on the accept loop may join this thread, which has nothing left to do
    // but return.
    c->done = true;
}

// Reads messages until the link ends, a head is unusable or a stream handler takes over. The byte
// ConnLoop consumed is put back at the front of the first message and of no later one.
void PlatformServer::HandleFramed(const std::shared_ptr<Conn>& c, uint8_t first) {
    bool haveFirst = true;
    while (!m_stop) {
        Bytes msg(kHeadSize);
        size_t off = 0;
        if (haveFirst) {
            msg[0] = first;
            off = 1;
            haveFirst = false;
        }
        if (!ReadExact(c->fd, msg.data() + off, kHeadSize - off, &m_stop)) return;
        Head h;
        // The total counts head and payload. Below 48 the subtraction that gives the payload size
        // would wrap, and above the limit the resize could ask for far too much memory.
        if (!ParseHead(msg.data(), msg.size(), &h) || h.total < kHeadSize || h.total > kMaxTcpMessage) return;
        msg.resize(h.total);
        if (h.total > kHeadSize && !ReadExact(c->fd, msg.data() + kHeadSize, h.total - kHeadSize, &m_stop)) return;
        // Subscription messages are logged and answered on their own path, and the loop then goes
        // on reading the same link.
        if (h.mainType == 9) {
            HandleSubscription(c, std::move(msg), h);
            continue;
        }
        Received rec = LogFromConn(c, Transport::Tcp, h, std::move(msg));
        TcpHandler custom;
        TcpStreamHandler stream;
        {
            std::lock_guard<std::mutex> l(m_mutex);
            auto it = m_tcpHandlers.find(TypeKey(h.mainType, h.subType));
            if (it != m_tcpHandlers.end()) custom = it->second;
            auto st = m_streamHandlers.find(TypeKey(h.mainType, h.subType));
            if (st != m_streamHandlers.end()) stream = st->second;
        }
        // A stream handler wins over a plain one and has the link to itself. When it returns the
        // connection ends, and ConnLoop closes the descriptor.
        if (stream) {
            stream(rec, c->fd, &m_stop);
            return;
        }
        // A request without a reply leaves the link open for the next message; a failed write ends
        // it.
        std::optional<Bytes> reply = custom ? custom(rec) : DefaultTcpReply(rec, c);
        if (reply && !c->Write(*reply)) return;
    }
}

std::optional<Bytes> PlatformServer::DefaultTcpReply(const Received& r, const std::shared_ptr<Conn>& c) {
    const Head& h = r.head;
    // A unique_lock, because the status branch has to let go of the mutex before it may block.
    std::unique_lock<std::mutex> l(m_mutex);
    auto result = [&](uint8_t def) {
        auto it = m_tcpResult.find(TypeKey(h.mainType, h.subType));
        return it == m_tcpResult.end() ? def : it->second;
    };
    if (h.mainType == 1 && (h.subType == 19 || h.subType == 21))
        return MakeMessage(1, uint16_t(h.subType + 1), h.sequence, result(0), "", nullptr, 0);
    if (h.mainType == 2 && h.subType == 83) {
        auto it = m_mng.find(83);
        if (it == m_mng.end()) it = m_mng.find(-1);
        MngScript s = it == m_mng.end() ? MngScript{} : it->second;
        if (s.mode == MngScript::Mode::Silent) return std::nullopt;
        return MakeMessage(2, 84, h.sequence, s.result, m_issuedSession,
                           s.payload.empty() ? Pattern(2052, 83) : s.payload);
    }
    if (h.mainType == 2 && h.subType == 13) {
        // Copied before unlocking: in Hold mode this thread stays until the client leaves, and the
        // scripts must remain usable for the others.
        StatusScript s = m_status;
        l.unlock();
        if (s.mode == StatusScript::Mode::Hold) {
            uint8_t b;
            while (ReadExact(c->fd, &b, 1, &m_stop)) {}
            return std::nullopt;
        }
        uint32_t count = r.payloadSize() >= 8 ? GetU32(r.payload()) : 0;
        // Cuts a count that claims more than arrived. With 10 claimed and 72 payload bytes, (72 -
        // 8) / 32 leaves 2 entries, and the copy below stays within the payload.
        if (r.payloadSize() < 8 + size_t(count) * 32) count = uint32_t((r.payloadSize() - 8) / 32);
        // Leaves records out at the end of the answer, but never goes below zero.
        int records = std::max(0, int(count) - s.missingRecords);
        Bytes p(size_t(records) * 104, 0);
        for (int i = 0; i < records; ++i) {
            // Each record opens with the 32 bytes of its request entry, the last one forced to
            // zero to end the text, followed by its one-based number.
            std::memcpy(&p[size_t(i) * 104], r.payload() + 8 + size_t(i) * 32, 32);
            p[size_t(i) * 104 + 31] = 0;
            PutU32(&p[size_t(i) * 104 + 32], uint32_t(i + 1));
        }
        p.insert(p.end(), s.block.begin(), s.block.end());
        return MakeMessage(2, 14, h.sequence, s.result, "", p);
    }
    return std::nullopt;
}

namespace {
// The DevIDNO member of the JSON head in the request line, empty when absent.
std::string HeadDevIdno(const std::string& request) {
    // Only a match inside the request line counts, so the same key in a later header or in the
    // body gives an empty result. The key must be spelled exactly so, without spaces around the
    // colon.
    size_t line = request.find("\r\n");
    const std::string key = "\"DevIDNO\":\"";
    size_t at = request.find(key);
    if (at == std::string::npos || at > line) return {};
    at += key.size();
    size_t end = request.find('"', at);
    if (end == std::string::npos || end > line) return {};
    return request.substr(at, end - at);
}
// True when the peer has closed its side (nothing more to read, ever).
bool PeerClosed(int fd) {
    char ch;
    // Peeks without waiting, so bytes of a next request stay in the socket. A result of 0 is the
    // peer's close, while EAGAIN just means an idle link.
    ssize_t n = recv(fd, &ch, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}
}  // namespace

// Takes precedence over the general HTTP script for requests that name this device.
void PlatformServer::SetHttpFor(const std::string& devIdno, const HttpScript& s) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_httpFor[devIdno] = s;
}

void PlatformServer::SetHttpHold(bool on) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_httpHold = on;
    // Moving the mark to the next ticket frees all the requests held so far: with 3 and 4 waiting
    // the next ticket is 5, and both lie below it.
    if (!on) m_httpReleasedUpTo = m_httpNextTicket;
    m_httpCond.notify_all();
}

// Tickets below m_httpReleasedUpTo may go on. With 3, 4 and 5 held and the mark at 3, a count of 2
// moves it to 5 and leaves 5 waiting. A negative count releases all of them.
int PlatformServer::ReleaseHttp(int count) {
    std::lock_guard<std::mutex> l(m_mutex);
    int released = 0;
    for (uint64_t t : m_httpHeld) {
        if (count >= 0 && released >= count) break;
        // Already released, but its thread has not yet woken to remove it; counting it again would
        // free one request too few.
        if (t < m_httpReleasedUpTo) continue;
        m_httpReleasedUpTo = t + 1;
        ++released;
    }
    m_httpCond.notify_all();
    return released;
}

int PlatformServer::HeldHttp() const {
    std::lock_guard<std::mutex> l(m_mutex);
    int n = 0;
    for (uint64_t t : m_httpHeld) n += t >= m_httpReleasedUpTo;
    return n;
}

void PlatformServer::HandleHttp(const std::shared_ptr<Conn>& c, std::string text) {
    // Tied to the scope so that the counts are right on each of the many ways out of this
    // function.
    struct OpenCount {
        PlatformServer* s;
        explicit OpenCount(PlatformServer* server) : s(server) {
            int now = ++s->m_httpOpen;
            int max = s->m_httpMaxOpen.load();
            // Raises the maximum without a lock. A failed exchange reloads max, so the loop ends
            // when another thread has stored a value at least as high.
            while (now > max && !s->m_httpMaxOpen.compare_exchange_weak(max, now)) {}
        }
        ~OpenCount() {
            --s->m_httpOpen;
            ++s->m_httpClosed;
        }
    } open(this);
    while (!m_stop) {
        // Reads byte by byte so that nothing beyond the blank line is taken; the body is then read
        // by its declared length.
        while (text.find("\r\n\r\n") == std::string::npos) {
            if (text.size() > kMaxHttpHead) return;
            char ch;
            if (!ReadExact(c->fd, &ch, 1, &m_stop)) return;
            text.push_back(ch);
        }
        size_t headEnd = text.find("\r\n\r\n") + 4;
        size_t bodyLen = 0;
        size_t cl = text.find("Content-Length:");
        // The 15 skips the header name and its colon, and strtoul skips the blank after it. The
        // name is matched in this spelling only, and a match past the head is ignored.
        if (cl != std::string::npos && cl < headEnd) bodyLen = std::strtoul(text.c_str() + cl + 15, nullptr, 10);
        if (bodyLen > kMaxTcpMessage) return;
        size_t have = text.size() - headEnd;
        if (have < bodyLen) {
            std::string rest(bodyLen - have, '\0');
            if (!ReadExact(c->fd, rest.data(), rest.size(), &m_stop)) return;
            text += rest;
        }
        // Logged before a possible hold, so a test can find a request in the log while its answer
        // is still withheld.
        LogFromConn(c, Transport::Http, Head{}, Bytes(text.begin(), text.end()));
        HttpScript s;
        {
            std::unique_lock<std::mutex> l(m_mutex);
            auto it = m_httpFor.empty() ? m_httpFor.end() : m_httpFor.find(HeadDevIdno(text));
            s = it == m_httpFor.end() ? m_http : it->second;
            if (m_httpHold) {
                uint64_t ticket = m_httpNextTicket++;
                m_httpHeld.insert(ticket);
                bool gone = false;
                while (!m_stop && ticket >= m_httpReleasedUpTo) {
                    // Neither the peer's leaving nor m_stop signals this condition, so the wait
                    // ends every 20 ms to look at both. The mutex is free meanwhile.
                    m_httpCond.wait_for(l, std::chrono::milliseconds(20));
                    if (PeerClosed(c->fd)) {
                        gone = true;
                        break;
                    }
                }
                // Removed on all the ways out of the wait, so HeldHttp does not go on counting a
                // request whose client has left.
                m_httpHeld.erase(ticket);
                if (gone || m_stop) return;
            }
        }
        if (s.mode == HttpScript::Mode::Close) return;
        if (s.mode == HttpScript::Mode::Silent) {
            char ch;
            while (ReadExact(c->fd, &ch, 1, &m_stop)) {}
            return;
        }
        std::string reply;
        if (s.mode == HttpScript::Mode::Garbage) {
            reply = "garbage\r\n\r\n";
        } else {
            // A scripted contentLength goes out as it is and may disagree with the body, for
            // testing how a client copes with that.
            reply = s.statusLine + "\r\nContent-Type: text/html;charset=utf-8\r\nContent-Length: " +
                    (s.contentLength.empty() ? std::to_string(s.body.size()) : s.contentLength) + "\r\n\r\n" + s.body;
        }
        int pieces = std::max(1, s.pieces);
        // Rounded up so the reply fits the number of pieces: 100 bytes in 3 pieces go out as 34,
        // 34 and 32. The delay falls between pieces, not before the first.
        size_t step = (reply.size() + pieces - 1) / pieces;
        for (size_t off = 0; off < reply.size(); off += step) {
            if (off && s.pieceDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(s.pieceDelayMs));
            Bytes b(reply.begin() + off, reply.begin() + std::min(reply.size(), off + step));
            if (!c->Write(b)) return;
        }
        text.clear();
        char ch;
        // Waits for the first byte of a next request on the same link; until it comes, the
        // connection still counts as open.
        if (!ReadExact(c->fd, &ch, 1, &m_stop)) return;
        text.push_back(ch);
    }
}

// --- subscription links -------------------------------------------------------


Received PlatformServer::LogFromConn(const std::shared_ptr<Conn>& c, Transport transport, const Head& head,
                                     Bytes bytes) {
    Received rec;
    rec.transport = transport;
    rec.head = head;
    rec.bytes = std::move(bytes);
    rec.tick = platform::GetTickCount();
    rec.fromAddress = c->peerAddress;
    rec.fromPort = c->peerPort;
    rec.connection = c->id;
    rec.server = m_address;
    // The log gets a copy, as callers go on to use the returned message. On these links the entry
    // is made before the answer is decided, unlike in UdpLoop.
    m_log.Add(rec);
    return rec;
}

void PlatformServer::HandleSubscription(const std::shared_ptr<Conn>& c, Bytes msg, const Head& h) {
    Received rec = LogFromConn(c, Transport::Subscribe, h, std::move(msg));
    if (m_streams.Silent()) return;  // logged, never answered
    if (h.subType == 5) {
        c->Write(MakeMessage(9, 6, h.sequence, 0, h.session, nullptr, 0));
        return;
    }
    if (h.subType == 7) {
        // The payload must be exactly one 8-byte stream number; other sizes are ignored, and no
        // reply is sent either way.
        if (rec.payloadSize() == 8) {
            uint64_t stream;
            std::memcpy(&stream, rec.payload(), 8);
            m_streams.End(c, stream);
        }
        return;
    }
    if (h.subType != 1) return;
    uint8_t result = 0;
    int kind = 0;
    uint64_t stream = 0, last = 0;
    std::vector<std::string> devices;
    if (rec.payloadSize() < 8) {
        result = 2;
    } else {
        kind = int(GetU32(rec.payload()));
        uint32_t n = GetU32(rec.payload() + 4);
        // The entries, then the resume point (stream, last sequence delivered);
        // a subscribe without it asks for a new stream.
        const uint64_t entries = uint64_t(n) * 36 + 8;
        // The size must fit exactly: two devices take 8 + 72 = 80 bytes, or 96 with the resume
        // point. The sum is done in 64 bits, so a huge n cannot wrap into a match, and the loop
        // below stays inside the payload.
        if (entries != rec.payloadSize() && entries + 16 != rec.payloadSize()) {
            result = 2;
        } else {
            for (uint32_t i = 0; i < n; ++i) devices.push_back(GetText(rec.payload() + 8 + size_t(i) * 36, 32));
            if (entries + 16 == rec.payloadSize()) {
                std::memcpy(&stream, rec.payload() + entries, 8);
                std::memcpy(&last, rec.payload() + entries + 8, 8);
            }
        }
    }
    {
        std::lock_guard<std::mutex> l(m_mutex);
        // Applied to well-formed requests only, so a malformed one keeps result 2 whatever its
        // session is.
        if (result == 0 && m_requireIssued && !m_issued.count(h.session)) result = 1;
    }
    if (result != 0 || !m_sequences) {
        // Recorded before the reply is written, so a client that has its answer already shows in
        // SubscribeCount.
        if (result == 0) Subscribed(c, kind, devices, h.session);
        c->Write(MakeMessage(9, 2, h.sequence, result, h.session, nullptr, 0));
        return;
    }
    // The callback captures local variables by reference, so it has to run before Subscribe
    // returns.
    m_streams.Subscribe(c, kind, stream, last, [&](const SubscribeAnswer& a) {
        if (a.result == 0) Subscribed(c, kind, devices, h.session);
        Bytes p;
        if (a.result == 0) {
            // An accepted subscribe is answered with three 8-byte numbers: stream, next and
            // missed. A refusal carries no payload.
            p.resize(24);
            std::memcpy(&p[0], &a.stream, 8);
            std::memcpy(&p[8], &a.next, 8);
            std::memcpy(&p[16], &a.missed, 8);
        }
        c->Write(MakeMessage(9, 2, h.sequence, a.result, h.session, p));
    });
}

void PlatformServer::Subscribed(const std::shared_ptr<Conn>& c, int kind, const std::vector<std::string>& devices,
                                const std::string& session) {
    {
        std::lock_guard<std::mutex> l(m_mutex);
        // Kept per kind and not per link: a later subscribe replaces the device list and session,
        // while the count keeps growing.
        KindState& k = m_subs[kind];
        k.devices = devices;
        k.session = session;
        k.count++;
    }
    // The exchange returns the previous kind, so the send timeout is set once, at the link's first
    // subscribe.
    if (c->subKind.exchange(kind) == 0) {
        // A client that stops reading holds a pushing thread two seconds at most.
        timeval tv{2, 0};
        std::lock_guard<std::mutex> lock(c->writeMutex);
        if (c->fd >= 0) setsockopt(c->fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    }
}

std::vector<std::string> PlatformServer::SubscribedDevices(int kind) const {
    std::lock_guard<std::mutex> l(m_mutex);
    auto it = m_subs.find(kind);
    return it == m_subs.end() ? std::vector<std::string>{} : it->second.devices;
}

int PlatformServer::SubscribeCount(int kind) const {
    std::lock_guard<std::mutex> l(m_mutex);
    auto it = m_subs.find(kind);
    return it == m_subs.end() ? 0 : it->second.count;
}

std::string PlatformServer::SubscribedSession(int kind) const {
    std::lock_guard<std::mutex> l(m_mutex);
    auto it = m_subs.find(kind);
    return it == m_subs.end() ? std::string{} : it->second.session;
}

int PlatformServer::PushRecord(int kind, const Bytes& record) {
    // With sequences off the record goes out as a plain 9/3 message, and links not subscribed at
    // that moment miss it.
    if (!m_sequences) return m_streams.Silent() ? 0 : PushRaw(kind, MakeMessage(9, 3, 0, 0, "", record));
    return m_streams.Push(kind, {record});
}

int PlatformServer::PushRecords(int kind, const std::vector<Bytes>& records) {
    if (!m_sequences) {
        // Joins the messages into one buffer, so each link gets the batch in a single Write. The
        // result of this branch counts links reached, not records.
        Bytes all;
        for (const Bytes& r : records) {
            Bytes m = MakeMessage(9, 3, 0, 0, "", r);
            all.insert(all.end(), m.begin(), m.end());
        }
        return m_streams.Silent() || all.empty() ? 0 : PushRaw(kind, all);
    }
    return m_streams.Push(kind, records);
}

void PlatformServer::SetSubscriptionBacklog(size_t maxRecords, uint32_t maxAgeTicks) {
    m_streams.SetLimits(maxRecords, maxAgeTicks);
}
void PlatformServer::SetSubscriptionSentHeld(size_t records) { m_streams.SetSentHeld(records); }
void PlatformServer::SetSubscriptionSequences(bool on) { m_sequences = on; }
void PlatformServer::SetSubscriptionSilent(bool on) { m_streams.SetSilent(on); }
void PlatformServer::KeepSentRecords(bool on) { m_streams.KeepSent(on); }
std::vector<SentRecord> PlatformServer::SentRecords(int kind) const { return m_streams.Sent(kind); }
size_t PlatformServer::StreamCount(int kind) const { return m_streams.StreamCount(kind); }

int PlatformServer::PushRaw(int kind, const Bytes& msg) {
    // Targets are copied under m_connMutex and written to after it is released, because a client
    // that does not read can block a write while the accept loop needs that lock. The shared
    // pointers keep a connection valid if it is reaped meanwhile.
    std::vector<std::shared_ptr<Conn>> targets;
    {
        std::lock_guard<std::mutex> l(m_connMutex);
        for (auto& c : m_conns)
            if (!c->done && c->subKind == kind) targets.push_back(c);
    }
    int n = 0;
    for (auto& c : targets)
        if (c->Write(msg)) ++n;
    return n;
}

int PlatformServer::SubscriberCount(int kind) const {
    std::lock_guard<std::mutex> l(m_connMutex);
    int n = 0;
    for (auto& c : m_conns)
        if (!c->done && c->subKind == kind) ++n;
    return n;
}

// Cuts links that have subscribed and leaves plain framed and HTTP ones alone. Each link's own
// thread then does the closing and detaching. m_connMutex is taken before writeMutex here; code
// that needs both must keep that order to avoid a deadlock.
void PlatformServer::DropSubscriptionLinks() {
    std::lock_guard<std::mutex> l(m_connMutex);
    for (auto& c : m_conns) {
        std::lock_guard<std::mutex> lock(c->writeMutex);
        if (c->subKind && c->fd >= 0) shutdown(c->fd, SHUT_RDWR);
    }
}

}  // namespace fleetsim
