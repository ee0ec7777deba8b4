/*
 * Builds and reads the message head and moves exact byte counts over sockets. ParseHead and
 * MakeMessage rely on the same offsets, so a change of layout must be made in both. ReadExact and
 * WriteAll repeat the partial transfers of recv and send until the size is met.
 */
#include "sim/platform/SimWire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/net/Socket.h"

namespace fleetsim {

bool ParseHead(const uint8_t* data, size_t size, Head* head) {
    if (size < kHeadSize || data[0] != 0x23 || data[1] != 0x08) return false;
    head->sequence = GetU16(data + 2);
    head->result = data[4];
    head->mainType = data[5];
    head->subType = GetU16(data + 6);
    head->total = GetU32(data + 8);
    head->session = GetText(data + 12, 33);
    return true;
}

Bytes MakeMessage(uint8_t mainType, uint16_t subType, uint16_t sequence, uint8_t result,
                  const std::string& session, const void* payload, size_t payloadSize) {
    // Zero-filled, so a short session is padded and byte 44 still ends one cut at 32 bytes. A
    // 268-byte payload gives a total of 316.
    Bytes out(kHeadSize + payloadSize, 0);
    out[0] = 0x23;
    out[1] = 0x08;
    PutU16(&out[2], sequence);
    out[4] = result;
    out[5] = mainType;
    PutU16(&out[6], subType);
    PutU32(&out[8], uint32_t(out.size()));
    std::memcpy(&out[12], session.data(), std::min<size_t>(session.size(), 32));
    if (payloadSize) std::memcpy(&out[kHeadSize], payload, payloadSize);
    return out;
}

void PutText(uint8_t* p, size_t size, const std::string& text) {
    if (size == 0) return;
    std::memset(p, 0, size);
    // A 40-character text in a 33-byte field keeps 32 characters and a final zero.
    std::memcpy(p, text.data(), std::min(text.size(), size - 1));
}

std::string GetText(const uint8_t* p, size_t size) {
    // The size bound ends the scan in a field filled to its last byte, which has no terminator.
    size_t n = 0;
    while (n < size && p[n]) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

int OpenUdp(const std::string& address, uint16_t port) {
    platform::net::Ipv4Address local;
    if (!platform::net::ParseDotted(address.c_str(), port, local)) return -1;
    platform::net::SocketOptions o;
    o.nonBlocking = false;
    // On Linux, address reuse would let a second UDP socket bind the same port.
    o.reuseAddr = false;
    o.recvBuffer = o.sendBuffer = 4 * 1024 * 1024;
    return platform::net::BindUdp(local, o);
}

int OpenTcpListener(const std::string& address, uint16_t port) {
    platform::net::Ipv4Address local;
    if (!platform::net::ParseDotted(address.c_str(), port, local)) return -1;
    platform::net::SocketOptions o;
    o.nonBlocking = false;
    return platform::net::ListenTcp(local, 512, o);
}

uint16_t LocalPort(int fd) { return platform::net::LocalPort(fd); }

bool ReadExact(int fd, void* data, size_t size, const std::atomic<bool>* stop) {
    auto* p = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        if (stop && *stop) return false;
        pollfd pfd{fd, POLLIN, 0};
        // The 50 ms limit lets `stop` be noticed on a quiet connection; a timeout just loops.
        int r = poll(&pfd, 1, 50);
        if (r < 0 && errno != EINTR) return false;
        if (r <= 0) continue;
        ssize_t n = recv(fd, p + done, size - done, 0);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
    auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE,
        // which by default ends the process.
        ssize_t n = send(fd, p + done, size - done, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

}  // namespace fleetsim
