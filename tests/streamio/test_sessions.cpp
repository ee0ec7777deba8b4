// The "@@@" media session against the fake media server on loopback: the
// candidate walk and its time-outs under the test clock, the media answer
// and status tables, and answers that arrive in pieces or with frames.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "MediaTest.h"

namespace streamio_test {
namespace {

using sim::FakeMediaServer;
using sim::FakeDirServer;

using SessionTest = MediaFixture;

// A candidate address whose connects hang, on loopback only: a listener on
// 127.0.0.4 at the given port with a backlog of 0 whose accept queue is filled
// and never drained, so further handshakes are dropped and a connect waits.
class HangingAddress {
public:
    static constexpr const char* kAddr = "127.0.0.4";
    // If bind or listen fails, the constructor returns early and m_hangs stays false, so a caller
    // learns from Hangs() that it must not rely on a waiting connect.
    explicit HangingAddress(uint16_t port) {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Addr(port);
        if (bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(m_listen, 0) != 0) return;
        // With a backlog of 0 the queue holds very few connections, so four attempts are meant to
        // overfill it. The sockets are non-blocking because a blocking connect would stall here as
        // soon as the queue is full.
        for (int i = 0; i < 4; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
            m_fill.push_back(fd);
        }
        // Gives the handshakes that still fit time to complete, so the probe below meets a queue
        // that is already full.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // True only when one more connect really waits.
        int probe = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (connect(probe, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 && errno == EINPROGRESS) {
            pollfd p{probe, POLLOUT, 0};
            // A connect that succeeds or is refused wakes poll early; a result of 0 after 100 ms
            // means it is still pending.
            m_hangs = poll(&p, 1, 100) == 0;
        }
        close(probe);
    }
    ~HangingAddress() {
        for (int fd : m_fill) close(fd);
        if (m_listen >= 0) close(m_listen);
    }
    bool Hangs() const { return m_hangs; }

private:
    static sockaddr_in Addr(uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, kAddr, &a.sin_addr);
        return a;
    }
    int m_listen = -1;
    // Client ends of the filling connections, kept open until the destructor.
    std::vector<int> m_fill;
    bool m_hangs = false;
};

// Builds a directory handler that answers each query with the same three media addresses, all on
// one port, under the sequence number of that query. The texts are copied into strings because the
// handler runs after this call has returned.
FakeDirServer::Handler RecordHandler(const char* t132, const char* t164, const char* lan, uint16_t port) {
    std::string a = t132, b = t164, c = lan;
    return [=](const sim::DirDatagram& d) {
        sim::DirReply r;
        r.bytes = FakeMediaServer::MakeAddrReply(FakeDirServer::SequenceOf(d.bytes), a.c_str(), b.c_str(), c.c_str(),
                                                 "", port);
        return std::vector<sim::DirReply>{r};
    };
}

// Binds to port 0 so that the kernel picks a free port, reads the number back and closes the
// socket without ever listening, so a connect to that port on loopback is refused.
uint16_t DeadPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t l = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
    close(fd);
    return ntohs(a.sin_port);
}

TEST_F(SessionTest, CandidateWalkReachesTheThirdAddress) {
    // The directory's own text must not be in the list (it would go first).
    STREAMIO_SetDirSvr("localhost", dir.Port());
    // It takes the media server's port because the directory record carries a single port for all
    // three candidates.
    HangingAddress first(media.Port());
    dir.SetHandler(RecordHandler(HangingAddress::kAddr, "127.0.0.2", "127.0.0.1", media.Port()));
    const bool hangs = first.Hangs();
    RecIO io;
    io.SetDevice("D1", 0, 0, 0);
    // Ticks come from the test clock, so the bounds below are in its milliseconds, not in real
    // time.
    const uint32_t start = platform::GetTickCount();
    ASSERT_EQ(io.Start(10240), 0);
    ASSERT_TRUE(io.WaitCodes(1, 8000));
    EXPECT_EQ(io.Codes()[0], MSG_MEDIA_ACCEPTED);
    ASSERT_NE(io.Session(), nullptr);
    EXPECT_EQ(io.Session()->GetCandidates(), (std::vector<std::string>{HangingAddress::kAddr, "127.0.0.2", "127.0.0.1"}));
    // The index counts from 0, so 2 is the third address.
    EXPECT_EQ(io.Session()->GetCandidateIndex(), 2);
    EXPECT_EQ(io.Session()->GetCurrentAddr(), "127.0.0.1");
    EXPECT_EQ(media.Accepted(), 1);
    const uint32_t took = io.Ticks()[0] - start;
    // Where the kernel does not keep the connect waiting, only the order of the walk is checked,
    // not its duration.
    if (hangs) {
        EXPECT_GE(took, 5000u);  // one candidate time-out, the refusal is at once
        EXPECT_LT(took, 9000u);
    }
}

TEST_F(SessionTest, EveryCandidateDeadReportsMinus4) {
    STREAMIO_SetDirSvr("localhost", dir.Port());
    const uint16_t dead = DeadPort();
    HangingAddress first(dead);
    dir.SetHandler(RecordHandler(HangingAddress::kAddr, "127.0.0.2", "127.0.0.3", dead));
    const bool hangs = first.Hangs();
    RecIO io;
    io.SetAutoReconnect(false);
    const uint32_t start = platform::GetTickCount();
    ASSERT_EQ(io.Start(10240), 0);
    ASSERT_TRUE(io.WaitCodes(1, 8000));
    EXPECT_EQ(io.Codes()[0], MSG_CONNECT_FAILED);
    if (hangs) EXPECT_GE(io.Ticks()[0] - start, 5000u);
    // Without reconnecting the object stops asking.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // One code for the whole walk, not one per address, and a single directory query behind it.
    EXPECT_EQ(io.Codes().size(), 1u);
    EXPECT_EQ(dir.ReceivedCount(), 1u);
}

TEST_F(SessionTest, ServerThatNeverAnswersFailsAfter15000) {
    // The handler returns without sending, so the request is taken in but no media answer follows.
    media.SetSessionHandler([](sim::MediaConn&) {});
    RecIO io;
    io.SetAutoReconnect(false);
    ASSERT_EQ(io.Start(10240), 0);
    ASSERT_TRUE(media.WaitRequests(1, 3000));
    // Read after the request has been seen, so it can lie a little past the moment the session
    // began to wait; the lower bound of 14000 leaves room for that. Seeing about 15000 ticks
    // within a wait of 3000 works only because the test clock runs faster than the wait.
    const uint32_t asked = platform::GetTickCount();
    ASSERT_TRUE(io.WaitCodes(1, 3000));
    EXPECT_EQ(io.Codes()[0], MSG_CONNECT_FAILED);
    const uint32_t waited = io.Ticks()[0] - asked;
    EXPECT_GE(waited, 14000u);
    EXPECT_LT(waited, 17000u);
}

TEST_F(SessionTest, MediaRequestBytes) {
    STREAMIO_SetSession("LIB-SESSION");
    RecIO io;
    io.SetDevice("DEV-7", 3, 1, 0);
    // A session set on the object wins over the library-wide one set above.
    io.SetServer("", 0, "OWN-SESSION");
    ASSERT_EQ(io.Start(10240), 0);
    ASSERT_TRUE(media.WaitRequests(1, 3000));
    const std::string r = media.Requests()[0];
    // The header therefore takes the first 48 bytes, and the offsets from 48 on below lie in the
    // device record.
    ASSERT_EQ(r.size(), 96u);  // header and the 48-byte device record
    EXPECT_EQ(static_cast<uint8_t>(r[5]), 3);
    EXPECT_EQ(static_cast<uint8_t>(r[6]), 3);  // the media request sub type
    EXPECT_EQ(std::string(r.data() + 12), "OWN-SESSION");
    EXPECT_EQ(U32(r, 48), 1u);
    EXPECT_EQ(std::string(r.data() + 52), "DEV-7");
    // 84 is 52 + 32, so the device name has at most 32 bytes before this number, the first one
    // given to SetDevice.
    EXPECT_EQ(U32(r, 84), 3u);
}

TEST_F(SessionTest, MediaAnswerTable) {
    // Results 0 and 2 both accept, 3 and 5 have codes of their own, and 7 stands for a result
    // without one.
    const std::vector<std::pair<uint8_t, int>> cases = {
        {0, MSG_MEDIA_ACCEPTED}, {2, MSG_MEDIA_ACCEPTED}, {3, MSG_MEDIA_RESULT3}, {5, MSG_MEDIA_RESULT5}, {7, MSG_MEDIA_OTHER}};
    for (auto [result, code] : cases) {
        SCOPED_TRACE(result);
        media.SetSessionHandler([result = result](sim::MediaConn& c) {
            // The answer in pieces of 5 bytes: it is read only once whole.
            c.Send(FakeMediaServer::MakeMediaReply(c.request, result), 5, 2000);
        });
        RecIO io;
        io.SetAutoReconnect(false);
        ASSERT_EQ(io.Start(10240), 0);
        ASSERT_TRUE(io.WaitCodes(1, 3000));
        EXPECT_EQ(io.Codes()[0], code);
        EXPECT_EQ(io.Session()->IsConnected(), code == MSG_MEDIA_ACCEPTED);
        io.Stop();
    }
}

TEST_F(SessionTest, StatusFramesAreReportedNotDelivered) {
    media.SetSessionHandler([](sim::MediaConn& c) {
        std::string all = FakeMediaServer::MakeMediaReply(c.request, 0);
        // Status 9 has no code of its own and is reported as -6, like status 5.
        for (uint32_t st : {0u, 5u, 6u, 7u, 9u}) all += FakeMediaServer::MakeFrame(5, std::string(reinterpret_cast<char*>(&st), 4));
        all += FakeMediaServer::MakeFrame(5, "");  // too short for its status: dropped
        all += FakeMediaServer::MakeDataFrame(1, 2, "xyz");
        c.Send(all);  // answer and frames in one segment
    });
    RecIO io;
    ASSERT_EQ(io.Start(10240), 0);
    // The data frame is sent last, so once it is delivered the status frames before it have been
    // handled and the list of codes is complete.
    ASSERT_TRUE(WaitFor([&] { return io.Packs().size() >= 1; }, 3000));
    // The accepted answer, then one code for each of the five statuses; the empty frame adds none.
    EXPECT_EQ(io.Codes(), (std::vector<int>{MSG_MEDIA_ACCEPTED, 0, -6, -13, -15, -6}));
    ASSERT_EQ(io.Packs().size(), 1u);
    EXPECT_EQ(FakeMediaServer::FrameType(io.Packs()[0]), 16);
    EXPECT_EQ(io.Packs()[0].substr(16), "xyz");
}

TEST_F(SessionTest, FirstBytesThatAreNoAnswerFail) {
    media.SetSessionHandler([](sim::MediaConn& c) { c.Send("HTTP/1.1 200 OK\r\n\r\n"); });
    RecIO io;
    io.SetAutoReconnect(false);
    ASSERT_EQ(io.Start(10240), 0);
    ASSERT_TRUE(io.WaitCodes(1, 3000));
    // The same code as for a failed connect or a missing answer.
    EXPECT_EQ(io.Codes()[0], MSG_CONNECT_FAILED);
}

TEST_F(SessionTest, DisconnectReconnectsAndStopSendsEnd) {
    // Atomic because the server's handler counts while the test thread reads.
    std::atomic<int> sessions{0};
    media.SetSessionHandler([&](sim::MediaConn& c) {
        c.Send(FakeMediaServer::MakeMediaReply(c.request, 0));
        if (++sessions == 1) shutdown(c.fd, SHUT_RDWR);  // the first session drops
    });
    RecIO io;
    ASSERT_EQ(io.Start(10240), 0);
    // Session() is tested for null as well, since it is polled while the object is reconnecting.
    ASSERT_TRUE(WaitFor([&] { return sessions.load() >= 2 && io.Session() && io.Session()->IsConnected(); }, 5000));
    auto codes = io.Codes();
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[0], MSG_MEDIA_ACCEPTED);
    EXPECT_EQ(codes[1], MSG_CONNECT_FAILED);
    EXPECT_EQ(codes.back(), MSG_MEDIA_ACCEPTED);
    io.Stop();
    // The end frame still goes out although the object let go at once.
    ASSERT_TRUE(media.WaitFrames(1, 3000));
    EXPECT_EQ(FakeMediaServer::FrameType(media.Frames().back()), 8);
    // Eight bytes: the end frame has no payload.
    EXPECT_EQ(media.Frames().back().size(), 8u);
}

