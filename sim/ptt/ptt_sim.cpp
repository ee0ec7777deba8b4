/*
 * Plays two test servers: one answers "%%dc" datagrams over UDP, the other HTTP requests over TCP.
 * A datagram passes from the receive thread through the parser and the inbound loss script into
 * the packet log; Handle then builds a reply from the settings and Emit runs it through the
 * outbound script. The HTTP side accepts on one thread, serves each connection on its own thread,
 * logs the request and frames the best matching route. In both classes a mutex guards settings and
 * logs while the server runs. The clocks are set without it, so they belong before Start.
 */
#include "ptt_sim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>

#include "platform/net/Socket.h"

namespace pttsim {

namespace {
// Real steady time drives the timeouts even when a test clock is installed; that clock affects
// just the time stamps.
int64_t RealMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// The port goes in and out: 0 asks for an ephemeral port and is replaced by the number that was
// bound. On failure it keeps its old value.
int UdpOn127(int &port) {
    platform::net::SocketOptions plain;
    plain.nonBlocking = false;
    plain.reuseAddr = false;
    int s = platform::net::BindUdp(platform::net::Loopback(uint16_t(port)), plain);
    if (s < 0) return -1;
    port = platform::net::LocalPort(s);
    return s;
}
}  // namespace

// The four digits count the text between them and the closing '#': after "%%dc0024" the text fills
// bytes 8 to 31 and '#' stands at 32. Adjacent commas give empty fields. A packet refused for
// having fewer than five fields has already filled raw and fields, but its command is still unset.
bool ReadTalkPacket(const std::string &raw, TalkPacket &p) {
    if (raw.size() < 10 || raw.compare(0, 4, "%%dc") != 0) return false;
    int len = 0;
    for (int i = 4; i < 8; ++i) {
        if (!isdigit(static_cast<unsigned char>(raw[size_t(i)]))) return false;
        len = len * 10 + (raw[size_t(i)] - '0');
    }
    // The size test comes first, so a datagram cut short is refused without reading past its end.
    if (size_t(8 + len) >= raw.size() || raw[size_t(8 + len)] != '#') return false;
    std::string text = raw.substr(8, size_t(len));
    if (text.empty() || text[0] != ',') return false;
    p.raw = raw;
    p.fields.clear();
    size_t pos = 1;
    for (;;) {
        size_t c = text.find(',', pos);
        if (c == std::string::npos) {
            p.fields.push_back(text.substr(pos));
            break;
        }
        p.fields.push_back(text.substr(pos, c - pos));
        pos = c + 1;
    }
    // Sequence, command, id, extra and time must be there; the fields of a body start at index 5.
    if (p.fields.size() < 5) return false;
    p.sequence = atoi(p.fields[0].c_str());
    p.letter = p.fields[1].empty() ? 0 : p.fields[1][0];
    // "C803" gives 803. An empty field or a lone letter gives 0, which Loop logs but does not hand
    // to Handle.
    p.command = p.fields[1].size() > 1 ? atoi(p.fields[1].c_str() + 1) : 0;
    return true;
}

// The body is joined straight to the time stamp, so it needs its own leading comma to open field
// 5. With sequence 5, command 100, id "A" and neither extra nor body, the text has 24 characters
// and the packet starts with "%%dc0024".
std::string BuildTalkPacket(int sequence, int command, const std::string &id, const std::string &extra,
                            const std::string &body) {
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char ts[32];
    // tm_year counts from 1900 and tm_mon from 0, so January 2024 is held as 124 and 0 and written
    // as "2401".
    snprintf(ts, sizeof(ts), "%02d%02d%02d %02d%02d%02d", t.tm_year % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour,
             t.tm_min, t.tm_sec);
    std::string text = "," + std::to_string(sequence) + ",C" + std::to_string(command) + "," + id + "," + extra +
                       "," + ts + body;
    char len[8];
    snprintf(len, sizeof(len), "%04d", int(text.size()));
    return std::string("%%dc") + len + text + "#";
}

// ---------------------------------------------------------------- talk server
TalkServer::TalkServer() = default;
TalkServer::~TalkServer() { Stop(); }

int64_t TalkServer::Now() const { return m_clock ? m_clock() : RealMs(); }

// Binds both sockets before the thread starts, since Loop reads m_sock without a lock. If just one
// bind works, that socket stays open until Stop or the destructor closes it.
bool TalkServer::Start(int port) {
    m_port = port;
    m_sock = UdpOn127(m_port);
    m_foreign = UdpOn127(m_foreignPort);
    if (m_sock < 0 || m_foreign < 0) return false;
    m_stop = false;
    m_thread = std::thread([this] { Loop(); });
    return true;
}

// The thread is joined before the sockets are closed, so Loop can't poll a descriptor number that
// has been given to something else. A second call finds nothing to join or close.
void TalkServer::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_sock >= 0) close(m_sock);
    if (m_foreign >= 0) close(m_foreign);
    m_sock = m_foreign = -1;
}

