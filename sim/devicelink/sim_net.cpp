#include "sim_net.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace devsim {

int FreeLoopbackPort() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        int t = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a;
        memset(&a, 0, sizeof(a));
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(t, reinterpret_cast<sockaddr *>(&a), sizeof(a));
        socklen_t l = sizeof(a);
        getsockname(t, reinterpret_cast<sockaddr *>(&a), &l);
        int u = socket(AF_INET, SOCK_DGRAM, 0);
        bool ok = bind(u, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0;
        close(u);
        close(t);
        if (ok) return ntohs(a.sin_port);
    }
    return 0;
}

int64_t SteadyMs() {
    return int64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

int OpenLoopbackListener(int port, int backlog, int rcvBuf, int &boundPort) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (rcvBuf > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvBuf, sizeof(rcvBuf));
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 || listen(fd, backlog) != 0) {
        close(fd);
        return -1;
    }
    socklen_t al = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &al);
    boundPort = ntohs(a.sin_port);
    return fd;
}

bool WriteAllFd(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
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
    return -1;
}

void FinishConns(std::vector<SimConn *> &conns) {
    for (SimConn *c : conns) {
        c->open = false;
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
        taken.swap(conns);
        if (listenFd >= 0) close(listenFd);
        listenFd = -1;
    }
    FinishConns(taken);
}

}  // namespace devsim
