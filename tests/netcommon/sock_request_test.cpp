// Socket helpers and the one-shot requests against small servers on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "hubwire/netcommon/NetSock.h"
#include "platform/core/Tick.h"

using namespace netcommon;
using Bytes = std::vector<uint8_t>;

namespace {

// Runs the UDP and TCP request functions against one-shot servers on loopback, then checks the
// connect, wait and address list helpers. BoundSocket lets the kernel pick a free port, and Reply
// builds the packets the servers send back, with a false total length where a case needs one. Each
// server does its work on its own thread and records the request in a plain member, so a test must
// join that thread before reading the bytes. Replies come back as new[] arrays that the tests
// delete.
int BoundSocket(int type, uint16_t* port) {
    int s = socket(AF_INET, type, 0);
    sockaddr_in a = MakeSockAddr(htonl(INADDR_LOOPBACK), 0);
    EXPECT_EQ(0, bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)));
    socklen_t len = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return s;
}

Bytes Reply(uint8_t mainType, uint16_t subType, uint8_t result, const Bytes& payload, int declaredTotal = -1,
            uint16_t seq = 0) {
    Bytes out(48 + payload.size());
    auto* h = reinterpret_cast<_tagNetPackHead*>(out.data());
    // A declaredTotal below zero means the true size. Other values go into the header as they are,
    // so a packet can claim 256 bytes and carry 58.
    FillNetPackHead(h, mainType, subType,
                    declaredTotal < 0 ? static_cast<uint32_t>(out.size()) : static_cast<uint32_t>(declaredTotal), "",
                    seq);
    // FillNetPackHead takes no result argument, so the field is set afterwards.
    h->result = result;
    std::copy(payload.begin(), payload.end(), out.begin() + 48);
    return out;
}

Bytes Payload(size_t n, uint8_t seed) {
    Bytes p(n);
    // The step 7 is odd, so 256 bytes in a row all differ and a shifted copy shows up. The first
    // byte equals the seed, which tells two payloads apart.
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(seed + i * 7);
    return p;
}

// A UDP server that answers the first datagram with what `answer` returns
// (empty = stay silent), optionally after a forged reply from another port.
struct UdpServer {
    int sock = -1;
    uint16_t port = 0;
    // Written by the server thread without a lock; read it through Received(), which joins first.
    Bytes received;
    std::thread thread;

    UdpServer(std::function<Bytes(const Bytes&)> answer, bool forgeFirst = false) {
        // Bound before the thread starts, so the port is known when the constructor returns and an
        // early datagram waits in the socket's queue.
        sock = BoundSocket(SOCK_DGRAM, &port);
        // The thread keeps a pointer to this object, which therefore has to stay in place until
        // the join.
        thread = std::thread([this, answer, forgeFirst] {
            pollfd p{sock, POLLIN, 0};
            // The limit lets the thread end, and the destructor's join return, when no request
            // ever arrives.
            if (poll(&p, 1, 5000) <= 0) return;
            uint8_t buf[2048];
            sockaddr_in from{};
            socklen_t len = sizeof(from);
            ssize_t n = recvfrom(sock, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0) return;
            received.assign(buf, buf + n);
            Bytes reply = answer(received);
            if (forgeFirst) {
                uint16_t other = 0;
                int forger = BoundSocket(SOCK_DGRAM, &other);
                // Same types, result and length as the genuine answer in the test, so only the
                // sender's port and the 0xEE seed tell it apart.
                Bytes forged = Reply(3, 2, 0, Payload(208, 0xEE));
                sendto(forger, forged.data(), forged.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof(from));
                // A length of 0 sends a real, empty datagram, which the client must not take for
                // the end of the exchange.
                sendto(forger, forged.data(), 0, 0, reinterpret_cast<sockaddr*>(&from), sizeof(from));
                close(forger);
                // The pause lets the forged datagrams reach the client before the genuine reply.
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            // Sending an empty vector would still put a datagram on the wire, so silence needs
            // this test.
            if (!reply.empty())
                sendto(sock, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof(from));
        });
    }
    ~UdpServer() {
        // Joining comes first because the thread still uses the socket.
        if (thread.joinable()) thread.join();
        close(sock);
    }
    // What the server received; its thread has ended (the reply on the socket
    // orders nothing between the two threads).
    const Bytes& Received() {
        if (thread.joinable()) thread.join();
        return received;
    }
};

// A TCP server for one connection: reads the request header and payload, then
// writes the given pieces with pauses so that they arrive apart.
struct TcpServer {
    int listener = -1;
    uint16_t port = 0;
    // Filled by the server thread; tests read it only after joining.
    Bytes request;
    std::thread thread;

