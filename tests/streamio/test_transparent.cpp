// Transparent queries, the query queue and the transparent serial port
// against the fake media server on loopback.
#include <unistd.h>

#include "MediaTest.h"
#include "streamio/QueryTransparent.h"
#include "streamio/TransparentPort.h"

namespace streamio_test {
namespace {

using sim::FakeMediaServer;

using TransparentTest = MediaFixture;

// Records what the query reports so the test can compare it later. The mutex is there because
// callbacks append to the lists while the test thread polls them through Codes() and Data(), which
// return copies.
class RecQuery : public CIOQueryTransparent {
public:
    // Stop() has to run here and not only in the base: by the time the base destructor runs, the
    // mutex and lists are gone and OnMessage no longer reaches this override.
    ~RecQuery() override { Stop(); }
    void OnMessage(int code) override {
        {
            // The lock ends before the base handler is called, so nothing the base does in
            // response can deadlock on this non-recursive mutex.
            std::lock_guard<std::mutex> lk(m);
            codes.push_back(code);
        }
        CIOQueryTransparent::OnMessage(code);
    }
    std::vector<int> Codes() {
        std::lock_guard<std::mutex> lk(m);
        return codes;
    }
    // The user pointer must be the RecQuery given to SetDataCB. The explicit length keeps zero
    // bytes, and an empty block still adds an entry.
    static int OnData(const char* d, int n, void* user) {
        auto* self = static_cast<RecQuery*>(user);
        std::lock_guard<std::mutex> lk(self->m);
        self->data.emplace_back(d, static_cast<size_t>(n));
        return 0;
    }
    std::vector<std::string> Data() {
        std::lock_guard<std::mutex> lk(m);
        return data;
    }

private:
    std::mutex m;
    std::vector<int> codes;
    std::vector<std::string> data;
};

TEST_F(TransparentTest, QueryRecordReplyDataAndEndOnce) {
    const std::string data100(100, 'q');
    media.SetSessionHandler([&](sim::MediaConn& c) {
        // Answer, ignored kind, empty data, the data, end twice: one segment.
        c.Send(FakeMediaServer::MakeMediaReply(c.request, 0) + FakeMediaServer::MakeDataFrame(0, 22, "no") +
               FakeMediaServer::MakeDataFrame(0, 23, "") + FakeMediaServer::MakeDataFrame(0, 23, data100) +
               FakeMediaServer::MakeFrame(14, "") + FakeMediaServer::MakeFrame(14, ""));
    });
    RecQuery q;
    q.SetDevice("DEV-Q", 0, 0, 0);
    q.SetServer("", 0, "OWN-SESS");
    q.SetDataCB(&q, RecQuery::OnData);
    const std::string param300(300, 'p');
    ASSERT_EQ(q.StartQuery(77, param300.c_str()), 0);
    // A second start while the first query runs is refused with 1, and the request checked below
    // still carries the first parameter.
    EXPECT_EQ(q.StartQuery(77, "again"), 1);
    ASSERT_TRUE(media.WaitRequests(1, 3000));
    const std::string r = media.Requests()[0];
    // 672 bytes are 48 of header plus a 624-byte record: the class word at 48, the device at 52,
    // the number at 84 and the parameter at 88.
    ASSERT_EQ(r.size(), 672u);
    EXPECT_EQ(static_cast<uint8_t>(r[5]), 3);
    EXPECT_EQ(static_cast<uint8_t>(r[6]), 5);
    EXPECT_EQ(std::string(r.data() + 12), "OWN-SESS");
    EXPECT_EQ(U32(r, 48), 6u);
    EXPECT_EQ(std::string(r.data() + 52), "DEV-Q");
    EXPECT_EQ(U32(r, 84), 77u);
    // The 300 characters are cut to 255. Building the string from a pointer stops at the first
    // zero, so this also proves that byte 88 + 255 = 343 is zero.
    EXPECT_EQ(std::string(r.data() + 88), std::string(255, 'p'));
    // The address request carried the same record after its class word.
    auto dg = dir.Received();
    ASSERT_FALSE(dg.empty());
    EXPECT_EQ(U32(dg[0].bytes, 48), 2u);
    // The datagram has its own class word, 2, at 48, so the record starts at 52 there and at 48 in
    // the media request.
    EXPECT_EQ(dg[0].bytes.substr(52, 624), r.substr(48, 624));

    ASSERT_TRUE(WaitFor([&] { return q.Codes().size() >= 2; }, 3000));
    // The kind 22 frame with "no" is missing, while the empty kind 23 frame counts as a block of
    // its own.
    EXPECT_EQ(q.Data(), (std::vector<std::string>{"", data100}));
    // The end frame goes to the server once the end of data came.
    ASSERT_TRUE(media.WaitFrames(1, 3000));
    EXPECT_EQ(FakeMediaServer::FrameType(media.Frames()[0]), 8);
    // Gives the second end frame time to be reported. Without the pause the exact comparison could
    // pass before a duplicate -12 arrived.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(q.Codes(), (std::vector<int>{MSG_MEDIA_ACCEPTED, -12}));
    EXPECT_EQ(q.StopQuery(), 0);
    EXPECT_EQ(q.StopQuery(), 1);
}

TEST_F(TransparentTest, ServerErrorEndsTheQuery) {
    media.SetSessionHandler([](sim::MediaConn& c) {
        c.Send(FakeMediaServer::MakeMediaReply(c.request, 0) + FakeMediaServer::MakeFrame(15, "") +
               FakeMediaServer::MakeFrame(14, ""));
    });
    RecQuery q;
    ASSERT_EQ(q.StartQuery(1, "x"), 0);
    ASSERT_TRUE(WaitFor([&] { return q.Codes().size() >= 2; }, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The end frame sent right behind the error adds no -12: the query reports its end once, with
    // the first cause.
    EXPECT_EQ(q.Codes(), (std::vector<int>{MSG_MEDIA_ACCEPTED, -11}));
}

TEST_F(TransparentTest, QueueStartsOneQueryAtATimeByAddress) {
    CQTMgr mgr;
    // Two queries in one array: the first element has the lower address.
    std::vector<RecQuery> qs(2);
    qs[0].SetDevice("LOW", 0, 0, 0);
    qs[1].SetDevice("HIGH", 0, 0, 0);
    qs[1].SetQuery(1, "b");
    qs[0].SetQuery(1, "a");
    // Added in the reverse of the expected order, so a queue that ran by insertion would send
    // "HIGH" first. AddQT gives 0 for accepted and 1 for a duplicate or null, whereas StartMgr
    // gives 1 here when it starts.
    EXPECT_EQ(mgr.AddQT(&qs[1]), 0);
    EXPECT_EQ(mgr.AddQT(&qs[0]), 0);
    EXPECT_EQ(mgr.AddQT(&qs[0]), 1);
    EXPECT_EQ(mgr.AddQT(nullptr), 1);
    EXPECT_EQ(mgr.StartMgr(), 1);
    ASSERT_TRUE(media.WaitRequests(1, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // several queue steps
    ASSERT_EQ(media.Requests().size(), 1u);
    EXPECT_EQ(std::string(media.Requests()[0].data() + 52), "LOW");
    // Closing the query the queue did not start leaves the queue busy.
    EXPECT_EQ(mgr.DelQT(&qs[1]), 0);
    EXPECT_TRUE(mgr.IsBusy());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(media.Requests().size(), 1u);
    // Put it back and close the running one: the other starts.
    EXPECT_EQ(mgr.AddQT(&qs[1]), 0);
    // Ending and removing the running query frees the queue, which then sends the request for
    // "HIGH" without another StartMgr call.
    qs[0].StopQuery();
    EXPECT_EQ(mgr.DelQT(&qs[0]), 0);
    ASSERT_TRUE(media.WaitRequests(2, 3000));
    EXPECT_EQ(std::string(media.Requests()[1].data() + 52), "HIGH");
    EXPECT_EQ(mgr.DelQT(nullptr), 1);
    EXPECT_EQ(mgr.StopMgr(), 1);
    EXPECT_EQ(mgr.QueuedCount(), 0u);
}

class RecPort : public CTransparentPort {
public:
    ~RecPort() override { Stop(); }
    void OnMessage(int code) override {
        {
            std::lock_guard<std::mutex> lk(m);
            codes.push_back(code);
        }
        CTransparentPort::OnMessage(code);
    }
    std::vector<int> Codes() {
        std::lock_guard<std::mutex> lk(m);
        return codes;
    }
    // Joins port and payload as "3:one", so one comparison checks both; a block without data on
    // port 2 becomes "2:".
    static int OnData(uint32_t port, const char* d, int n, void* user) {
        auto* self = static_cast<RecPort*>(user);
        std::lock_guard<std::mutex> lk(self->m);
        self->data.emplace_back(std::to_string(port) + ":" + std::string(d, static_cast<size_t>(n)));
        return 0;
    }
    std::vector<std::string> Data() {
        std::lock_guard<std::mutex> lk(m);
        return data;
    }
    // Takes the port's state lock so the session pointer can't change between the null check and
    // the call. Tests wait on this because sending without a session returns 1.
    bool Connected() {
        CAutoLock lk(m_stateLock);
        return m_pSession && m_pSession->IsConnected();
    }

private:
    std::mutex m;
    std::vector<int> codes;
    std::vector<std::string> data;
};

TEST_F(TransparentTest, PortSendsInOrderEchoesAndKeepsRunning) {
    RecPort port;
    port.SetDevice("DEV-P", 0, 0, 0);
    port.SetDataCB(&port, RecPort::OnData);
    EXPECT_EQ(port.SendTranPort(3, "early", 5), 1);  // no session yet
    ASSERT_EQ(port.StartTran(3, 99), 0);
    ASSERT_TRUE(WaitFor([&] { return port.Connected(); }, 3000));
    const std::string r = media.Requests()[0];
    ASSERT_EQ(r.size(), 672u);
    EXPECT_EQ(U32(r, 48), 10u);
    EXPECT_EQ(std::string(r.data() + 52), "DEV-P");
    EXPECT_EQ(U32(r, 84), 3u);

    EXPECT_EQ(port.SendTranPort(3, "one", 3), 0);
    EXPECT_EQ(port.SendTranPort(3, "two", 3), 0);
    EXPECT_EQ(port.SendTranPort(4, "three", 5), 0);
    // One byte more than fits beside the 16-byte frame header. It is refused whole, and the count
    // of exactly three frames below shows that no part of it went out.
    const std::string big(SOCKBENCH_BUFFER_SIZE - 16 + 1, 'x');
    EXPECT_EQ(port.SendTranPort(3, big.data(), static_cast<int>(big.size())), 1);
    ASSERT_TRUE(media.WaitFrames(3, 3000));
    auto f = media.Frames();
    ASSERT_EQ(f.size(), 3u);
    const char* want[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(FakeMediaServer::FrameType(f[i]), 29);
        EXPECT_EQ(f[i].size(), 16 + strlen(want[i]));
        // The port number belongs to each send: the third frame carries 4 although the session was
        // started for port 3.
        EXPECT_EQ(U32(f[i], 8), i == 2 ? 4u : 3u);
        EXPECT_EQ(U32(f[i], 12), 0u);
        EXPECT_EQ(f[i].substr(16), want[i]);
    }
    ASSERT_TRUE(WaitFor([&] { return port.Data().size() >= 3; }, 3000));
    EXPECT_EQ(port.Data(), (std::vector<std::string>{"3:one", "3:two", "4:three"}));
    EXPECT_EQ(port.Codes(), (std::vector<int>{MSG_MEDIA_ACCEPTED}));
}

TEST_F(TransparentTest, PortServerErrorIgnoredKindsAndKeepAlive) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::mutex tm;
    std::vector<std::thread> senders;
    // Declared after the flag, mutex and thread list, so it is destroyed before them. Destroying a
    // thread that is still joinable would terminate the process.
    struct Joiner {  // also when an assertion ends the test early
        std::shared_ptr<std::atomic<bool>> stop;
        std::mutex& m;
        std::vector<std::thread>& threads;
        ~Joiner() {
            *stop = true;
            std::lock_guard<std::mutex> lk(m);
            for (auto& t : threads)
                if (t.joinable()) t.join();
        }
    } joiner{stop, tm, senders};
    media.SetSessionHandler([&, stop](sim::MediaConn& c) {
        c.Send(FakeMediaServer::MakeMediaReply(c.request, 0) + FakeMediaServer::MakeFrame(15, "") +
               FakeMediaServer::MakeDataFrame(1, 23, "query kind") + FakeMediaServer::MakeDataFrame(2, 33, ""));
        // Keep-alives from the server every 1000 ticks (50 ms).
        int fd = dup(c.fd);
        std::lock_guard<std::mutex> lk(tm);
        senders.emplace_back([stop, fd] {
            const std::string ka = FakeMediaServer::MakeFrame(6, "");
            for (int i = 0; i < 60 && !*stop; ++i) {
                // MSG_NOSIGNAL makes a send to a closed peer fail instead of raising SIGPIPE,
                // which would kill the test process. The loop is bounded at 60 rounds of 50 ms,
                // about 3 seconds.
                send(fd, ka.data(), ka.size(), MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            close(fd);
        });
    });
    media.SetFrameHandler([](sim::MediaConn&, const std::string&) {});
    RecPort port;
    port.SetDataCB(&port, RecPort::OnData);
    ASSERT_EQ(port.StartTran(1, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return port.Codes().size() >= 2; }, 3000));
    const uint32_t ready = platform::GetTickCount();
    EXPECT_EQ(port.Codes(), (std::vector<int>{MSG_MEDIA_ACCEPTED, -11}));
    // Unlike a query, the port reports the server error as -11 and goes on running.
    EXPECT_TRUE(port.IsRunning());
    ASSERT_TRUE(WaitFor([&] { return port.Data().size() >= 1; }, 3000));
    EXPECT_EQ(port.Data(), (std::vector<std::string>{"2:"}));
    // Nothing sent since the request: a keep-alive follows about 5000 ticks later.
    ASSERT_TRUE(media.WaitFrames(1, 3000));
    const uint32_t at = platform::GetTickCount();
    EXPECT_EQ(FakeMediaServer::FrameType(media.Frames()[0]), 6);
    // The limit is below 5000 because the clock is read only after polling noticed the second
    // code. Server frames arriving every 1000 ticks must not postpone the port's own keep-alive,
    // or none would ever be due.
    EXPECT_GE(at - ready, 3800u);
    EXPECT_EQ(media.Frames().size(), 1u);
}

}  // namespace
}  // namespace streamio_test
