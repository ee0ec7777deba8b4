/*
 * Wraps IPv4 sockets, address conversion and poll-based waiting; the functions that create a
 * descriptor return -1 on failure. The waits measure time with a clock passed in by the caller,
 * and a WakeEvent can end them early from another thread. A non-blocking connect runs in steps:
 * StartConnect, a wait for writability, then ConnectError for the outcome.
 */
#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::net {

namespace {

// Close-on-exec is set in the socket call itself, so a fork and exec in another thread cannot
// inherit the descriptor in between.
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
    // Ipv4Address keeps the port in host order but the address in network order, so only the port
    // is swapped.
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
    // inet_pton takes only the full four-part form, so "127.1" fails. On failure out is left
    // unchanged.
    if (!text || inet_pton(AF_INET, text, &a) != 1) return false;
    out.address = a.s_addr;
    out.port = port;
    return true;
}

bool Resolve(const char* host, uint16_t port, Ipv4Address& out) {
    out = Ipv4Address();
    if (!host || !*host) return false;
    if (ParseDotted(host, port, out)) return out.address != 0;
    // A name with a ':' is an IPv6 literal (or no name at all): never asked of
    // the resolver, which would look it up as a host name.
    if (std::strchr(host, ':')) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    // This lookup can block, and no time-out of this module limits it.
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

// If eventfd fails, m_fd is negative and Wake and Clear do nothing.
WakeEvent::WakeEvent() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeEvent::~WakeEvent() {
    if (m_fd >= 0) ::close(m_fd);
}

// Adds one to the eventfd counter, which stays readable until Clear. Several wakes before a Clear
// therefore count as one.
void WakeEvent::Wake() {
    uint64_t one = 1;
    if (m_fd >= 0) (void)!::write(m_fd, &one, sizeof(one));
}

void WakeEvent::Clear() {
    uint64_t value;
    // One read returns the whole count and sets it to 0; with nothing pending, the non-blocking
    // read fails at once.
    if (m_fd >= 0) (void)!::read(m_fd, &value, sizeof(value));
}

// Returns the number of ready items, 0 on time-out, -1 on error and -2 when woken. The wake event
// is not cleared here, so until someone calls Clear the next wait on it returns -2 at once.
int WaitItemsOn(const WaitClock& clock, WaitItem* items, int count, uint32_t ms, const WakeEvent* wake) {
    if ((!items && count > 0) || count < 0) return -1;
    // poll ignores negative descriptors, so the extra slot has no effect without a wake event.
    const int wakeFd = wake ? wake->Fd() : -1;
    // Most waits are on one socket and a wake-up: no allocation for those.
    pollfd small[8];
    std::vector<pollfd> large;
    pollfd* fds = small;
    // Up to 7 items and the wake slot fit in the stack array.
    if (count + 1 > 8) {
        large.resize(static_cast<size_t>(count) + 1);
        fds = large.data();
    }
    // The INT32_MAX cap keeps the slice within the int that poll takes.
    const uint64_t sliceCap = clock.pollSliceMs > 0 ? static_cast<uint64_t>(clock.pollSliceMs) : INT32_MAX;
    uint32_t begin = clock.now();
    for (;;) {
        // Unsigned subtraction survives a wrap of the clock: from 0xFFFFFFF0 to 0x10 is 32 ticks.
        uint32_t elapsed = clock.now() - begin;
        uint32_t left = elapsed >= ms ? 0 : ms - elapsed;
        // Converted anew on each round, so a changed clock scale takes effect at the next slice.
        // With ms 0 the slice is 0 and the descriptors are polled without waiting.
        uint64_t real = left ? clock.toRealMs(left) : 0;
        int slice = static_cast<int>(std::min<uint64_t>(real, sliceCap));
        for (int i = 0; i < count; ++i) fds[i] = {items[i].fd, items[i].events, 0};
        fds[count] = {wakeFd, POLLIN, 0};
        int r = ::poll(fds, static_cast<nfds_t>(count + 1), slice);
        if (r < 0) {
            // The time left is worked out again from begin, so signals do not restart the wait.
            if (errno == EINTR) continue;
            return -1;
        }
        // A wake-up wins over ready items, and their revents are then not updated.
        if (wakeFd >= 0 && (fds[count].revents & POLLIN)) return -2;
        int ready = 0;
        for (int i = 0; i < count; ++i) {
            items[i].revents = fds[i].revents;
            // poll reports errors, hang-ups and bad descriptors even if not asked for, and these
            // count as ready too.
            if (fds[i].revents) ++ready;
        }
        if (ready > 0) return ready;
        // A clock without slices converts the whole wait once: its poll's end
        // is the wait's end, even where the conversion rounded it down.
        if (left == 0 || clock.pollSliceMs <= 0) return 0;
    }
}

int WaitReadyOn(const WaitClock& clock, int fd, bool forWrite, uint32_t ms, const WakeEvent* wake) {
    if (fd < 0) return -1;
    WaitItem item;
    item.fd = fd;
    item.events = forWrite ? POLLOUT : POLLIN;
    int r = WaitItemsOn(clock, &item, 1, ms, wake);
    // An error or hang-up also gives 1, leaving the caller's next socket call to report it; only a
    // descriptor that is not open becomes -1.
    if (r > 0) return (item.revents & POLLNVAL) ? -1 : 1;
    return r;
}

int CreateTcp() { return NewSocket(SOCK_STREAM); }
int CreateUdp() { return NewSocket(SOCK_DGRAM); }

// Returns 0 when connected at once, 1 while the connect is in progress and -1 on failure.
int StartConnect(int fd, const Ipv4Address& to) {
    sockaddr_in a = to.ToSockaddr();
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0) return 0;
    return errno == EINPROGRESS ? 1 : -1;
}

