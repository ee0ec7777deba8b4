// The kit's socket calls on the platform socket layer (platform/net): waits
// count in kit milliseconds (the kit's clock and its scale), results keep the
// kit's conventions (see kvo_base.h).
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "kvo_base.h"
#include "platform/net/Socket.h"

namespace net = platform::net;

namespace {
uint32_t KitNow() { return uint32_t(GetTick()); }
// kvoRealWaitMs takes an int, so larger values are capped first; otherwise they would turn
// negative and come back as no wait. At a scale of 10, 500 kit milliseconds become 50 real ones.
uint64_t KitRealMs(uint32_t ms) { return uint64_t(kvoRealWaitMs(ms > uint32_t(INT_MAX) ? INT_MAX : int(ms))); }
// A negative timeout becomes 0; a plain cast would turn -1 into 4294967295 ms.
uint32_t Ms(int ms) { return ms < 0 ? 0 : uint32_t(ms); }
}  // namespace

// The kit's clock is scaled only before it works, so a wait is one poll of
// the real milliseconds its kit milliseconds last, as the kit always waited.
const platform::net::WaitClock &KitWaitClock() {
    static const net::WaitClock clock{&KitNow, &KitRealMs, 0};
    return clock;
}

// addr is written only on success.
int kvoGetHostIP(const char *name, uint32_t &addr) {
    net::Ipv4Address a;
    // Dotted text first ("0.0.0.0" included), then the resolver.
    if (!net::ParseDotted(name, 0, a) && !net::Resolve(name, 0, a)) return -1;
    addr = a.address;
    return 0;
}

int CreateUdpSocket(int &out) {
    out = net::CreateUdp();
    return out < 0 ? -1 : 0;
}

int kvoInitTcpListen(int &out, int port, const char *bindAddress) {
    net::Ipv4Address local;
    local.port = uint16_t(port);
    if (bindAddress && *bindAddress) net::ParseDotted(bindAddress, uint16_t(port), local);
    out = net::ListenTcp(local, 32);
    if (out < 0) {
        KVO_WRN("kvoInitTcpListen() bind error(%s)", kvoErrorText(errno).c_str());
        return -1;
    }
    return 0;
}

// Only starts the connection: 0 means it is under way, and the caller still has to wait with
// WaitConnected, as TcpConnectWait does. On failure out holds no open socket. The text in why is
// set only when resolving or connecting fails.
int kvoInitTcpConnectEx(int &out, const char *host, int port, int localPort, std::string *why) {
    out = net::CreateTcp();
    if (out < 0) return -1;
    // Small signalling packets go out at once rather than waiting for the
    // peer's delayed acknowledgement.
    net::SetNoDelay(out);
    // A localPort of 0 skips the bind and leaves the choice of port to the system.
    if (localPort != 0) {
        net::Ipv4Address local;
        local.port = uint16_t(localPort);
        if (!net::Bind(out, local)) {
            KVO_WRN("kvoInitTcpConnectEx() bind error(%s)", kvoErrorText(errno).c_str());
            CloseSocket(out);
            return -1;
        }
    }
    net::Ipv4Address to;
    uint32_t addr = 0;
    if (kvoGetHostIP(host, addr) != 0) {
        KVO_WRN("kvoInitTcpConnectEx() kvoGetHostIP failed(%s)", host ? host : "");
        if (why) *why = std::string("cannot resolve the name ") + (host ? host : "");
        CloseSocket(out);
        return -1;
    }
    to.address = addr;
    to.port = uint16_t(port);
    // An interrupted connect carries on in the background, so EINTR is treated as started and not
    // as failed.
    if (net::StartConnect(out, to) < 0 && errno != EINTR) {
        // Saved at once, since the logging call may change errno before the text for why is built.
        const int err = errno;
        KVO_WRN("kvoInitTcpConnectEx() connect error(%s)", kvoErrorText(err).c_str());
        if (why) *why = "cannot connect to " + std::string(host) + ":" + std::to_string(port) + ": " + kvoErrorText(err);
        CloseSocket(out);
        return -1;
    }
    return 0;
}

// Returns 0 once connected. A result of -1 with *error still 0 means that the wait timed out or
// failed; otherwise *error holds the errno value of the failed connect.
int WaitConnected(int sock, int timeoutMs, int *error) {
    if (error) *error = 0;
    if (WaitSocket(sock, true, timeoutMs) <= 0) return -1;
    // Reading the socket's error clears it: a failed connect is told once here.
    const int e = net::ConnectError(sock);
    if (e == 0) return 0;
    // A negative e means the query itself failed, so the reason is in errno and not in e.
    if (error) *error = e < 0 ? errno : e;
    return -1;
}

