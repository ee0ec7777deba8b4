#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/core/Tick.h"

namespace platform::net {

namespace {
// Real milliseconds slept per poll at most, so that waits measured in ticks end
// in time under a scaled test clock.
constexpr int kPollSliceMs = 20;

int NewSocket(int type) {
    int s = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    SetReuseAddr(s);
    SetNonBlock(s);
    return s;
}
}  // namespace

sockaddr_in Ipv4Address::ToSockaddr() const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = address;
    return a;
}

Ipv4Address Ipv4Address::FromSockaddr(const sockaddr_in& a) {
    Ipv4Address r;
    r.address = a.sin_addr.s_addr;
    r.port = ntohs(a.sin_port);
    return r;
}

std::string Ipv4Address::Text() const {
    char b[INET_ADDRSTRLEN] = {0};
    in_addr a{};
    a.s_addr = address;
    inet_ntop(AF_INET, &a, b, sizeof(b));
    return b;
}

Ipv4Address Loopback(uint16_t port) {
    Ipv4Address a;
    a.address = htonl(INADDR_LOOPBACK);
    a.port = port;
    return a;
}

bool ParseDotted(const char* text, uint16_t port, Ipv4Address& out) {
    in_addr a{};
    if (!text || inet_pton(AF_INET, text, &a) != 1) return false;
    out.address = a.s_addr;
    out.port = port;
    return true;
}

bool Resolve(const char* host, uint16_t port, Ipv4Address& out) {
    out = Ipv4Address();
    if (!host || !*host) return false;
    if (ParseDotted(host, port, out)) return out.address != 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    uint32_t value = 0;
    for (addrinfo* p = found; p; p = p->ai_next) {
        if (p->ai_family == AF_INET && p->ai_addrlen >= sizeof(sockaddr_in)) {
            value = reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
            break;
        }
    }
    freeaddrinfo(found);
    out.address = value;
    out.port = port;
    return value != 0;
}

WakeEvent::WakeEvent() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeEvent::~WakeEvent() {
    if (m_fd >= 0) ::close(m_fd);
}

void WakeEvent::Wake() {
    uint64_t one = 1;
    if (m_fd >= 0) (void)!::write(m_fd, &one, sizeof(one));
}

void WakeEvent::Clear() {
    uint64_t value;
    if (m_fd >= 0) (void)!::read(m_fd, &value, sizeof(value));
}

bool WakeEvent::WaitFor(uint32_t ms) const { return WaitReady(m_fd, false, ms) == 1; }

int WaitReady(int fd, bool forWrite, uint32_t ms, const WakeEvent* wake) {
    if (fd < 0) return -1;
    const int wakeFd = wake ? wake->Fd() : -1;
    const short events = forWrite ? POLLOUT : POLLIN;
    uint32_t begin = platform::GetTickCount();
    for (;;) {
        uint32_t elapsed = platform::GetTickCount() - begin;
        uint32_t left = elapsed >= ms ? 0 : ms - elapsed;
        uint64_t real = left ? platform::TicksToRealMs(left) : 0;
        int slice = static_cast<int>(std::min<uint64_t>(real, kPollSliceMs));
        pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        int r = ::poll(fds, wakeFd >= 0 ? 2 : 1, slice);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (wakeFd >= 0 && (fds[1].revents & POLLIN)) return -2;
        if (r > 0 && fds[0].revents) return (fds[0].revents & POLLNVAL) ? -1 : 1;
        if (left == 0) return 0;
    }
}

int CreateTcp() { return NewSocket(SOCK_STREAM); }
int CreateUdp() { return NewSocket(SOCK_DGRAM); }

int StartConnect(int fd, const Ipv4Address& to) {
    sockaddr_in a = to.ToSockaddr();
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0) return 0;
    return errno == EINPROGRESS ? 1 : -1;
}

int ConnectError(int fd) {
    int error = -1;
    socklen_t len = sizeof(error);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return -1;
    return error;
}

int ConnectTcp(const Ipv4Address& to, uint32_t ms, const WakeEvent* wake) {
    int s = CreateTcp();
    if (s < 0) return -1;
    int started = StartConnect(s, to);
    if (started == 0) return s;
    if (started == 1 && WaitReady(s, true, ms, wake) > 0 && ConnectError(s) == 0) return s;
    // Nothing was sent on a failed connect: close without lingering.
    SetLinger(s, false, 0);
    Close(s);
    return -1;
}

namespace {
int OpenBound(int type, const Ipv4Address& local, const SocketOptions& o) {
    int s = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    if (o.reuseAddr) SetReuseAddr(s);
    if (o.nonBlocking) SetNonBlock(s);
    if (o.recvBuffer > 0) SetRecvBuffer(s, o.recvBuffer);
    if (o.sendBuffer > 0) SetSendBuffer(s, o.sendBuffer);
    sockaddr_in a = local.ToSockaddr();
    if (::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}
}  // namespace

int BindUdp(const Ipv4Address& local, const SocketOptions& options) { return OpenBound(SOCK_DGRAM, local, options); }

int ListenTcp(const Ipv4Address& local, int backlog, const SocketOptions& options) {
    int s = OpenBound(SOCK_STREAM, local, options);
    if (s >= 0 && ::listen(s, backlog) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

uint16_t LocalPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

void SetNonBlock(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void SetBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

void SetBroadcast(int fd) {
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
}

void SetReuseAddr(int fd) {
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
}

void SetLinger(int fd, bool on, int seconds) {
    linger l{};
    l.l_onoff = on ? 1 : 0;
    l.l_linger = on ? seconds : 0;
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
}

void SetSendBuffer(int fd, int bytes) { setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof(bytes)); }
void SetRecvBuffer(int fd, int bytes) { setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)); }

bool Close(int fd) {
    if (fd == -1) return false;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    return true;
}

int SendAll(int fd, const void* data, int length, uint32_t ms) {
    if (!data || length <= 0) return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    int sent = 0;
    while (sent < length) {
        if (WaitReady(fd, true, ms) <= 0) break;
        ssize_t n = ::send(fd, p + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (n <= 0) return 0;
        sent += static_cast<int>(n);
    }
    return sent;
}

int SendTo(int fd, const void* data, int length, const Ipv4Address& to, uint32_t ms) {
    if (!data || length < 0) return 0;
    if (WaitReady(fd, true, ms) <= 0) return 0;
    sockaddr_in a = to.ToSockaddr();
    return static_cast<int>(::sendto(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                                     reinterpret_cast<const sockaddr*>(&a), sizeof(a)));
}

int RecvFrom(int fd, void* buffer, int size, Ipv4Address* from) {
    if (!buffer || size <= 0) return -1;
    sockaddr_in source{};
    socklen_t len = sizeof(source);
    ssize_t n = ::recvfrom(fd, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&source), &len);
    if (from) *from = Ipv4Address::FromSockaddr(source);
    return static_cast<int>(n);
}

}  // namespace platform::net
