// The media-server address request against the fake directory server on
// loopback: the request bytes, the reply table, time-outs under the test
// clock, the checks of sender and sequence, and the own-server path.
#include <arpa/inet.h>

#include <cstring>

#include "TestIO.h"

namespace streamio_test {
namespace {

using sim::DirDatagram;
using sim::DirReply;
using sim::FakeDirServer;

using AddrRequestTest = LibFixture;

// Captures one request and compares it field by field at fixed offsets, then checks that no second
// one follows and that Start and Stop return 1 when they have nothing to do.
TEST_F(AddrRequestTest, FirstRequestIsSentAtOnceByteForByte) {
    // 45 characters: the library keeps 39, the header carries 32.
    const std::string session45 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghi";
    // Replaces the session set by the fixture, and must come before Start because the first
    // request goes out at once.
    STREAMIO_SetSession(session45.c_str());
    TestIO io;
    io.SetDevice("D1", 2, -1, 0);
    io.SetRequest(5, true, true);
    io.SetServer("", 0, "OWN-SESSION");  // own session only: still asks the directory
    ASSERT_EQ(io.Start(10240), 0);
    ASSERT_TRUE(dir.WaitReceived(1, 3000));
    EXPECT_EQ(io.Start(10240), 1);

    DirDatagram d = dir.Received()[0];
    // 676 bytes are a 48-byte header, a 4-byte class, a 48-byte record and 576 zero bytes.
    ASSERT_EQ(d.bytes.size(), 676u);
    // The last four bytes are the total length in little-endian order: A4 02 is 0x2A4, or 676.
    const unsigned char head[12] = {0x23, 0x08, 0x01, 0x00, 0x00, 0x03, 0x01, 0x00, 0xA4, 0x02, 0x00, 0x00};
    EXPECT_EQ(memcmp(d.bytes.data(), head, 12), 0);
    // The first 32 characters are the 26 letters and the digits 0 to 5.
    EXPECT_EQ(d.bytes.substr(12, 32), session45.substr(0, 32));
    EXPECT_EQ(d.bytes.substr(44, 4), std::string(4, '\0'));
    const char* p = d.bytes.data() + 48;
    uint32_t cls;
    memcpy(&cls, p, 4);
    EXPECT_EQ(cls, 2u);
    // Starts as zeros, so the comparison also proves that the bytes after "D1" and between the
    // other fields are zero.
    unsigned char rec[48] = {};
    rec[0] = 1;  // request kind
    rec[4] = 'D';
    rec[5] = '1';
    rec[36] = 2;  // channel
    memset(rec + 40, 0xFF, 4);  // stream type -1
    rec[44] = 5;                // request value
    rec[46] = 0x03;             // both flags
    EXPECT_EQ(memcmp(p + 4, rec, 48), 0);
    EXPECT_EQ(std::string(p + 52, 676 - 100), std::string(676 - 100, '\0'));

    // No second request while the first is pending (well inside 5000 ticks).
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(dir.ReceivedCount(), 1u);
    char kept[40];
    GetCGlobal()->CopySession(kept, sizeof(kept));
    // The library's own copy is longer than the header's: 26 letters, 10 digits and "abc" make 39.
    EXPECT_EQ(std::string(kept), session45.substr(0, 39));
    EXPECT_EQ(io.Stop(), 0);
    EXPECT_EQ(io.Stop(), 1);
}

// One reply case: what the directory server answers and what must follow.
struct ReplyCase {
    const char* name;
    // Gets the request itself, so that an answer can echo its sequence number or miss it on
    // purpose.
    std::function<std::vector<DirReply>(const DirDatagram&)> answer;
    bool accepted;           // the reply flag is set
    int code;                // expected message; 1 = none
};

// Wraps one datagram as the handler's whole answer. With otherPort set it is sent from a different
// source port than the one the request went to.
std::vector<DirReply> One(std::string bytes, bool otherPort = false) {
    DirReply r;
    r.bytes = std::move(bytes);
    r.fromOtherPort = otherPort;
    return {r};
}

// Runs each answer through a fresh server and IO object and expects one of three outcomes:
// accepted without a message, refused with a code, or ignored with the request still pending.
TEST_F(AddrRequestTest, ReplyTable) {
    const std::vector<ReplyCase> cases = {
        {"result0_208", [](const DirDatagram& d) { return One(FakeDirServer::MakeReply(FakeDirServer::SequenceOf(d.bytes), 0, 208, 7)); }, true, 1},
        {"result0_432", [](const DirDatagram& d) { return One(FakeDirServer::MakeExtendedReply(FakeDirServer::SequenceOf(d.bytes), 3, "p1text", 5, "p2/path", 1)); }, true, 1},
        {"result2", [](const DirDatagram& d) { return One(FakeDirServer::MakeReply(FakeDirServer::SequenceOf(d.bytes), 2, 0)); }, false, -2},
        {"result45", [](const DirDatagram& d) { return One(FakeDirServer::MakeReply(FakeDirServer::SequenceOf(d.bytes), 45, 0)); }, false, -17},
        {"result7", [](const DirDatagram& d) { return One(FakeDirServer::MakeReply(FakeDirServer::SequenceOf(d.bytes), 7, 0)); }, false, -1},
        {"wrong_sequence", [](const DirDatagram& d) { return One(FakeDirServer::MakeReply(FakeDirServer::SequenceOf(d.bytes) + 1, 0, 208)); }, false, 1},
        {"other_source_port", [](const DirDatagram& d) { return One(FakeDirServer::MakeReply(FakeDirServer::SequenceOf(d.bytes), 0, 208), true); }, false, 1},
        {"short_payload", [](const DirDatagram& d) { return One(FakeDirServer::MakeReply(FakeDirServer::SequenceOf(d.bytes), 0, 100)); }, false, 1},
        {"length_field_lies", [](const DirDatagram& d) {
             std::string r = FakeDirServer::MakeReply(FakeDirServer::SequenceOf(d.bytes), 0, 208);
             // The header claims 480 bytes while the datagram carries only 48 + 208 = 256, so a
             // reader that believed the field would run past the data.
             uint32_t big = 48 + 432;
             memcpy(&r[8], &big, 4);
             return One(r);
         }, false, 1},
        {"wrong_type", [](const DirDatagram& d) {
             std::string r = FakeDirServer::MakeReply(FakeDirServer::SequenceOf(d.bytes), 0, 208);
             // Byte 6 is the type field. Sequence and length stay valid, so the type alone must
             // cause the rejection.
             r[6] = 3;
             return One(r);
         }, false, 1},
        {"header_fragment", [](const DirDatagram&) { return One(std::string("\x23\x08\x01", 3)); }, false, 1},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before io, so when a failed ASSERT leaves the loop body early, the IO object is
        // stopped and destroyed before its server.
        sim::FakeDirServer server;
        ASSERT_TRUE(server.Start());
        // Must be set before Start, because the first request is sent at once and would otherwise
        // miss this answer.
        server.SetHandler(c.answer);
        TestIO io;
        io.SetDevice("D1", 0, 0, 0);
        io.SetServer("127.0.0.1", server.Port(), "");
        ASSERT_EQ(io.Start(10240), 0);
        ASSERT_TRUE(server.WaitReceived(1, 3000));
        if (c.accepted) {
            ASSERT_TRUE(WaitFor([&] { return io.Request()->HasReply(); }));
            // Success is visible only through the reply flag; no message is reported for it.
            EXPECT_TRUE(io.Codes().empty());
        } else if (c.code != 1) {
            ASSERT_TRUE(io.WaitCodes(1));
            EXPECT_EQ(io.Codes()[0], c.code);
            EXPECT_FALSE(io.Request()->HasReply());
        } else {
            // Ignored: still waiting, nothing reported, well before the time-out.
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            // The 60 ms are 1200 ticks, well below the 5000 of the time-out, so the request must
            // still be waiting. A -1 here would mean that the bad datagram was taken as an answer.
            EXPECT_TRUE(io.Codes().empty());
            EXPECT_TRUE(io.Request()->IsWaiting());
            EXPECT_FALSE(io.Request()->HasReply());
        }
        if (std::string(c.name) == "result0_208") {
            EXPECT_EQ(io.GetAudioCodec(), 7u);
            EXPECT_STREQ(io.GetSvrAddrInfo().addrText1, "127.0.0.1");
            EXPECT_EQ(io.GetSvrAddrInfo().port, 6604);
            EXPECT_EQ(io.GetMediaNumber(), 2);
            EXPECT_STREQ(io.GetMediaPath1(), "");
            EXPECT_EQ(io.GetSessionKind(), 0);
            // The trace text is matched literally, spelling included, so the library's format
            // string and this line have to change together.
            EXPECT_TRUE(platform::DebugTraceContains(L"ProcRecvData ClientIP:127.0.0.1,127.0.0.11,127.0.0.10 LanIP:127.0.0.9, Port:6604, AduioCodec:7"));
        }
        if (std::string(c.name) == "result0_432") {
            // The extended reply switches the session kind to 2; the short one above leaves it at
            // 0 with an empty path.
            EXPECT_EQ(io.GetSessionKind(), 2);
            EXPECT_STREQ(io.GetMediaPath1(), "p1text");
            EXPECT_STREQ(io.GetMediaPath2(), "p2/path");
            EXPECT_EQ(io.GetMediaNumber(), 5);
            EXPECT_EQ(io.GetAudioCodec(), 3u);
        }
        if (std::string(c.name) == "wrong_type") {
            EXPECT_TRUE(platform::DebugTraceContains(L"PackType Error"));
        }
        io.Stop();
    }
}

// Without auto-reconnect a refusal is final: the object reports the code and then requests its own
// stop.
TEST_F(AddrRequestTest, RefusalStopsAnObjectWithoutAutoReconnect) {
    dir.SetHandler([](const DirDatagram& d) { return One(FakeDirServer::MakeReply(FakeDirServer::SequenceOf(d.bytes), 45, 0)); });
    TestIO io;
    io.SetDevice("D1", 0, 0, 0);
    io.SetAutoReconnect(false);
    ASSERT_EQ(io.Start(10240), 0);
    ASSERT_TRUE(io.WaitCodes(1));
    EXPECT_EQ(io.Codes()[0], -17);
    EXPECT_TRUE(io.IsStopRequested());
    // Stopped by itself: no further request, even after two retry periods.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(dir.ReceivedCount(), 1u);
    // The object's own stop request does not count as a Stop call, so the first explicit one still
    // returns 0.
    EXPECT_EQ(io.Stop(), 0);
}

// Lets three requests go unanswered and measures, on the test clock, the gap to the time-out
// message and the gaps between requests.
TEST_F(AddrRequestTest, SilenceTimesOutAndResendsEveryTenSeconds) {
    // Shared with the server thread, which may outlive this scope briefly.
    struct Arrivals {
        std::mutex m;
        std::vector<uint32_t> ticks;
    };
    auto arrivals = std::make_shared<Arrivals>();
    dir.SetHandler([arrivals](const DirDatagram&) {
        std::lock_guard<std::mutex> lk(arrivals->m);
        arrivals->ticks.push_back(platform::GetTickCount());
        // An empty list sends nothing back, which is the silence under test.
        return std::vector<DirReply>{};
    });
    TestIO io;
    io.SetDevice("D1", 0, 0, 0);
    ASSERT_EQ(io.Start(10240), 0);
    // Three arrivals span two full cycles of 10000 ticks, about one real second at this clock
    // speed.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lk(arrivals->m);
        return arrivals->ticks.size() >= 3;
    }));
    ASSERT_TRUE(io.WaitCodes(2));
    // Stopped before the results are read, so that a further time-out cannot add to them.
    io.Stop();
    std::vector<uint32_t> at;
    {
        std::lock_guard<std::mutex> lk(arrivals->m);
        at = arrivals->ticks;
    }
    auto codes = io.Codes();
    auto ticks = io.Ticks();
    EXPECT_EQ(codes[0], -1);
    EXPECT_EQ(codes[1], -1);
    // -1 no earlier than 5000 ticks after the request and the next request
    // no earlier than 5000 after that; the upper bounds leave room for a
    // loaded machine (a pool step is 200 ticks here).
    EXPECT_GE(ticks[0] - at[0], 4950u);
    EXPECT_LE(ticks[0] - at[0], 7000u);
    for (int i = 1; i < 3; ++i) {
        // One cycle is the 5000-tick time-out plus the 5000-tick pause before the resend. Unsigned
        // subtraction stays right even if the tick counter wraps in between.
        EXPECT_GE(at[i] - at[i - 1], 9950u);
        EXPECT_LE(at[i] - at[i - 1], 13000u);
    }
    auto rec = dir.Received();
    // Each resend takes the next sequence number, so an answer to the earlier request no longer
    // matches.
    EXPECT_EQ(FakeDirServer::SequenceOf(rec[1].bytes), FakeDirServer::SequenceOf(rec[0].bytes) + 1);
}