int ConnectError(int fd) {
    int error = -1;
    socklen_t len = sizeof(error);
    // Reading SO_ERROR also clears it, so a second call no longer shows the same error.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return -1;
    return error;
}

namespace {
int OpenBound(int type, const Ipv4Address& local, const SocketOptions& o) {
    int s = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    // Address reuse has to be set before bind, which is where it is checked.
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

bool Bind(int fd, const Ipv4Address& local) {
    sockaddr_in a = local.ToSockaddr();
    return fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0;
}

int Accept(int listener) {
    int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return -1;
    // On Linux an accepted socket does not inherit O_NONBLOCK from the listener.
    SetNonBlock(c);
    SetReuseAddr(c);
    return c;
}

// Tells which port the system picked after a bind to port 0. Returns 0 on failure.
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

void SetNoDelay(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

void SetReuseAddr(int fd) {
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
}

// For TCP, on with 0 seconds makes close drop unsent data and reset the connection. With off,
// close returns at once and the system still tries to deliver what is queued.
void SetLinger(int fd, bool on, int seconds) {
    linger l{};
    l.l_onoff = on ? 1 : 0;
    l.l_linger = on ? seconds : 0;
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
}

void SetSendBuffer(int fd, int bytes) { setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof(bytes)); }
void SetRecvBuffer(int fd, int bytes) { setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)); }

bool Close(int fd) {
    // The shutdown that follows ends the connection even if a duplicate of the descriptor is still
    // open elsewhere, which close alone would not do.
    if (fd == -1) return false;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    return true;
}

int RecvFrom(int fd, void* buffer, int size, Ipv4Address* from) {
    if (!buffer || size <= 0) return -1;
    sockaddr_in source{};
    socklen_t len = sizeof(source);
    // A datagram longer than size is cut to fit, and the rest is lost. A result of 0 can be an
    // empty datagram.
    ssize_t n = ::recvfrom(fd, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&source), &len);
    // Also written when the receive fails; source is zeroed beforehand, so it never holds stray
    // data.
    if (from) *from = Ipv4Address::FromSockaddr(source);
    return static_cast<int>(n);
}

}  // namespace platform::net