// Opens the byte counter of CSessConn to the test, so traffic can be simulated without a socket.
class RateSession : public CSessConn {
public:
    void Add(int n) { AddRecvBytes(n); }
};

TEST(SessionRate, RateOverWholeSeconds) {
    platform::testclock::SetScale(1.0);
    RateSession s;
    s.ResetRate();
    for (int i = 0; i < 3; ++i) s.Add(1048576);
    platform::testclock::AdvanceTick(999);
    s.UpdateRate();
    // Starts at -1 so that the 0 expected below must have been written by GetFlowRate.
    int kbps = -1;
    s.GetFlowRate(&kbps);
    EXPECT_EQ(kbps, 0);  // not a second yet
    // 999 + 2001 makes 3000 ms. The early UpdateRate must leave the bytes counted so far alone:
    // had it started a new period, the rate below would be 0 instead of 3072 KB / 3 s = 1024.
    platform::testclock::AdvanceTick(2001);
    s.UpdateRate();
    s.GetFlowRate(&kbps);
    EXPECT_EQ(kbps, 1024);  // 3145728 bytes over 3000 ms
    int seconds = 0, kbytes = 0;
    s.GetFlowTotal(&seconds, &kbytes);
    EXPECT_EQ(kbytes, 3072);
    EXPECT_GE(seconds, 3);
    // The test clock is shared by the whole process, so it is put back for the tests that follow.
    platform::testclock::Reset();
}

}  // namespace
}  // namespace streamio_test
