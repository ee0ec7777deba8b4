/*
 * Opens, reads, writes and tears down loopback TCP sockets for simulated servers. Readers can
 * alternate short waits in RecvWait with checks of their connection's open flag, which is what
 * lets teardown join them. ShutDownServer ends the accept thread first, then hands the connections
 * to FinishConns.
 */
#include "sim_net.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/net/Socket.h"

namespace devsim {

RefusingPort::RefusingPort() {
    m_fd = platform::net::CreateTcp();
    if (m_fd >= 0 && platform::net::Bind(m_fd, platform::net::Loopback(0))) m_port = platform::net::LocalPort(m_fd);
}

RefusingPort::~RefusingPort() {
    if (m_fd >= 0) close(m_fd);
}

int FreeLoopbackPort() {
    platform::net::SocketOptions plain;
    plain.nonBlocking = false;
    plain.reuseAddr = false;
    for (int attempt = 0; attempt < 50; ++attempt) {
        int t = platform::net::ListenTcp(platform::net::Loopback(0), 1, plain);
        uint16_t port = platform::net::LocalPort(t);
        // The TCP listener is still open here, so one number is held for both protocols at once
        // before it counts as free.
        int u = port ? platform::net::BindUdp(platform::net::Loopback(port), plain) : -1;
        bool ok = u >= 0;
        if (u >= 0) close(u);
        if (t >= 0) close(t);
        if (ok) return port;
    }
    return 0;
}

int64_t SteadyMs() {
    return int64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

int OpenLoopbackListener(int port, int backlog, int rcvBuf, int &boundPort) {
    platform::net::SocketOptions o;
    o.nonBlocking = false;
    o.recvBuffer = rcvBuf;
    int fd = platform::net::ListenTcp(platform::net::Loopback(uint16_t(port)), backlog, o);
    if (fd < 0) return -1;
    boundPort = platform::net::LocalPort(fd);
    return fd;
}

bool WriteAllFd(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE, which by default
        // ends the process.
        ssize_t w = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        done += size_t(w);
    }
    return true;
}

ssize_t RecvWait(int fd, char *buf, size_t size, int waitMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return 0;
    ssize_t n = recv(fd, buf, size, 0);
    if (n > 0) return n;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    // A recv of 0 means the peer closed, so size must be above 0.
    return -1;
}

void FinishConns(std::vector<SimConn *> &conns) {
    for (SimConn *c : conns) {
        c->open = false;
        // Joining before close keeps the reader from using a descriptor number the system may
        // already have reused.
        if (c->reader.joinable()) c->reader.join();
        if (c->fd >= 0) close(c->fd);
        delete c;
    }
    conns.clear();
}

void ShutDownServer(std::thread &acceptThread, std::mutex &mutex, int &listenFd, std::vector<SimConn *> &conns) {
    if (acceptThread.joinable()) acceptThread.join();
    std::vector<SimConn *> taken;
    {
        std::lock_guard<std::mutex> g(mutex);
        // Swapping under the lock but joining outside it lets a reader that needs the mutex
        // finish.
        taken.swap(conns);
        if (listenFd >= 0) close(listenFd);
        listenFd = -1;
    }
    FinishConns(taken);
}

}  // namespace devsim