// On success the caller owns the socket in out; on failure there is nothing left to close.
int TcpConnectWait(int &out, const char *host, int port, int timeoutMs, int localPort) {
    if (kvoInitTcpConnectEx(out, host, port, localPort) != 0) return -1;
    if (WaitConnected(out, timeoutMs) != 0) {
        CloseSocket(out);
        return -1;
    }
    return 0;
}

// Callers read the result as above 0 for ready, 0 for timed out and below 0 for an error.
int WaitSocket(int sock, bool write, int timeoutMs) {
    return net::WaitReadyOn(KitWaitClock(), sock, write, Ms(timeoutMs));
}

int WaitReadWrite(int sock, bool &readable, bool &writable, int timeoutMs) {
    readable = writable = false;
    if (sock < 0) return -1;
    net::WaitItem item;
    item.fd = sock;
    item.events = POLLIN | POLLOUT;
    int r = net::WaitItemsOn(KitWaitClock(), &item, 1, Ms(timeoutMs));
    if (r > 0) {
        // Hang-up and error count as readable, so that the caller's next receive runs into the
        // close or the error.
        readable = (item.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        writable = (item.revents & POLLOUT) != 0;
    }
    return r;
}

// May send less than asked: if 1200 of 3000 bytes are taken it returns 1200, and the caller must
// send the rest. 0 means nothing was sent and a retry makes sense; -1 means the connection is
// lost.
int TcpSend(int sock, const void *data, int len, int timeoutMs) {
    if (sock < 0) return -1;
    int w = WaitSocket(sock, true, timeoutMs);
    if (w < 0) return -1;
    // A timeout alone can't tell a slow peer from a broken connection, so the socket's pending
    // error decides.
    if (w == 0) return net::ConnectError(sock) == 0 ? 0 : -1;
    // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE, which by default
    // ends the process.
    ssize_t n = send(sock, data, size_t(len), MSG_NOSIGNAL);
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
    return int(n);
}

// 0 means no data yet and -1 that the connection is over. The size must be above 0, because recv
// on a stream also returns 0 for an empty buffer and that would be taken for a close. Does no
// waiting of its own: on a blocking socket recv itself may block.
int TcpRecvNow(int sock, void *buf, int size) {
    if (sock < 0) return -1;
    ssize_t n = recv(sock, buf, size_t(size), 0);
    if (n == 0) return -1;  // orderly close by the peer
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
    return int(n);
}

int TcpRecv(int sock, void *buf, int size, int timeoutMs) {
    int w = WaitSocket(sock, false, timeoutMs);
    if (w < 0) return -1;
    if (w == 0) return 0;
    return TcpRecvNow(sock, buf, size);
}

int UdpSend(int sock, const void *data, int len, uint32_t addr, int port, int timeoutMs) {
    // Unlike in TcpSend, a failed wait gives 0 just as a timeout does; -1 comes only from sendto.
    if (WaitSocket(sock, true, timeoutMs) <= 0) return 0;
    net::Ipv4Address to;
    to.address = addr;
    to.port = uint16_t(port);
    sockaddr_in a = to.ToSockaddr();
    ssize_t n = sendto(sock, data, size_t(len), MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&a), sizeof(a));
    return n < 0 ? -1 : int(n);
}

// addr and port are left unchanged unless a datagram arrived. An empty datagram also returns 0,
// but does set them.
int UdpRecvNow(int sock, void *buf, int size, uint32_t &addr, int &port) {
    net::Ipv4Address from;
    int n = net::RecvFrom(sock, buf, size, &from);
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
    addr = from.address;
    port = from.port;
    return n;
}

int UdpRecv(int sock, void *buf, int size, uint32_t &addr, int &port, int timeoutMs) {
    int w = WaitSocket(sock, false, timeoutMs);
    if (w <= 0) return w;
    return UdpRecvNow(sock, buf, size, addr, port);
}

int CloseSocket(int &sock) {
    if (sock < 0) return -1;
    close(sock);
    // Clearing the caller's variable makes a second call return -1 instead of closing a descriptor
    // number that has since been given to another file or socket.
    sock = -1;
    return 0;
}