    explicit TcpServer(std::vector<Bytes> pieces) {
        listener = BoundSocket(SOCK_STREAM, &port);
        // Listening starts before the thread does, so a client can connect before accept is
        // reached.
        listen(listener, 4);
        thread = std::thread([this, pieces] {
            pollfd p{listener, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) return;
            int c = accept(listener, nullptr, nullptr);
            int one = 1;
            // Without Nagle's delay small pieces go out at once and are not gathered into one
            // segment.
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            uint8_t buf[4096];
            // The header alone is 48 bytes. Once it is complete, the total at offset 8 replaces
            // this value, so a request of 100 payload bytes is read up to 148.
            size_t want = 48;
            while (request.size() < want) {
                // This read has no time limit: a client that sends too little must close its
                // socket, or the join never returns.
                ssize_t n = recv(c, buf, sizeof(buf), 0);
                if (n <= 0) break;
                request.insert(request.end(), buf, buf + n);
                if (request.size() >= 48) {
                    uint32_t total;
                    std::memcpy(&total, request.data() + 8, 4);
                    want = total;
                }
            }
            for (const auto& piece : pieces) {
                // A client that has already closed would otherwise raise SIGPIPE and end the whole
                // test program.
                send(c, piece.data(), piece.size(), MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            }
            // Stay open until the client closes.
            p = {c, POLLIN, 0};
            poll(&p, 1, 3000);
            close(c);
        });
    }
    ~TcpServer() {
        if (thread.joinable()) thread.join();
        close(listener);
    }
};

// Longer than the 32 bytes of the session field, to show that the text is cut there.
const char* kSession40 = "S123456789abcdefghijklmnopqrstuvwxyzWXYZ";

}  // namespace

TEST(UdpRequest, ExactRequestBytesAndReplyTable) {
    struct Case {
        const char* name;
        Bytes answer;
        int ret;
        uint8_t result;
        size_t replyLength;
    } cases[] = {
        {"result 0 with record", Reply(3, 2, 0, Payload(208, 1)), 0, 0, 208},
        {"result 2", Reply(3, 2, 2, {}), 0, 2, 0},
        {"other sub type", Reply(3, 3, 0, Payload(208, 1)), 1, 0, 0},
        {"shorter than declared", Reply(3, 2, 0, Payload(10, 1), 48 + 208), 1, 0, 0},
        {"total below 48", Reply(3, 2, 0, Payload(10, 1), 20), 1, 0, 0},
        {"runt datagram", Bytes{0x23, 0x08, 0, 0, 0, 3, 2}, 1, 0, 0},
    };
    Bytes payload = Payload(628, 9);
    for (const auto& c : cases) {
        UdpServer server([&](const Bytes&) { return c.answer; });
        // The starting values 0xFF and -1 differ from the expected ones, so an output left
        // unwritten is noticed.
        uint8_t result = 0xFF;
        uint8_t* reply = nullptr;
        int replyLength = -1;
        // The request carries sequence 0x0102 while the replies carry 0, and they are still
        // accepted, so the reply's sequence is not compared.
        int r = UdpRequestHostOnce(kSession40, 3, 1, 0x0102, payload.data(), static_cast<int>(payload.size()), 2,
                                   &result, &reply, &replyLength, "127.0.0.1", server.port);
        server.thread.join();
        ASSERT_EQ(676u, server.Received().size()) << c.name;
        // Numbers are little-endian: 0x0102 is sent as 02 01, and the total 48 + 628 = 676 as A4
        // 02 00 00.
        const uint8_t head[12] = {0x23, 0x08, 0x02, 0x01, 0x00, 0x03, 0x01, 0x00, 0xA4, 0x02, 0x00, 0x00};
        EXPECT_EQ(0, std::memcmp(server.Received().data(), head, 12)) << c.name;
        EXPECT_EQ(0, std::memcmp(server.Received().data() + 12, kSession40, 32));
        // The session field ends at byte 43; these four bytes stay zero even with the 40 character
        // session.
        for (int i = 44; i < 48; ++i) EXPECT_EQ(0, server.Received()[i]);
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), server.Received().begin() + 48));

        EXPECT_EQ(c.ret, r) << c.name;
        EXPECT_EQ(c.replyLength, static_cast<size_t>(replyLength)) << c.name;
        if (c.ret == 0) {
            EXPECT_EQ(c.result, result) << c.name;
            // Success gives a non-null array even when the reply has no payload, as in the result
            // 2 case.
            ASSERT_NE(nullptr, reply);
            EXPECT_TRUE(std::equal(reply, reply + replyLength, c.answer.begin() + 48)) << c.name;
        } else {
            EXPECT_EQ(nullptr, reply) << c.name;
        }
        delete[] reply;
    }
}

