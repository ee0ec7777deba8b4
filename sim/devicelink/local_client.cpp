// The local client (see local_client.h).
#include "local_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/net/Socket.h"

namespace devsim {

namespace {
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

// The request's own arguments start at field 5, after a field 3 that stays empty.
// LocalRequest(101, {"7"}) gives the text ",1,C101,ID1,,YYMMDD HHMMSS,7", which is 28 characters.
std::string LocalRequest(int command, const std::vector<std::string> &args, int seq, const std::string &id) {
    std::vector<std::string> f = {std::to_string(seq), "C" + std::to_string(command), id, "", NowText()};
    f.insert(f.end(), args.begin(), args.end());
    return BuildPacket(f);
}

// Port 0 lets the system pick a free port. Broadcasting has to be switched on before Send can
// reach a loopback broadcast address. The socket blocks, so Receive relies on poll for its time
// limit.
LocalUdpClient::LocalUdpClient() {
    platform::net::SocketOptions plain;
    plain.nonBlocking = false;
    plain.reuseAddr = false;
    m_fd = platform::net::BindUdp(platform::net::Loopback(0), plain);
    if (m_fd >= 0) platform::net::SetBroadcast(m_fd);
}

LocalUdpClient::~LocalUdpClient() {
    if (m_fd >= 0) close(m_fd);
}

bool LocalUdpClient::Send(const std::string &p, const std::string &address, int port) {
    // Only loopback destinations: this client never leaves the machine.
    if (address.rfind("127.", 0) != 0) return false;
    platform::net::Ipv4Address to;
    if (!platform::net::ParseDotted(address.c_str(), uint16_t(port), to)) return false;
    sockaddr_in a = to.ToSockaddr();
    return sendto(m_fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == ssize_t(p.size());
}

// Takes one datagram per call and hands out its first packet. A datagram with no packet in it is
// used up and gives false at once, without waiting out the rest of the time.
bool LocalUdpClient::Receive(Packet &out, int timeoutMs, std::string *from) {
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[65536];
    platform::net::Ipv4Address sender;
    int n = platform::net::RecvFrom(m_fd, buf, int(sizeof(buf)), &sender);
    if (n <= 0) return false;
    if (from) *from = sender.Text();
    std::string b(buf, size_t(n));
    std::vector<Packet> ps = ExtractPackets(b);
    if (ps.empty()) return false;
    out = ps[0];
    return true;
}

LocalTcpClient::~LocalTcpClient() { Close(); }

void LocalTcpClient::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

// Starts from a clean state: bytes, frames or a closed mark left from an earlier connection would
// otherwise be read as part of the new one.
bool LocalTcpClient::Connect(int port) {
    Close();
    m_fd = platform::net::CreateTcp();
    if (m_fd >= 0) platform::net::SetBlocking(m_fd);
    m_closed = false;
    m_buf.clear();
    m_frames.clear();
    return m_fd >= 0 && platform::net::StartConnect(m_fd, platform::net::Loopback(uint16_t(port))) == 0;
}

bool LocalTcpClient::Send(const std::string &b) {
    // MSG_NOSIGNAL turns a write to a connection the device has closed into a plain false; without
    // it SIGPIPE could end the test process.
    return m_fd >= 0 && send(m_fd, b.data(), b.size(), MSG_NOSIGNAL) == ssize_t(b.size());
}

bool LocalTcpClient::SendFrame(uint16_t type, const std::string &payload) { return Send(MediaFrameBytes(type, payload)); }

// Adds at most one read to m_buf. False means either time-out or close, and callers tell them
// apart by m_closed, which stays set until the next Connect.
bool LocalTcpClient::Fill(int timeoutMs) {
    if (m_fd < 0 || m_closed) return false;
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[65536];
    ssize_t n = recv(m_fd, buf, sizeof(buf), 0);
    if (n <= 0) {
        m_closed = true;
        return false;
    }
    m_buf.append(buf, size_t(n));
    return true;
}

// Call this before ReadFrames or WaitClosed: TakeFrames throws away bytes that do not begin with
// "@@", so it would eat the reply.
bool LocalTcpClient::ReadReply(Packet &out, int timeoutMs) {
    int64_t end = NowMs() + timeoutMs;
    for (;;) {
        // The reply is the first thing on the connection.
        if (m_buf.size() >= 8 && m_buf.compare(0, 4, "$$dc") == 0) {
            int len = std::atoi(m_buf.substr(4, 4).c_str());
            // The 9 is four marker bytes, four digits and the closing "#": a length of 0028 needs
            // 37 bytes. What follows them stays in m_buf for TakeFrames.
            if (m_buf.size() >= size_t(len) + 9) {
                std::string one = m_buf.substr(0, size_t(len) + 9);
                m_buf.erase(0, size_t(len) + 9);
                std::vector<Packet> ps = ExtractPackets(one);
                if (ps.empty()) return false;
                out = ps[0];
                return true;
            }
        } else if (m_buf.size() >= 4) {
            return false;   // something else came first
        }
        int64_t left = end - NowMs();
        if (left <= 0 || !Fill(int(left)) ) {
            if (m_closed || NowMs() >= end) return false;
        }
    }
}

void LocalTcpClient::TakeFrames() {
    for (;;) {
        if (m_buf.size() < 8) return;
        if (m_buf[0] != '@' || m_buf[1] != '@') {
            // Drops one byte at a time until a marker is in front, so stray bytes between frames
            // do not stop the reader.
            m_buf.erase(0, 1);
            continue;
        }
        uint32_t len = LE32(m_buf, 4);
        if (m_buf.size() < 8 + size_t(len)) return;
        MediaFrame f;
        f.type = uint16_t(uint8_t(m_buf[2]) | (uint8_t(m_buf[3]) << 8));
        f.payload = m_buf.substr(8, len);
        f.at = NowMs();
        m_frames.push_back(f);
        m_buf.erase(0, 8 + size_t(len));
    }
}

// The predicate sees every frame since Connect, not just new ones, and is asked once before any
// reading. The result refers to m_frames itself, so later reads extend it and Connect empties it.
const std::vector<MediaFrame> &LocalTcpClient::ReadFrames(
    const std::function<bool(const std::vector<MediaFrame> &)> &pred, int timeoutMs) {
    int64_t end = NowMs() + timeoutMs;
    TakeFrames();
    while (!pred(m_frames) && !m_closed) {
        int64_t left = end - NowMs();
        if (left <= 0) break;
        Fill(int(std::min<int64_t>(left, 50)));
        TakeFrames();
    }
    return m_frames;
}

bool LocalTcpClient::WaitClosed(int timeoutMs) {
    int64_t end = NowMs() + timeoutMs;
    while (!m_closed && NowMs() < end) {
        // A close shows up only through reading, so incoming data must be drained here; frames met
        // on the way are kept for ReadFrames.
        Fill(20);
        TakeFrames();
    }
    return m_closed;
}

}  // namespace devsim
