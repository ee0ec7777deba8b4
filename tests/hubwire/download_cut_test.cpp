// A list download whose connection is cut in the middle, through a real
// relay on 127.0.0.1 in front of the simulator that ends every TCP connection
// once a given number of bytes has gone from the server to the client: the
// end message says the link was lost (110) and the handle tells how much of
// the reply came, after the tries the server client makes; a reply that
// comes whole, or a head that never came whole, keep their own outcomes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <list>
#include <thread>

#include "DataFixture.h"

using namespace hwtest;

namespace {

int LoopbackSocket(int type, uint16_t port) {
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

bool SendAll(int fd, const char* p, size_t n) {
    while (n) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Datagrams go both ways untouched (the login); each TCP connection is
// forwarded until `limit` bytes went from the server to the client, then both
// ends are closed. UDP and TCP share the relay's port, as they share the
// simulator's.
class CuttingRelay {
public:
    ~CuttingRelay() { Stop(); }
    bool Start(uint16_t target) {
        m_target = target;
        for (int i = 0; i < 20 && m_udp < 0; ++i) {
            m_listen = LoopbackSocket(SOCK_STREAM, 0);
            sockaddr_in a{};
            socklen_t l = sizeof(a);
            if (m_listen < 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &l) != 0) return false;
            m_port = ntohs(a.sin_port);
            m_udp = LoopbackSocket(SOCK_DGRAM, m_port);
            if (m_udp < 0) close(m_listen);
        }
        m_up = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in to = Loopback(target);
        if (m_udp < 0 || listen(m_listen, 8) != 0 || connect(m_up, reinterpret_cast<const sockaddr*>(&to), sizeof(to)))
            return false;
        m_datagrams = std::thread([this] { Datagrams(); });
        m_acceptor = std::thread([this] { Accept(); });
        return true;
    }
    void Stop() {
        m_stop = true;
        if (m_datagrams.joinable()) m_datagrams.join();
        if (m_acceptor.joinable()) m_acceptor.join();
        for (auto& t : m_conns) t.join();
        m_conns.clear();
        for (int* fd : {&m_listen, &m_udp, &m_up})
            if (*fd >= 0) close(*fd), *fd = -1;
    }
    uint16_t Port() const { return m_port; }
    void SetLimit(size_t bytes) { m_limit = bytes; }
    int TakeConnections() { return m_connections.exchange(0); }

private:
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
    void Forward(int client, size_t limit) {
        int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in to = Loopback(m_target);
        size_t down = 0;  // bytes the client got
        char buf[65536];
        bool open = connect(server, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0;
        while (open && !m_stop && down < limit) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(p, 2, 50) <= 0) continue;
            if (p[0].revents & (POLLIN | POLLHUP)) {
                ssize_t n = recv(client, buf, sizeof(buf), 0);
                open = n > 0 && SendAll(server, buf, size_t(n));
            }
            if (open && (p[1].revents & (POLLIN | POLLHUP))) {
                ssize_t n = recv(server, buf, std::min(sizeof(buf), limit - down), 0);
                open = n > 0 && SendAll(client, buf, size_t(n));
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
    std::atomic<size_t> m_limit{SIZE_MAX};
    std::atomic<int> m_connections{0};
    std::thread m_datagrams, m_acceptor;
    std::list<std::thread> m_conns;  // touched by the acceptor only, joined after it
};

struct EndRec {
    int message;
    int code;
};
void OnDownEnd(int message, void* data, int length, void* user) {
    if (message != 2 && message != 3) return;
    int code = 0;
    if (data && length >= 4) std::memcpy(&code, data, 4);
    static_cast<Recorder<EndRec>*>(user)->Add({message, code});
}

class DownloadCutTest : public DataSim {};

TEST_F(DownloadCutTest, ACutReplyIsALostLinkWithWhatCame) {
    CuttingRelay relay;
    ASSERT_TRUE(relay.Start(sim.Port()));
    ASSERT_EQ(HUBWIRE_LoginDirSvr("127.0.0.1", relay.Port(), "co", "user", "Hw-pass-Q7v2x", 0), 0);
    ASSERT_TRUE(loginMsgs.WaitCount(1, 5000));
    ASSERT_EQ(loginMsgs.Items()[0], 0);
    relay.TakeConnections();  // none so far: the login is datagrams
    const fleetsim::Bytes list = fleetsim::DevListPlain(2, 200, 200);  // 200 vehicles
    Reply(2, 76, list);
    const unsigned total = unsigned(48 + list.size());
    ASSERT_GT(total, 100000u);
    const int tries = HUBWIRE_SetRecntCount(2);
    struct Case {
        const char* name;
        size_t limit;  // bytes the relay lets through
        int message, code;
        unsigned received;  // 0: not a cut
        int connections;
    };
    const Case cases[] = {
        {"the whole reply", total, 3, 0, 0, 1},
        {"one byte short", total - 1, 2, 110, total - 1, tries},
        {"at 100,000 bytes", 100000, 2, 110, 100000, tries},
        {"the head and nothing more", 48, 2, 110, 48, tries},
        {"one byte short of the head", 47, 2, 1, 0, tries},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relay.SetLimit(c.limit);
        void* h = nullptr;
        ASSERT_EQ(HUBWIRE_DEVOpenDevDownEx(&h), 0);
        Recorder<EndRec> ends;
        HUBWIRE_DEVRegDevDownDataCBEx(h, &ends, &OnDownEnd);
        ASSERT_EQ(HUBWIRE_DEVStartDevDownEx(h, 0, 0), 0);
        ASSERT_TRUE(ends.WaitCount(1, 10000));
        const EndRec end = ends.Items()[0];
        EXPECT_EQ(end.message, c.message);
        EXPECT_EQ(end.code, c.code);
        unsigned received = 7, expected = 7;
        EXPECT_EQ(HUBWIRE_DOWNGetLastCut(h, &received, &expected), c.received ? 0 : 1);
        if (c.received) {
            EXPECT_EQ(received, c.received);
            EXPECT_EQ(expected, total);
        } else {
            EXPECT_EQ(received, 7u);  // untouched
        }
        HUBWIRE_DEVCloseDevDownEx(h);
        EXPECT_EQ(relay.TakeConnections(), c.connections);  // the tries are kept
    }
    EXPECT_EQ(HUBWIRE_DOWNGetLastCut(nullptr, nullptr, nullptr), 1);
}

}  // namespace