TEST(UdpRequest, ReplyFromAnotherSenderIsDropped) {
    Bytes real = Reply(3, 2, 0, Payload(208, 0x10));
    UdpServer server([&](const Bytes&) { return real; }, /*forgeFirst=*/true);
    uint8_t result = 0xFF;
    uint8_t* reply = nullptr;
    int replyLength = 0;
    ASSERT_EQ(0, UdpRequestHostOnce("", 3, 1, 1, nullptr, 0, 2, &result, &reply, &replyLength, "127.0.0.1",
                                    server.port));
    ASSERT_EQ(208, replyLength);
    EXPECT_EQ(0x10, reply[0]) << "the forged reply from another port was taken";
    delete[] reply;
    EXPECT_EQ(48u, server.Received().size()) << "an empty payload sends only the header";
}

TEST(UdpRequest, SilenceFailsAfterTheWaitOnTheTestClock) {
    // The scale is global to the process, so it must be reset before other tests run.
    platform::testclock::SetScale(500);
    UdpServer server([](const Bytes&) { return Bytes{}; });
    // The made-up pointer and the length 5 must both be overwritten on failure, or a caller would
    // free or read garbage.
    uint8_t* reply = reinterpret_cast<uint8_t*>(1);
    int replyLength = 5;
    // Two clocks are read: the platform ticks must cover the full reply wait, while the steady
    // clock shows that little real time passed.
    auto begin = std::chrono::steady_clock::now();
    uint32_t tick0 = platform::GetTickCount();
    EXPECT_EQ(1, UdpRequestHostOnce("", 3, 1, 1, nullptr, 0, 2, nullptr, &reply, &replyLength, "127.0.0.1",
                                    server.port));
    uint32_t ticks = platform::GetTickCount() - tick0;
    auto real = std::chrono::steady_clock::now() - begin;
    // Put back before the checks, so a failing one cannot leave the clock scaled.
    platform::testclock::Reset();
    EXPECT_EQ(nullptr, reply);
    EXPECT_EQ(0, replyLength);
    EXPECT_GE(ticks, kUdpReplyWaitMs);
    EXPECT_LT(real, std::chrono::seconds(3));
}

TEST(UdpRequest, OversizedPayloadAndBadHostFail) {
    // One byte above the largest payload taken.
    Bytes big(kUdpMaxPayload + 1);
    uint8_t* reply = nullptr;
    int len = 0;
    EXPECT_EQ(1, UdpRequestHostOnce("", 3, 1, 1, big.data(), static_cast<int>(big.size()), 2, nullptr, &reply, &len,
                                    "127.0.0.1", 9));
    EXPECT_EQ(1, UdpRequestHostOnce("", 3, 1, 1, nullptr, 0, 2, nullptr, &reply, &len, "", 9));
    EXPECT_EQ(nullptr, reply);
}