// One lock covers the whole set, so a login reply can't mix old and new values.
void TalkServer::SetLogin(bool answer, int result, int group, int terminal, const std::string &list, int infoPort) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_loginAnswer = answer;
    m_loginResult = result;
    m_group = group;
    m_terminal = terminal;
    m_list = list;
    m_infoPort = infoPort;
}

void TalkServer::SetAnswer(int command, Answer a) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_answers[command] = a;
}

// The function runs on the receive thread with m_mutex held. It must not call methods that take
// the same lock, such as Packets or Count, or the thread would block on itself.
void TalkServer::SetInboundDrop(std::function<bool(const TalkPacket &)> fn) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_dropIn = std::move(fn);
}

// Also called under m_mutex, with the same limit. It runs on the receive thread for replies and on
// the caller's thread for notices.
void TalkServer::SetOutboundScript(std::function<Action(const std::string &)> fn) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_script = std::move(fn);
}

void TalkServer::Loop() {
    char buf[65536];
    while (!m_stop) {
        pollfd p{m_sock, POLLIN, 0};
        // The 20 ms limit lets the loop look at m_stop again when no traffic comes, which bounds
        // how long Stop waits here.
        if (poll(&p, 1, 20) <= 0) continue;
        sockaddr_in from{};
        socklen_t fl = sizeof(from);
        ssize_t n = recvfrom(m_sock, buf, sizeof(buf), 0, reinterpret_cast<sockaddr *>(&from), &fl);
        if (n <= 0) continue;
        TalkPacket pk;
        pk.at = Now();
        if (!ReadTalkPacket(std::string(buf, size_t(n)), pk)) {
            // Unreadable datagrams are kept in the log as well, with command 0, so a test can
            // inspect them.
            pk.raw.assign(buf, size_t(n));
        }
        {
            std::lock_guard<std::mutex> g(m_mutex);
            // The sender is noted before the loss script decides, so even a dropped datagram makes
            // it the target of later sends. The address stays in network byte order, while the
            // port is converted to host order.
            m_peerAddr = from.sin_addr.s_addr;
            m_peerPort = ntohs(from.sin_port);
            if (m_dropIn && m_dropIn(pk)) pk.dropped = true;
            // Logged before any reply goes out: a client that has its reply can count on the
            // request being in Packets.
            m_packets.push_back(pk);
        }
        m_cv.notify_all();
        if (!pk.dropped && pk.command) Handle(pk);
    }
}

// Replies use command 100 with the sequence and id of the request, and name the answered command
// in a "V" field. Silent settings and commands outside the handled set end without a reply.
void TalkServer::Handle(TalkPacket &p) {
    std::string reply;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_silent) return;
        const std::string id = p.fields.size() > 2 ? p.fields[2] : "";
        if (p.command == 101) {
            if (!m_loginAnswer) return;
            reply = BuildTalkPacket(p.sequence, 100, id, "",
                                    ",V101,0,0," + std::to_string(m_loginResult) + "," + std::to_string(m_group) +
                                        "," + std::to_string(m_terminal) + "," + m_list + "," +
                                        std::to_string(m_infoPort) + ",");
        } else if (p.command == 109) {
            if (!m_answer109) return;
            reply = BuildTalkPacket(p.sequence, 100, id, "", ",V109,0,0,1,,");
        } else if (p.command >= 801 && p.command <= 808) {
            Answer a;
            // A command with no stored answer gets the defaults of Answer: not silent, result 1,
            // no extra.
            auto it = m_answers.find(p.command);
            if (it != m_answers.end()) a = it->second;
            if (a.silent) return;
            std::string extra = a.extra;
            // Field 5 is the first body field of the packet. If it is "3", the reply ends in
            // ",V803,0,0,1,|3,", and the configured extra is replaced.
            if (p.command == 803 && m_ack803 && p.fields.size() > 5) extra = "|" + p.fields[5];
            reply = BuildTalkPacket(p.sequence, 100, id, "",
                                    ",V" + std::to_string(p.command) + ",0,0," + std::to_string(a.result) + "," +
                                        extra + ",");
        } else {
            return;
        }
    }
    // Called after the lock's scope has closed, because Emit takes the same non-recursive mutex.
    Emit(reply);
}