TEST_F(AddrRequestTest, LateReplyIsIgnored) {
    dir.SetHandler([](const DirDatagram& d) {
        DirReply r;
        r.bytes = FakeDirServer::MakeReply(FakeDirServer::SequenceOf(d.bytes), 0, 208);
        // 7500 ticks: after the time-out at 5000 and before the resend at
        // 10000, when nothing is waiting.
        r.delayMs = 375;
        return std::vector<DirReply>{r};
    });
    TestIO io;
    io.SetDevice("D1", 0, 0, 0);
    ASSERT_EQ(io.Start(10240), 0);
    ASSERT_TRUE(io.WaitCodes(1));
    EXPECT_EQ(io.Codes()[0], -1);
    // The trace proves that the late datagram was really received and dropped. Without this wait
    // the check below could pass simply because the reply had not arrived yet.
    ASSERT_TRUE(WaitFor([] { return platform::DebugTraceContains(L"ProcUdpRecvData Unvalid Wait"); }));
    EXPECT_FALSE(io.Request()->HasReply());
    io.Stop();
}

// With an address set on the object, the request must reach that server alone, and the directory
// must see none.
TEST_F(AddrRequestTest, OwnServerTakesTheRequestInsteadOfTheDirectory) {
    sim::FakeDirServer own;
    ASSERT_TRUE(own.Start());
    // The codec value 9 is read back below to show that this server's answer was the one used.
    own.SetHandler([](const DirDatagram& d) { return One(FakeDirServer::MakeReply(FakeDirServer::SequenceOf(d.bytes), 0, 208, 9)); });
    TestIO io;
    io.SetDevice("D1", 0, 0, 0);
    io.SetServer("127.0.0.1", own.Port(), "");
    ASSERT_EQ(io.Start(10240), 0);
    ASSERT_TRUE(WaitFor([&] { return io.Request()->HasReply(); }));
    EXPECT_EQ(own.ReceivedCount(), 1u);
    EXPECT_EQ(dir.ReceivedCount(), 0u);
    EXPECT_EQ(io.GetAudioCodec(), 9u);
    // The header carries the library's session, not an own one.
    char kept[40];
    GetCGlobal()->CopySession(kept, sizeof(kept));
    // Compares only as many bytes as the session has. The fixture's session is 20 characters long,
    // so it fits whole in the 32-byte field.
    EXPECT_EQ(own.Received()[0].bytes.substr(12, strlen(kept)), std::string(kept));
}

