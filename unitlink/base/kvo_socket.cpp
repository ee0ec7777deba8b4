// Thin helpers over BSD sockets: IPv4, non-blocking, bounded waits (poll).
#include "kvo_base.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

int kvoGetHostIP(const char *name, uint32_t &addr) {
    if (!name || !*name) return -1;
    struct in_addr a;
    if (inet_pton(AF_INET, name, &a) == 1) {
        addr = a.s_addr;
        return 0;
    }
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *res = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) return -1;
    addr = reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(res);
    return 0;
}

int SetNonBlockReuse(int sock) {
    int fl = fcntl(sock, F_GETFL, 0);
    fcntl(sock, F_SETFL, fl | O_NONBLOCK);
    int on = 1;
    if (setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) return -1;
    return 0;
}

void SetLinger(int sock, bool on, int seconds) {
    struct linger l;
    l.l_onoff = on ? 1 : 0;
    l.l_linger = seconds;
    setsockopt(sock, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
}

void SetBroadcast(int sock) {
    int on = 1;
    setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
}

int CreateUdpSocket(int &out) {
    out = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (out < 0) return -1;
    SetNonBlockReuse(out);
    return 0;
}

int BindUdpPort(int &out, int port) {
    if (CreateUdpSocket(out) != 0) return -1;
    SetBroadcast(out);
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(out, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) {
        CloseSocket(out);
        return -1;
    }
    return 0;
}

int kvoInitTcpListen(int &out, int port, const char *bindAddress) {
    out = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (out < 0) return -1;
    SetNonBlockReuse(out);
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bindAddress && *bindAddress) inet_pton(AF_INET, bindAddress, &a.sin_addr);
    if (bind(out, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) {
        KVO_WRN("kvoInitTcpListen() bind error(%s)", kvoErrorText(errno).c_str());
        CloseSocket(out);
        return -1;
    }
    if (listen(out, 32) != 0) {
        CloseSocket(out);
        return -1;
    }
    return 0;
}

int kvoInitTcpConnectEx(int &out, const char *host, int port, int localPort) {
    out = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (out < 0) return -1;
    SetNonBlockReuse(out);
    // Small signalling packets go out at once rather than waiting for the
    // peer's delayed acknowledgement.
    int one = 1;
    setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (localPort != 0) {
        sockaddr_in l;
        memset(&l, 0, sizeof(l));
        l.sin_family = AF_INET;
        l.sin_port = htons(uint16_t(localPort));
        l.sin_addr.s_addr = htonl(INADDR_ANY);
        if (bind(out, reinterpret_cast<sockaddr *>(&l), sizeof(l)) != 0) {
            KVO_WRN("kvoInitTcpConnectEx() bind error(%s)", kvoErrorText(errno).c_str());
            CloseSocket(out);
            return -1;
        }
    }
    uint32_t addr = 0;
    if (kvoGetHostIP(host, addr) != 0) {
        KVO_WRN("kvoInitTcpConnectEx() kvoGetHostIP failed(%s)", host ? host : "");
        CloseSocket(out);
        return -1;
    }
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = addr;
    int r = connect(out, reinterpret_cast<sockaddr *>(&a), sizeof(a));
    if (r != 0 && errno != EINPROGRESS && errno != EINTR) {
        KVO_WRN("kvoInitTcpConnectEx() connect error(%s)", kvoErrorText(errno).c_str());
        CloseSocket(out);
        return -1;
    }
    return 0;
}

int WaitConnected(int sock, int timeoutMs) {
    if (WaitSocket(sock, true, timeoutMs) <= 0) return -1;
    int err = 0;
    socklen_t len = sizeof(err);
    if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return -1;
    return 0;
}

int TcpConnectWait(int &out, const char *host, int port, int timeoutMs, int localPort) {
    if (kvoInitTcpConnectEx(out, host, port, localPort) != 0) return -1;
    if (WaitConnected(out, timeoutMs) != 0) {
        CloseSocket(out);
        return -1;
    }
    return 0;
}

int WaitSocket(int sock, bool write, int timeoutMs) {
    if (sock < 0) return -1;
    struct pollfd p;
    p.fd = sock;
    p.events = write ? POLLOUT : POLLIN;
    p.revents = 0;
    int real = kvoRealWaitMs(timeoutMs);
    for (;;) {
        int r = poll(&p, 1, real);
        if (r < 0 && errno == EINTR) continue;
        return r;
    }
}

int WaitReadWrite(int sock, bool &readable, bool &writable, int timeoutMs) {
    readable = writable = false;
    if (sock < 0) return -1;
    struct pollfd p;
    p.fd = sock;
    p.events = POLLIN | POLLOUT;
    p.revents = 0;
    int r;
    do {
        r = poll(&p, 1, kvoRealWaitMs(timeoutMs));
    } while (r < 0 && errno == EINTR);
    if (r > 0) {
        readable = (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        writable = (p.revents & POLLOUT) != 0;
    }
    return r;
}

int SelectMany(const int *socks, int count, bool *ready, bool write, int timeoutMs) {
    if (count < 0) count = 0;
    if (count > 64) count = 64;
    struct pollfd p[64];
    for (int i = 0; i < count; ++i) {
        p[i].fd = socks[i];
        p[i].events = write ? POLLOUT : POLLIN;
        p[i].revents = 0;
    }
    int r;
    do {
        r = poll(p, nfds_t(count), kvoRealWaitMs(timeoutMs));
    } while (r < 0 && errno == EINTR);
    for (int i = 0; i < count; ++i) ready[i] = r > 0 && p[i].revents != 0;
    return r;
}

int TcpSend(int sock, const void *data, int len, int timeoutMs) {
    if (sock < 0) return -1;
    int w = WaitSocket(sock, true, timeoutMs);
    if (w < 0) return -1;
    if (w == 0) {
        int err = 0;
        socklen_t l = sizeof(err);
        if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &l) != 0 || err != 0) return -1;
        return 0;
    }
    ssize_t n = send(sock, data, size_t(len), MSG_NOSIGNAL);
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
    return int(n);
}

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
    if (WaitSocket(sock, true, timeoutMs) <= 0) return 0;
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = addr;
    ssize_t n = sendto(sock, data, size_t(len), MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&a), sizeof(a));
    return n < 0 ? -1 : int(n);
}

int UdpRecvNow(int sock, void *buf, int size, uint32_t &addr, int &port) {
    sockaddr_in a;
    socklen_t al = sizeof(a);
    ssize_t n = recvfrom(sock, buf, size_t(size), 0, reinterpret_cast<sockaddr *>(&a), &al);
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
    addr = a.sin_addr.s_addr;
    port = ntohs(a.sin_port);
    return int(n);
}

int UdpRecv(int sock, void *buf, int size, uint32_t &addr, int &port, int timeoutMs) {
    int w = WaitSocket(sock, false, timeoutMs);
    if (w <= 0) return w;
    return UdpRecvNow(sock, buf, size, addr, port);
}

int Accept(int sock) {
    int c = accept4(sock, nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0) SetNonBlockReuse(c);
    return c;
}

int CloseSocket(int &sock) {
    if (sock < 0) return -1;
    close(sock);
    sock = -1;
    return 0;
}