// Held datagrams wait until a later one is not held, and then follow it. If A is held and B is
// sent, the order is B, A; if B is duplicated, it is B, B, A; if B is dropped, A still goes out.
void TalkServer::Emit(const std::string &d) {
    Action act = kSend;
    std::vector<std::string> out;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_script) act = m_script(d);
        if (act == kHold) {
            m_held.push_back(d);
            return;
        }
        if (act == kSend || act == kDuplicate) out.push_back(d);
        if (act == kDuplicate) out.push_back(d);
        for (auto &h : m_held) out.push_back(h);   // held ones go after: reordered
        m_held.clear();
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        to.sin_addr.s_addr = m_peerAddr;
        to.sin_port = htons(uint16_t(m_peerPort));
    }
    // Sent outside the lock from a local list, so the network call doesn't keep other threads from
    // the settings or the log.
    for (auto &x : out) sendto(m_sock, x.data(), x.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
}

bool TalkServer::SendNotice(int command, int sequence, const std::string &body, bool foreign) {
    return SendRaw(BuildTalkPacket(sequence, command, "", "", body), foreign);
}

// The foreign path uses the second socket, so the datagram arrives from another source port, and
// it bypasses the outbound script. Both paths return false until a first datagram has shown where
// the peer is. On the normal path true means handed to Emit, even if the script then holds or
// drops it.
bool TalkServer::SendRaw(const std::string &d, bool foreign) {
    if (!foreign) {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            if (!m_peerPort) return false;
        }
        Emit(d);
        return true;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (!m_peerPort) return false;
        to.sin_addr.s_addr = m_peerAddr;
        to.sin_port = htons(uint16_t(m_peerPort));
    }
    return sendto(m_foreign, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)) ==
           ssize_t(d.size());
}

std::vector<TalkPacket> TalkServer::Packets() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_packets;
}

std::vector<TalkPacket> TalkServer::PacketsOf(int command, bool includeDropped) {
    std::lock_guard<std::mutex> g(m_mutex);
    std::vector<TalkPacket> r;
    for (auto &p : m_packets)
        if (p.command == command && (includeDropped || !p.dropped)) r.push_back(p);
    return r;
}

size_t TalkServer::Count(int command) { return PacketsOf(command).size(); }

// Empties the log alone; the peer, the settings and the held datagrams stay.
void TalkServer::Clear() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_packets.clear();
}

// The predicate runs on the caller's thread without the lock, so it may call Count or Packets. The
// last check catches a change made during the final sleep.
bool TalkServer::WaitFor(const std::function<bool()> &pred, int realMs) {
    int64_t end = RealMs() + realMs;
    while (RealMs() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

// ---------------------------------------------------------------- info server
InfoServer::InfoServer() = default;
InfoServer::~InfoServer() { Stop(); }

int64_t InfoServer::Now() const { return m_clock ? m_clock() : RealMs(); }

bool InfoServer::Start() {
    platform::net::SocketOptions o;
    o.nonBlocking = false;
    m_listen = platform::net::ListenTcp(platform::net::Loopback(0), 16, o);
    if (m_listen < 0) return false;
    m_port = platform::net::LocalPort(m_listen);
    m_stop = false;
    m_thread = std::thread([this] { AcceptLoop(); });
    return true;
}

// The accept thread is joined first because it is the one that adds to m_conns; after that the
// list can be walked without a lock.
void InfoServer::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    for (auto &t : m_conns)
        if (t.joinable()) t.join();
    m_conns.clear();
    if (m_listen >= 0) close(m_listen);
    m_listen = -1;
}

void InfoServer::SetRoute(const std::string &prefix, Response r) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_routes[prefix] = std::move(r);
}

std::vector<InfoServer::Request> InfoServer::Requests() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_requests;
}