TEST(TcpRequest, ReplyInPiecesAndHeaderEdgeCases) {
    Bytes payload = Payload(3000, 3);
    // 48 + 3000 = 3048 bytes. The cuts at 58 and 1058 fall inside the payload, the cut at 20
    // inside the header.
    Bytes full = Reply(2, 75, 0, payload);
    struct Case {
        const char* name;
        std::vector<Bytes> pieces;
        int ret;
        size_t length;
    } cases[] = {
        {"three pieces", {Bytes(full.begin(), full.begin() + 58), Bytes(full.begin() + 58, full.begin() + 1058),
                          Bytes(full.begin() + 1058, full.end())}, 0, 3000},
        {"header split", {Bytes(full.begin(), full.begin() + 20), Bytes(full.begin() + 20, full.end())}, 0, 3000},
        {"total 48", {Reply(2, 75, 4, {})}, 0, 0},
        {"total below 48", {Reply(2, 75, 0, {}, 47)}, 1, 0},
        {"total above cap", {Reply(2, 75, 0, {}, static_cast<int>(kMaxNetPackTotal + 1))}, 1, 0},
        {"wrong sub type", {Reply(2, 76, 0, payload)}, 1, 0},
        {"peer closes early", {Bytes(full.begin(), full.begin() + 500)}, 1, 0},
    };
    Bytes request = Payload(100, 5);
    for (const auto& c : cases) {
        TcpServer server(c.pieces);
        int sock = -1;
        ASSERT_EQ(0, ConnectTcpHost(&sock, "127.0.0.1", server.port, 2000));
        uint8_t result = 0xFF;
        uint8_t* reply = nullptr;
        int replyLength = -1;
        // "peer closes early" is cut by the client's close after the wait.
        int r = TcpRequest(sock, "sess", 2, 74, 77, request.data(), static_cast<int>(request.size()), 75, &result,
                           &reply, &replyLength, 2000, c.ret == 0 ? 2000 : 300);
        // Closed before the join because the server thread waits up to 3 seconds for exactly this.
        CloseSock(sock);
        server.thread.join();
        EXPECT_EQ(c.ret, r) << c.name;
        EXPECT_EQ(c.length, static_cast<size_t>(replyLength)) << c.name;
        ASSERT_EQ(148u, server.request.size()) << c.name;
        EXPECT_EQ(77, server.request[2]);
        EXPECT_TRUE(std::equal(request.begin(), request.end(), server.request.begin() + 48));
        if (r == 0) {
            ASSERT_NE(nullptr, reply) << c.name;
            // Only the case without payload has length 0, and its reply carries the result 4.
            if (c.length) EXPECT_TRUE(std::equal(reply, reply + replyLength, payload.begin())) << c.name;
            else EXPECT_EQ(4, result);
        } else {
            EXPECT_EQ(nullptr, reply) << c.name;
        }
        delete[] reply;
    }
}

TEST(TcpRequest, HostFormConnectsAndCloses) {
    Bytes payload = Payload(10, 1);
    TcpServer server({Reply(2, 11, 0, payload)});
    uint8_t result = 1;
    uint8_t* reply = nullptr;
    int len = 0;
    EXPECT_EQ(0, TcpRequestHost("", 2, 10, nullptr, 0, 11, &result, &reply, &len, "127.0.0.1", server.port));
    EXPECT_EQ(10, len);
    EXPECT_EQ(0, result);
    delete[] reply;
    // The thread can end because TcpRequestHost has closed its own connection by now.
    server.thread.join();
    EXPECT_EQ(0, server.request[2]) << "sequence 0";
}