// GetMessage returns 0 when it hands out a new code and 1 when there is none, both before the
// start and after the code has been fetched.
TEST_F(AddrRequestTest, GetMessageReportsEachNewCodeOnce) {
    dir.SetHandler([](const DirDatagram& d) { return One(FakeDirServer::MakeReply(FakeDirServer::SequenceOf(d.bytes), 2, 0)); });
    TestIO io;
    io.SetDevice("D1", 0, 0, 0);
    int code = 99;
    EXPECT_EQ(io.GetMessage(&code), 1);
    ASSERT_EQ(io.Start(10240), 0);
    ASSERT_TRUE(io.WaitCodes(1));
    EXPECT_EQ(io.GetMessage(&code), 0);
    EXPECT_EQ(code, -2);
    EXPECT_EQ(io.GetMessage(&code), 1);
}

}  // namespace
}  // namespace streamio_test

namespace streamio_test {
namespace {

// Runs on the pool thread that is executing the object's job, so a Stop that waited there for the
// job to end would wait for itself. The user pointer must be the TestIO being stopped.
int StopInCallback(int, void* user) {
    static_cast<TestIO*>(user)->Stop();
    return 0;
}

TEST_F(AddrRequestTest, StopFromTheMessageCallbackEndsTheJob) {
    TestIO io;
    io.SetDevice("D1", 0, 0, 0);
    io.SetMsgCallBack(&io, StopInCallback);  // called on a task-pool thread
    ASSERT_EQ(io.Start(10240), 0);
    ASSERT_TRUE(io.WaitCodes(1));  // the 5000-tick time-out
    // TestIO records the code before it passes the message on to the base class, so WaitCodes can
    // return before the callback has called Stop. Hence the separate wait for the job to end.
    ASSERT_TRUE(WaitFor([&] { return !io.IsRunning(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // two retry periods
    EXPECT_EQ(dir.ReceivedCount(), 1u);
    EXPECT_EQ(io.Codes().size(), 1u);
    // The callback's Stop was the effective one, so this call finds nothing left to stop.
    EXPECT_EQ(io.Stop(), 1);
}

}  // namespace
}  // namespace streamio_test