bool InfoServer::WaitFor(const std::function<bool()> &pred, int realMs) {
    int64_t end = RealMs() + realMs;
    while (RealMs() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

void InfoServer::AcceptLoop() {
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Threads of finished connections stay in the list until Stop joins them.
        m_conns.emplace_back([this, fd] { Serve(fd); });
    }
}

std::string InfoServer::Frame(const Response &r) {
    auto H = [&](const char *name) {
        std::string n = name;
        if (r.lowerCaseHeaders)
            for (char &c : n) c = char(tolower(static_cast<unsigned char>(c)));
        return n;
    };
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + (r.status == 200 ? " OK" : " Not Found") + "\r\n";
    out += H("Content-Type") + ": application/json\r\n";
    // Any status but 200 is framed by length, whatever framing the route asks for.
    if (r.status != 200) {
        out += H("Content-Length") + ": " + std::to_string(r.body.size()) + "\r\n\r\n" + r.body;
        return out;
    }
    switch (r.framing) {
    case kLength:
        out += H("Content-Length") + ": " + std::to_string(r.body.size()) + "\r\n\r\n" + r.body;
        break;
    case kChunked: {
        out += H("Transfer-Encoding") + ": chunked\r\n\r\n";
        size_t n = size_t(r.chunks < 1 ? 1 : r.chunks);
        // Rounds up, so 10 bytes in 3 chunks go as 4, 4 and 2. A short body may need fewer chunks
        // than asked: 4 bytes in 3 go as 2 and 2. An empty body skips the loop and leaves just the
        // closing zero chunk.
        size_t per = (r.body.size() + n - 1) / n;
        for (size_t pos = 0; pos < r.body.size(); pos += per) {
            std::string part = r.body.substr(pos, per);
            char len[16];
            // Chunk sizes are hexadecimal in HTTP/1.1: 26 bytes are announced as "1a".
            snprintf(len, sizeof(len), "%zx", part.size());
            out += std::string(len) + "\r\n" + part + "\r\n";
        }
        out += "0\r\n\r\n";
        break;
    }
    case kClose:
        // No length is given here; the client learns the body's end when Serve closes the
        // connection.
        out += H("Connection") + ": close\r\n\r\n" + r.body;
        break;
    }
    return out;
}

// Handles requests one after another on the same connection. Each answer renews the ten-second
// idle limit, while a partly received head does not. The descriptor belongs to this thread, which
// closes it on the way out.
void InfoServer::Serve(int fd) {
    std::string in;
    char buf[8192];
    int64_t idleEnd = RealMs() + 10000;
    while (!m_stop && RealMs() < idleEnd) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) break;
        in.append(buf, size_t(n));
        // Searches the gathered bytes rather than the last read, since the blank line may be split
        // between two reads.
        size_t he = in.find("\r\n\r\n");
        if (he == std::string::npos) continue;
        Request rq;
        rq.at = Now();
        std::string head = in.substr(0, he);
        size_t le = head.find("\r\n");
        rq.line = head.substr(0, le);
        // The path lies between the first and last space: "GET /a?x=1 HTTP/1.1" has them at 3 and
        // 10, giving "/a?x=1". With fewer than two spaces, method and path stay empty.
        size_t s1 = rq.line.find(' '), s2 = rq.line.rfind(' ');
        if (s1 != std::string::npos && s2 > s1) {
            rq.method = rq.line.substr(0, s1);
            rq.path = rq.line.substr(s1 + 1, s2 - s1 - 1);
        }
        size_t pos = le == std::string::npos ? head.size() : le + 2;
        while (pos < head.size()) {
            size_t e = head.find("\r\n", pos);
            if (e == std::string::npos) e = head.size();
            std::string line = head.substr(pos, e - pos);
            rq.headerLines.push_back(line);
            size_t c = line.find(':');
            if (c != std::string::npos) {
                std::string name = line.substr(0, c);
                for (char &ch : name) ch = char(tolower(static_cast<unsigned char>(ch)));
                size_t v = line.find_first_not_of(' ', c + 1);
                // When a name is repeated, the map keeps the last value, while headerLines keeps
                // both lines.
                rq.headers[name] = v == std::string::npos ? "" : line.substr(v);
            }
            pos = e + 2;
        }
        size_t need = 0;
        if (rq.headers.count("content-length")) need = size_t(atol(rq.headers["content-length"].c_str()));
        while (in.size() < he + 4 + need && !m_stop) {
            pollfd q{fd, POLLIN, 0};
            if (poll(&q, 1, 20) <= 0) continue;
            ssize_t k = recv(fd, buf, sizeof(buf), 0);
            if (k <= 0) break;
            in.append(buf, size_t(k));
        }
        rq.body = in.substr(he + 4, need);
        in.erase(0, std::min(in.size(), he + 4 + need));
        Response r;
        r.status = 404;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            size_t best = 0;
            for (auto &kv : m_routes)
                if (rq.path.compare(0, kv.first.size(), kv.first) == 0 && kv.first.size() >= best) {
                    best = kv.first.size();
                    r = kv.second;
                }
            // Recorded before the answer is sent, so a client that has its answer can be checked
            // against Requests.
            m_requests.push_back(rq);
        }
        m_cv.notify_all();
        std::string out = Frame(r);
        size_t piece = r.pieceBytes ? r.pieceBytes : out.size();
        for (size_t o = 0; o < out.size(); o += piece) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that would end the process.
            send(fd, out.data() + o, std::min(piece, out.size() - o), MSG_NOSIGNAL);
            if (r.pieceBytes) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (r.framing == kClose || r.status != 200) break;
        idleEnd = RealMs() + 10000;
    }
    close(fd);
}

}  // namespace pttsim
