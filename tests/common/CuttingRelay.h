// A relay on 127.0.0.1 in front of a simulator that cuts TCP connections:
// datagrams go both ways untouched (the login); each TCP connection is
// forwarded until a set number of bytes went from the server to the client,
// then both ends are closed. UDP and TCP share the relay's port, as they share
// the simulator's.
//
// Threads: one for the datagrams, one accepting, one per connection; Start,
// Stop and the setters on the test's thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <list>
#include <thread>

namespace fleettest {

namespace relay_detail {

// Returns a bound socket, or -1 with nothing left open. Port 0 lets the system choose a free port.
inline int LoopbackSocket(int type, uint16_t port) {
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

inline sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// send may take only part of the data, so the loop goes on with the rest: of 1000 bytes with 600
// taken, 400 remain. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE
// that would end the test program.
inline bool SendAll(int fd, const char* p, size_t n) {
    while (n) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

}  // namespace relay_detail

// An object serves for one Start and one Stop: m_stop is never cleared, so threads started after a
// Stop would end at once.
class CuttingRelay {
public:
    ~CuttingRelay() { Stop(); }
    bool Start(uint16_t target) {
        m_target = target;
        // Both protocols need the same port number. TCP gets a free port from the system, then UDP
        // tries that number; if it is taken, the TCP socket is closed and another port is tried,
        // up to 20 times.
        for (int i = 0; i < 20 && m_udp < 0; ++i) {
            m_listen = relay_detail::LoopbackSocket(SOCK_STREAM, 0);
            sockaddr_in a{};
            socklen_t l = sizeof(a);
            if (m_listen < 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &l) != 0) return false;
            m_port = ntohs(a.sin_port);
            m_udp = relay_detail::LoopbackSocket(SOCK_DGRAM, m_port);
            if (m_udp < 0) close(m_listen);
        }
        // This datagram socket is connected to the target, so plain send and recv reach the
        // simulator and nobody else.
        m_up = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in to = relay_detail::Loopback(target);
        if (m_udp < 0 || listen(m_listen, 8) != 0 || connect(m_up, reinterpret_cast<const sockaddr*>(&to), sizeof(to)))
            return false;
        m_datagrams = std::thread([this] { Datagrams(); });
        m_acceptor = std::thread([this] { Accept(); });
        return true;
    }
    void Stop() {
        m_stop = true;
        // The acceptor must be joined before m_conns is walked, since it is the thread that adds
        // to the list. The shared sockets are closed last, when no thread polls them any more.
        if (m_datagrams.joinable()) m_datagrams.join();
        if (m_acceptor.joinable()) m_acceptor.join();
        for (auto& t : m_conns) t.join();
        m_conns.clear();
        for (int* fd : {&m_listen, &m_udp, &m_up})
            if (*fd >= 0) close(*fd), *fd = -1;
    }
    uint16_t Port() const { return m_port; }
    // Applies to connections accepted from now on; a running one keeps the limit it was accepted
    // with.
    void SetLimit(size_t bytes) { m_limit = bytes; }
    // Returns the connections accepted since the previous call and resets the count in one atomic
    // step, so none is lost between reading and clearing.
    int TakeConnections() { return m_connections.exchange(0); }

private:
    // Only the latest sender is remembered, and all replies go to it, so the relay serves one
    // datagram client at a time. The 50 ms poll timeout lets the idle thread notice m_stop.
    void Datagrams() {
        sockaddr_in client{};
        char buf[65536];
        while (!m_stop) {
            pollfd p[2] = {{m_udp, POLLIN, 0}, {m_up, POLLIN, 0}};
            if (poll(p, 2, 50) <= 0) continue;
            if (p[0].revents & POLLIN) {
                socklen_t l = sizeof(client);
                ssize_t n = recvfrom(m_udp, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&client), &l);
                if (n > 0) send(m_up, buf, size_t(n), 0);
            }
            if (p[1].revents & POLLIN) {
                ssize_t n = recv(m_up, buf, sizeof(buf), 0);
                // The port is 0 until a first client datagram has arrived; before that there is no
                // address to reply to.
                if (n > 0 && client.sin_port)
                    sendto(m_udp, buf, size_t(n), 0, reinterpret_cast<const sockaddr*>(&client), sizeof(client));
            }
        }
    }
    void Accept() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int c = accept(m_listen, nullptr, nullptr);
            if (c < 0) continue;
            m_connections++;
            const size_t limit = m_limit.load();
            m_conns.emplace_back([this, c, limit] { Forward(c, limit); });
        }
    }
    // Takes over the accepted socket and closes it together with its own connection to the server,
    // whichever way the loop ends.
    void Forward(int client, size_t limit) {
        int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in to = relay_detail::Loopback(m_target);
        size_t down = 0;  // bytes the client got
        char buf[65536];
        bool open = connect(server, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0;
        while (open && !m_stop && down < limit) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(p, 2, 50) <= 0) continue;
            // POLLHUP is handled like data: recv delivers what is left and then returns 0, which
            // ends the loop.
            if (p[0].revents & (POLLIN | POLLHUP)) {
                ssize_t n = recv(client, buf, sizeof(buf), 0);
                open = n > 0 && relay_detail::SendAll(server, buf, size_t(n));
            }
            if (open && (p[1].revents & (POLLIN | POLLHUP))) {
                // Reading is capped at what the limit still allows, so the cut falls on the exact
                // byte. With a limit of 100000, a full first read of 65536 leaves at most 34464
                // for the next.
                ssize_t n = recv(server, buf, std::min(sizeof(buf), limit - down), 0);
                open = n > 0 && relay_detail::SendAll(client, buf, size_t(n));
                if (n > 0) down += size_t(n);
            }
        }
        close(server);
        close(client);
    }

    uint16_t m_target = 0;
    uint16_t m_port = 0;
    int m_listen = -1, m_udp = -1, m_up = -1;
    std::atomic<bool> m_stop{false};
    // The default is so large that connections are in effect never cut until SetLimit is called.
    std::atomic<size_t> m_limit{SIZE_MAX};
    std::atomic<int> m_connections{0};
    std::thread m_datagrams, m_acceptor;
    std::list<std::thread> m_conns;  // touched by the acceptor only, joined after it
};


}  // namespace fleettest
