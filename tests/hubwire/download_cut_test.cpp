// A list download whose connection is cut in the middle, through a real
// relay on 127.0.0.1 in front of the simulator that ends every TCP connection
// once a given number of bytes has gone from the server to the client: the
// end message says the link was lost (110) and the handle tells how much of
// the reply came, after the tries the server client makes; a reply that
// comes whole, or a head that never came whole, keep their own outcomes.
#include "DataFixture.h"
#include "tests/common/CuttingRelay.h"

using namespace hwtest;

namespace {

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
    fleettest::CuttingRelay relay;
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
