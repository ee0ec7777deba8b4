/*
 * Plays a UDP server on loopback for tests: one thread records each datagram, passes it to the
 * installed handler and sends back the replies the handler returns. A second socket lets a reply
 * come from a port the client didn't address. The mutex guards the record and the handler, and the
 * condition variable wakes WaitReceived. The static functions build reply bytes that a handler can
 * return.
 */
#include "sim/media/FakeDirServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/net/Socket.h"

namespace sim {

namespace {

int bindLoopbackUdp(uint16_t* port) {
    platform::net::SocketOptions o;
    o.nonBlocking = false;
    o.reuseAddr = false;
    // Room for the bursts of a benchmark that starts a thousand jobs at once.
    o.recvBuffer = 4 << 20;
    int fd = platform::net::BindUdp(platform::net::Loopback(0), o);
    if (fd < 0) return -1;
    if (port) *port = platform::net::LocalPort(fd);
    return fd;
}

// Writes a 48-byte head, zero where nothing is set. Numbers are copied in host byte order; `total`
// covers head and payload, so a payload of 208 gives 256.
void putHead(std::string& out, uint16_t seq, uint8_t result, uint32_t total) {
    out.assign(48, '\0');
    out[0] = 0x23;
    out[1] = 0x08;
    memcpy(&out[2], &seq, 2);
    out[4] = static_cast<char>(result);
    out[5] = 3;
    uint16_t sub = 2;
    memcpy(&out[6], &sub, 2);
    memcpy(&out[8], &total, 4);
}

}  // namespace

FakeDirServer::FakeDirServer() = default;
FakeDirServer::~FakeDirServer() { Stop(); }

// If only one socket could be bound, it stays open until Stop closes it.
bool FakeDirServer::Start() {
    m_fd = bindLoopbackUdp(&m_port);
    m_otherFd = bindLoopbackUdp(nullptr);
    if (m_fd < 0 || m_otherFd < 0) return false;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void FakeDirServer::Stop() {
    m_stop = true;
    // Joined before the sockets are closed, as Run still polls and sends on them.
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) close(m_fd);
    if (m_otherFd >= 0) close(m_otherFd);
    m_fd = m_otherFd = -1;
}

void FakeDirServer::SetHandler(Handler h) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_handler = std::move(h);
}

std::vector<DirDatagram> FakeDirServer::Received() {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_received;
}

size_t FakeDirServer::ReceivedCount() {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_received.size();
}

// `n` is a total over everything recorded, not a number of new datagrams; false means the time ran
// out first.
bool FakeDirServer::WaitReceived(size_t n, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lk(m_mutex);
    return m_cond.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return m_received.size() >= n; });
}

void FakeDirServer::Run() {
    std::vector<char> buf(65536);
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        DirDatagram d;
        socklen_t l = sizeof(d.from);
        ssize_t n = recvfrom(m_fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&d.from), &l);
        if (n < 0) continue;
        d.bytes.assign(buf.data(), static_cast<size_t>(n));
        Handler h;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            // Recorded before the handler runs, so a waiter may wake before any reply has been
            // sent.
            m_received.push_back(d);
            // Copied so that the handler runs without the lock and may itself call Received or
            // SetHandler.
            h = m_handler;
        }
        m_cond.notify_all();
        if (!h) continue;
        for (const DirReply& r : h(d)) {
            // Delays add up, since one thread sends everything: replies with 100 and 50 leave
            // after about 100 and 150 ms. New datagrams wait in the socket buffer meanwhile.
            if (r.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(r.delayMs));
            sendto(r.fromOtherPort ? m_otherFd : m_fd, r.bytes.data(), r.bytes.size(), 0,
                   reinterpret_cast<const sockaddr*>(&d.from), sizeof(d.from));
        }
    }
}

uint16_t FakeDirServer::SequenceOf(const std::string& request) {
    uint16_t s = 0;
    if (request.size() >= 4) memcpy(&s, request.data() + 2, 2);
    return s;
}

std::string FakeDirServer::MakeReply(uint16_t seq, uint8_t result, int payloadLen, uint32_t codec,
                                     const char* addr1, uint16_t port) {
    std::string out;
    putHead(out, seq, result, static_cast<uint32_t>(48 + payloadLen));
    std::string payload(static_cast<size_t>(payloadLen), '\0');
    // 208 is where the last field ends (204 + 4). A shorter payload stays all zero, and codec,
    // address and port are ignored.
    if (payloadLen >= 208) {
        // Loopback texts only: a session that walked these candidates
        // would connect to them.
        strncpy(&payload[4], "127.0.0.9", 63);            // LAN text
        // Must follow the first copy, whose zero padding covers these bytes. The first text and
        // its terminator fill 4 to 13, so this one starts at 14.
        strncpy(&payload[4 + 10], "127.0.0.10", 63 - 10);  // second LAN text
        strncpy(&payload[132], addr1 ? addr1 : "", 31);
        strncpy(&payload[164], "127.0.0.11", 31);
        memcpy(&payload[198], &port, 2);
        memcpy(&payload[204], &codec, 4);
    }
    return out + payload;
}

std::string FakeDirServer::MakeExtendedReply(uint16_t seq, uint32_t codec, const char* path1, int8_t number,
                                             const char* path2, int8_t streamFlag) {
    std::string out = MakeReply(seq, 0, 432, codec);
    char* p = &out[48];
    // A path of 32 characters or more fills its field with no terminating zero, directly before
    // the number at 400; the second path has 128 bytes, up to 368.
    strncpy(p + 368, path1, 32);
    strncpy(p + 240, path2, 128);
    p[400] = static_cast<char>(number);
    p[401] = static_cast<char>(streamFlag);
    return out;
}

}  // namespace sim