TEST(SockHelpers, ConnectFailuresLeaveNoSocket) {
    uint16_t port = 0;
    // Binding and closing yields a port number that was free a moment ago, so the connect is
    // refused.
    int closed = BoundSocket(SOCK_STREAM, &port);
    close(closed);  // nothing listens there now
    int sock = 1234;
    EXPECT_EQ(1, ConnectTcpHost(&sock, "127.0.0.1", port, 1000));
    EXPECT_EQ(-1, sock);
    EXPECT_EQ(1, CloseSock(-1));

    std::vector<std::string> empty;
    sock = 77;
    EXPECT_EQ(1, ConnectSvrList(&sock, empty, port, nullptr));
    EXPECT_EQ(77, sock) << "an empty list does not touch the socket";

    // Created in the signalled state: the connect must fail although a server is listening.
    platform::ManualResetEvent stop(true);
    TcpServer server({});
    std::vector<std::string> list{"127.0.0.1"};
    EXPECT_EQ(1, ConnectSvrList(&sock, list, server.port, &stop));
    stop.Reset();
    std::vector<std::string> two{"0.0.0.0", "127.0.0.1"};
    EXPECT_EQ(0, ConnectSvrList(&sock, two, server.port, &stop));
    // The server thread is blocked in recv for a request that never comes. This close ends it;
    // otherwise the server's destructor would wait forever.
    CloseSock(sock);
}

TEST(SockHelpers, WakerEndsABlockedWait) {
    uint16_t port = 0;
    int s = BoundSocket(SOCK_DGRAM, &port);
    CSockWaker waker;
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        waker.Wake();
    });
    auto begin = std::chrono::steady_clock::now();
    // -2 means woken, as distinct from the 0 of a timeout. The 5 second bound shows that the 20
    // second wait was really cut short.
    EXPECT_EQ(-2, WaitSockReadyWake(s, 0, 20000, &waker));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    // Joined before Clear, so that a late Wake cannot follow it.
    t.join();
    waker.Clear();
    EXPECT_EQ(0, WaitSockReadyWake(s, 0, 30, &waker));
    close(s);
}

TEST(SvrAddrList, CandidateOrder) {
    auto record = [](const char* lan, const char* lan2, const char* t1, const char* t2) {
        // Zeroing supplies the NULs after each text. lanText can hold two texts one after the
        // other, the second starting behind the first one's NUL.
        _tagSvrAddrInfo r{};
        std::strcpy(r.lanText, lan);
        if (lan2) std::strcpy(r.lanText + std::strlen(lan) + 1, lan2);
        std::strcpy(r.addrText1, t1);
        std::strcpy(r.addrText2, t2);
        return r;
    };
    using L = std::vector<std::string>;
    // The expected order is addrText1, addrText2, then the second and the first LAN text, with
    // repeats and empty texts dropped. A preferred address moves to the front only if it is in the
    // record, and a record with no text at all gives one empty entry.
    struct Case {
        _tagSvrAddrInfo rec;
        const char* preferred;
        L expect;
    } cases[] = {
        {record("10.0.0.5", nullptr, "1.2.3.4", "1.2.3.4"), nullptr, L{"1.2.3.4", "10.0.0.5"}},
        {record("10.0.0.5", nullptr, "1.2.3.4", "1.2.3.4"), "10.0.0.5", L{"10.0.0.5", "1.2.3.4"}},
        {record("10.0.0.5", "10.0.0.6", "1.2.3.4", "5.6.7.8"), nullptr,
         L{"1.2.3.4", "5.6.7.8", "10.0.0.6", "10.0.0.5"}},
        {record("10.0.0.5", "5.6.7.8", "1.2.3.4", "5.6.7.8"), nullptr, L{"1.2.3.4", "5.6.7.8", "10.0.0.5"}},
        {record("1.2.3.4", nullptr, "1.2.3.4", ""), "absent", L{"1.2.3.4"}},
        {record("", nullptr, "", ""), nullptr, L{""}},
    };
    for (const auto& c : cases) {
        L list{"stale"};
        // The function takes a pointer 4 bytes into the record, not to its start. The stale entry
        // must be gone afterwards.
        BuildSvrAddrList(list, reinterpret_cast<const char*>(&c.rec) + 4, c.preferred);
        EXPECT_EQ(c.expect, list);
    }
    // Unterminated texts from a peer are read within their fields.
    _tagSvrAddrInfo hostile;
    std::memset(&hostile, 'A', sizeof(hostile));
    L list;
    BuildSvrAddrList(list, reinterpret_cast<const char*>(&hostile) + 4, nullptr);
    // Equal texts collapse, so fields filled with the same letter leave just two entries, told
    // apart by length.
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(32u, list[0].size());
    EXPECT_EQ(64u, list[1].size());
}
