// The socket layer on 127.0.0.1: address parsing and resolution, TCP connect
// and transfer, UDP senders, the wake-up of a blocked wait, and waits on
// several sockets in ticks of a caller's own clock.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/core/Tick.h"
#include "platform/net/Socket.h"

namespace net = platform::net;

namespace {

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

TEST(NetAddress, ResolvesDottedTextAndRefusesNoAddress) {
    struct Case {
        const char* host;
        bool ok;
        const char* text;
    };
    const Case cases[] = {
        {"127.0.0.1", true, "127.0.0.1"},
        {"10.1.2.3", true, "10.1.2.3"},
        {"localhost", true, "127.0.0.1"},
        {"0.0.0.0", false, ""},   // resolves, but to no address
        {"", false, ""},
        {nullptr, false, ""},
    };
    for (const Case& c : cases) {
        net::Ipv4Address a;
        EXPECT_EQ(net::Resolve(c.host, 6605, a), c.ok) << (c.host ? c.host : "(null)");
        if (c.ok) {
            EXPECT_EQ(a.Text(), c.text);
            EXPECT_EQ(a.port, 6605);
            sockaddr_in s = a.ToSockaddr();
            EXPECT_EQ(net::Ipv4Address::FromSockaddr(s), a);
        }
    }
    net::Ipv4Address a;
    EXPECT_FALSE(net::ParseDotted("300.1.2.3", 1, a));
    EXPECT_FALSE(net::ParseDotted("localhost", 1, a));   // no resolver there
    EXPECT_TRUE(net::ParseDotted("0.0.0.0", 1, a));
}

TEST(NetTcp, ConnectsSendsAndRefusesAClosedPort) {
    Fd listener(net::ListenTcp(net::Loopback(0), 4));
    ASSERT_GE(listener.fd, 0);
    const uint16_t port = net::LocalPort(listener.fd);
    ASSERT_NE(port, 0);

    Fd client(net::ConnectTcp(net::Loopback(port), 2000));
    ASSERT_GE(client.fd, 0);
    ASSERT_EQ(net::WaitReady(listener.fd, false, 2000), 1);
    Fd server(::accept(listener.fd, nullptr, nullptr));
    ASSERT_GE(server.fd, 0);

    std::string big(200000, 'x');
    std::thread reader([&] {
        std::string got;
        char buf[8192];
        while (got.size() < big.size() && net::WaitReady(server.fd, false, 2000) == 1) {
            ssize_t n = ::recv(server.fd, buf, sizeof(buf), 0);
            if (n <= 0) break;
            got.append(buf, size_t(n));
        }
        EXPECT_EQ(got, big);
    });
    EXPECT_EQ(net::SendAll(client.fd, big.data(), int(big.size()), 2000), int(big.size()));
    reader.join();

    // The listener is gone: the connect is refused at once, nothing stays open.
    ::close(listener.fd);
    listener.fd = -1;
    EXPECT_EQ(net::ConnectTcp(net::Loopback(port), 2000), -1);
}

TEST(NetUdp, ReportsTheSenderOfADatagram) {
    Fd a(net::BindUdp(net::Loopback(0)));
    Fd b(net::BindUdp(net::Loopback(0)));
    ASSERT_GE(a.fd, 0);
    ASSERT_GE(b.fd, 0);
    const char text[] = "ping";
    ASSERT_EQ(net::SendTo(a.fd, text, 4, net::Loopback(net::LocalPort(b.fd)), 1000), 4);
    ASSERT_EQ(net::WaitReady(b.fd, false, 2000), 1);
    char buf[16] = {};
    net::Ipv4Address from;
    ASSERT_EQ(net::RecvFrom(b.fd, buf, sizeof(buf), &from), 4);
    EXPECT_EQ(std::string(buf, 4), "ping");
    EXPECT_EQ(from, net::Loopback(net::LocalPort(a.fd)));
    // A port in use is refused without the reuse option.
    net::SocketOptions plain;
    plain.reuseAddr = false;
    EXPECT_EQ(net::BindUdp(net::Loopback(net::LocalPort(b.fd)), plain), -1);
}

TEST(NetWait, AWakeEndsAWaitAndATimeOutFollowsTheTicks) {
    Fd silent(net::BindUdp(net::Loopback(0)));
    ASSERT_GE(silent.fd, 0);
    net::WakeEvent wake;
    ASSERT_GE(wake.Fd(), 0);

    // Nothing arrives: the wait ends after its ticks with 0.
    uint32_t begin = platform::GetTickCount();
    EXPECT_EQ(net::WaitReady(silent.fd, false, 60, &wake), 0);
    EXPECT_GE(platform::GetTickCount() - begin, 60u);

    // A wake from another thread ends a long wait at once with -2, and stays
    // until cleared.
    auto start = std::chrono::steady_clock::now();
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        wake.Wake();
    });
    EXPECT_EQ(net::WaitReady(silent.fd, false, 60000, &wake), -2);
    waker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(wake.WaitFor(0));
    wake.Clear();
    EXPECT_FALSE(wake.WaitFor(0));
    EXPECT_EQ(net::WaitReady(-1, false, 10), -1);
}

// A caller's clock that runs 1000 ticks per real millisecond.
uint32_t FastNow() {
    using namespace std::chrono;
    return uint32_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}
uint64_t FastRealMs(uint32_t ticks) { return ticks ? std::max<uint64_t>(1, ticks / 1000) : 0; }

TEST(NetWait, SeveralSocketsInTheTicksOfTheCallersClock) {
    const net::WaitClock fast{&FastNow, &FastRealMs, 0};
    Fd a(net::BindUdp(net::Loopback(0))), b(net::BindUdp(net::Loopback(0)));
    ASSERT_GE(a.fd, 0);
    ASSERT_GE(b.fd, 0);
    net::WaitItem items[3];
    items[0].fd = a.fd;
    items[1].fd = -1;   // left out of the wait
    items[2].fd = b.fd;
    for (net::WaitItem &i : items) i.events = POLLIN;

    // 50000 ticks of this clock are 50 real milliseconds, not 50 seconds.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(net::WaitItemsOn(fast, items, 3, 50000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // A datagram to the second socket: one ready item, the right one.
    sockaddr_in to = net::Loopback(net::LocalPort(b.fd)).ToSockaddr();
    ASSERT_EQ(::sendto(a.fd, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 1);
    EXPECT_EQ(net::WaitItemsOn(fast, items, 3, 5000000), 1);
    EXPECT_EQ(items[0].revents, 0);
    EXPECT_EQ(items[1].revents, 0);
    EXPECT_NE(items[2].revents & POLLIN, 0);

    // A wake ends it with -2; a writable socket is ready for writing.
    net::WakeEvent wake;
    wake.Wake();
    EXPECT_EQ(net::WaitItemsOn(fast, items, 3, 5000000, &wake), -2);
    EXPECT_EQ(net::WaitReadyOn(fast, a.fd, true, 1000), 1);
    EXPECT_EQ(net::WaitReadyOn(fast, -1, true, 1000), -1);
}

}  // namespace
