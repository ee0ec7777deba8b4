// Data-server workers through the exports: lookup, receive link and its
// outcomes, configuration write, uploads with resume.
#include "DataFixture.h"

#include "hubwire/netcommon/Md5Digest.h"

using namespace hwtest;
using fleetsim::Bytes;
using fleetsim::DataFrame;
using fleetsim::Frame;

namespace {

// One call of the data callback: the bytes it was given and the int that came with them, which the
// test compares with the second argument of DataFrame, here 11 and 13.
struct CfgData {
    std::string bytes;
    int value;
};
// Copies by length, so the record outlives the callback's buffer and may contain zero bytes. user
// has to be the Recorder<CfgData> registered together with this callback.
void OnCfgData(const void* data, int length, int value, void* user) {
    static_cast<Recorder<CfgData>*>(user)->Add({std::string(static_cast<const char*>(data), size_t(length)), value});
}

class DataWorkerTest : public DataSim {};

TEST_F(DataWorkerTest, ConfigReadLooksUpReceivesKind16AndEnds) {
    Login();
    // Kind 9 sits between two frames of kind 16 to show that it is dropped and does not end the
    // reception. Frame 14 ends it, which the client reports as message 3 with code 0.
    data.SetRecvLinks({{0,
                        {DataFrame(16, 11, Bytes{'a', 'b', 'c'}), DataFrame(9, 12, Bytes{'x'}),
                         DataFrame(16, 13, Bytes{'d', 'e'}), Frame(14)}}});
    void* h = nullptr;
    ASSERT_EQ(HUBWIRE_DLOpenGetDevCfg(&h, "D1"), 0);
    Recorder<Msg> msgs;
    Recorder<CfgData> got;
    HUBWIRE_DLSetGetDCfgMsgCB(h, &msgs, &OnWorkerMsg);
    HUBWIRE_DLSetGetDCfgDataCB(h, &got, &OnCfgData);
    // Start and stop of the configuration workers return 1 when they took effect and 0 when there
    // was nothing to do. The upload exports further down use the opposite sense, while open and
    // close give 0 for success here too.
    EXPECT_EQ(HUBWIRE_DLStartGetDevCfg(h), 1);
    EXPECT_EQ(HUBWIRE_DLStartGetDevCfg(h), 0);  // a thread is held
    ASSERT_TRUE(msgs.WaitCount(1, 5000));
    // The client's frame 8 is waited for separately from the end message, because the check on the
    // last logged frame below needs it to have arrived.
    ASSERT_TRUE(data.WaitFrames(8, 1, 5000));

    auto lookups = sim.Log().Select(fleetsim::Is(fleetsim::Transport::Udp, 3, 1));
    ASSERT_EQ(lookups.size(), 1u);
    const auto& l = lookups[0];
    ASSERT_EQ(l.bytes.size(), 676u);
    EXPECT_EQ(U32(&l.bytes[48]), 2u);
    EXPECT_EQ(U32(&l.bytes[52]), 4u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&l.bytes[56]), "D1");
    // "D1" fills bytes 56 and 57, so the range starts at the terminator and covers the whole
    // unused rest of the request.
    EXPECT_TRUE(AllZero(&l.bytes[58], 676 - 58));
    auto links = data.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 3, 5));
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].bytes.size(), 672u);
    EXPECT_EQ(links[0].head.session, "S-1");

    auto items = got.Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].bytes, "abc");
    EXPECT_EQ(items[0].value, 11);
    EXPECT_EQ(items[1].bytes, "de");
    EXPECT_EQ(items[1].value, 13);
    EXPECT_EQ(msgs.Items(), (std::vector<Msg>{{3, 0}}));
    EXPECT_EQ(data.Frames().back().bytes.size(), 8u);
    EXPECT_EQ(HUBWIRE_DLStopGetDevCfg(h), 1);
    EXPECT_EQ(HUBWIRE_DLStopGetDevCfg(h), 0);
    EXPECT_EQ(HUBWIRE_DLCloseGetDevCfg(h), 0);
    EXPECT_EQ(HUBWIRE_DLCloseGetDevCfg(nullptr), 1);
}

TEST_F(DataWorkerTest, IdleReceiveLinkSendsKeepAliveEveryFourSeconds) {
    Login();
    // The link is accepted with result 0 and then stays silent, so the type 6 frames come from the
    // client's own timer.
    data.SetRecvLinks({{0, {}}});
    void* h = nullptr;
    ASSERT_EQ(HUBWIRE_DLOpenGetDevCfg(&h, "D1"), 0);
    HUBWIRE_DLStartGetDevCfg(h);
    ASSERT_TRUE(data.WaitFrames(6, 4, 5000));
    auto frames = data.Frames();
    std::vector<uint32_t> ticks;
    for (auto& f : frames)
        if (f.type == 6) ticks.push_back(f.tick);
    ASSERT_GE(ticks.size(), 4u);
    // Over three periods, so that one late arrival on a loaded machine does not count.
    EXPECT_GE(ticks[3] - ticks[0], 3u * 4000 - 1000);
    // Four ticks span three periods, 12000 expected, and 11000 to 16000 is accepted. The unsigned
    // difference stays right even if the tick counter wraps between the frames.
    EXPECT_LE(ticks[3] - ticks[0], 3u * 4000 + 4000);
    HUBWIRE_DLCloseGetDevCfg(h);
}

// Outcomes of the lookup and of the receive link.
TEST_F(DataWorkerTest, ReceiveLinkOutcomeTable) {
    Login();
    // links is played in order, one entry for each connection the client makes. lookups and
    // linkCount are the expected numbers of lookup datagrams and of connections.
    struct Case {
        const char* name;
        uint8_t lookup;
        std::vector<fleetsim::RecvLink> links;
        size_t lookups;
        int linkCount;
        std::vector<Msg> messages;
    };
    // Result 107 and error frame 26 lead to a second connection, yet the lookup count stays at 1,
    // so the address found first is used again. Other nonzero results end the worker with message
    // 1 and that code.
    std::vector<Case> cases = {
        {"107 then open", 0, {{107, {}}, {0, {Frame(14)}}}, 1, 2, {{3, 0}}},
        {"result 5", 0, {{5, {}}}, 1, 1, {{1, 5}}},
        {"error 26 reconnects", 0, {{0, {fleetsim::ErrorFrame(26)}}, {0, {Frame(14)}}}, 1, 2, {{3, 0}}},
        {"error 9 is final", 0, {{0, {fleetsim::ErrorFrame(9), Frame(14)}}}, 1, 1, {{1, 9}}},
        {"lookup result 3", 3, {{0, {}}}, 1, 0, {{1, 3}}},
        {"reply head in two pieces", 0, {{0, {Frame(14)}, false, true}}, 1, 1, {{3, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the cleared log and the new data server make the counts below belong to this case
        // alone.
        sim.Log().Clear();
        fleetsim::DataServer ds;
        ASSERT_TRUE(ds.Start());
        ds.Attach(sim, 7);
        ds.SetLookupResult(c.lookup);
        ds.SetRecvLinks(c.links);
        void* h = nullptr;
        HUBWIRE_DLOpenGetDevCfg(&h, "D1");
        Recorder<Msg> msgs;
        HUBWIRE_DLSetGetDCfgMsgCB(h, &msgs, &OnWorkerMsg);
        HUBWIRE_DLStartGetDevCfg(h);
        ASSERT_TRUE(msgs.WaitCount(1, 5000));
        HUBWIRE_DLStopGetDevCfg(h);  // waits for the worker to end
        // The whole list is compared after the worker has ended, so a second end message would
        // fail the case as well.
        EXPECT_EQ(msgs.Items(), c.messages);
        EXPECT_EQ(sim.Log().Count(fleetsim::Is(fleetsim::Transport::Udp, 3, 1)), c.lookups);
        EXPECT_EQ(ds.Links(), c.linkCount);
        // This holds for the first row alone: after 107 the client has to wait at least 1000 ticks
        // before it connects again. The reconnect after error 26 is not timed.
        if (c.links.size() > 1 && c.links[0].result == 107) {
            auto l = ds.Log().All();
            ASSERT_EQ(l.size(), 2u);
            EXPECT_GE(l[1].tick - l[0].tick, 1000u);
        }
        // Close comes before msgs leaves its scope, since the handle still holds the recorder's
        // address.
        HUBWIRE_DLCloseGetDevCfg(h);
    }
}

TEST_F(DataWorkerTest, ConfigWriteAnswersAndProgress) {
    Login();
    // The progress frame holds a total of 8 and a done count of 2, and 2 * 100 / 8 gives the 25
    // expected in message 3. The four zero bytes of the result become message 2 with code 0.
    Bytes progress(8), result(4, 0);
    fleetsim::PutU32(&progress[0], 8);
    fleetsim::PutU32(&progress[4], 2);
    // A total of 0 cannot be divided by. This frame goes first, so a message wrongly made from it
    // would stand ahead of the 25.
    Bytes zeroTotal(8, 0);
    fleetsim::SendLink link;
    link.atOpen = {Frame(20, zeroTotal), Frame(20, progress)};
    link.answer = {Frame(19, result)};
    data.SetSendLinks({link});
    void* h = nullptr;
    ASSERT_EQ(HUBWIRE_ULOpenSetDevCfg(&h, "D9", 5, "cfg"), 0);
    Recorder<Msg> msgs;
    HUBWIRE_ULSetSetDCfgMsgCB(h, &msgs, &OnWorkerMsg);
    EXPECT_EQ(HUBWIRE_ULStartSetDevCfg(h), 1);
    ASSERT_TRUE(msgs.WaitCount(2, 5000));
    EXPECT_EQ(msgs.Items(), (std::vector<Msg>{{3, 25}, {2, 0}}));  // total 0 carries no progress
    auto req = data.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 3, 7));
    ASSERT_EQ(req.size(), 1u);
    // 48 bytes of head and 404 of body. In the body the kind word comes first, the device name
    // follows in 32 bytes (52 to 84), then the number and the text given to open.
    ASSERT_EQ(req[0].bytes.size(), 452u);
    EXPECT_EQ(U32(&req[0].bytes[48]), 4u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&req[0].bytes[52]), "D9");
    EXPECT_EQ(U32(&req[0].bytes[84]), 5u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&req[0].bytes[88]), "cfg");
    EXPECT_EQ(data.CountFrames(14), 1u);  // no data, so the end frame at once
    EXPECT_TRUE(data.DataOffsets().empty());
    EXPECT_EQ(HUBWIRE_ULStopSetDevCfg(h), 1);
    EXPECT_EQ(HUBWIRE_ULCloseSetDevCfg(h), 0);
}

TEST_F(DataWorkerTest, UploadResumesAtServerOffsetsAndReassemblesTheFile) {
    Login();
    Bytes file = Filled(5000, 3);
    std::string path = WriteFile("up.bin", file);
    netcommon::CMd5Digest md5;
    md5.Update(file.data(), file.size());
    // Layout of the upload answer: result word at 0, file name in 256 bytes from 8, file number at
    // 264, which makes 268 in all.
    Bytes res(268, 0);
    fleetsim::PutText(&res[8], 256, "srv.bin");
    fleetsim::PutU32(&res[264], 42);
    // The server claims to hold 1000 bytes, takes 2000 more and drops the link. The second link
    // therefore asks for offset 3000, and the client has to follow the server's figure.
    fleetsim::SendLink first;
    first.offset = 1000;
    first.dropAfterBytes = 2000;
    fleetsim::SendLink second;
    second.offset = 3000;
    second.answer = {Frame(18, res)};
    data.SetSendLinks({first, second});

    void* h = nullptr;
    ASSERT_EQ(HUBWIRE_ULOpenFile2SvrMD5(&h, path.c_str(), 77), 0);
    Recorder<Msg> msgs;
    HUBWIRE_ULSetUploadMsgCB(h, &msgs, &OnWorkerMsg);
    ASSERT_EQ(HUBWIRE_ULStartUpload(h), 0);
    EXPECT_EQ(HUBWIRE_ULStartUpload(h), 1);  // the file is open
    // The number of progress messages is not fixed, so the wait looks for the first message other
    // than 3 instead of a count, for about five seconds at most.
    auto done = [&] {
        for (auto& m : msgs.Items())
            if (m.message != 3) return true;
        return false;
    };
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto items = msgs.Items();
    ASSERT_FALSE(items.empty());
    // The first progress already includes what the server holds: 1000 of 5000 bytes is 20 percent.
    EXPECT_EQ(items.front(), (Msg{3, 20}));
    EXPECT_EQ(items.back(), (Msg{2, 0}));

    auto lookups = sim.Log().Select(fleetsim::Is(fleetsim::Transport::Udp, 3, 1));
    // At least one, since the test leaves open whether the reconnect looks the server up again.
    ASSERT_GE(lookups.size(), 1u);
    EXPECT_EQ(U32(&lookups[0].bytes[48]), 3u);
    auto req = data.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 3, 7));
    ASSERT_EQ(req.size(), 2u);
    const uint8_t* p = &req[0].bytes[48];
    // The lookup carries the same 404-byte body as the link request, moved back four bytes by its
    // leading kind word, and zeros fill it up: 52 + 404 + 220 = 676.
    EXPECT_EQ(std::memcmp(&lookups[0].bytes[52], p, 404), 0);
    EXPECT_TRUE(AllZero(&lookups[0].bytes[52 + 404], 220));
    EXPECT_EQ(U32(p), 6u);
    // The name goes out without its directory, although open was given the full path.
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 40), "up.bin");
    EXPECT_EQ(U32(p + 168), 5000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 172)), md5.ToString());
    EXPECT_EQ(U32(p + 236), 77u);

    auto offsets = data.DataOffsets();
    ASSERT_FALSE(offsets.empty());
    EXPECT_EQ(offsets.front(), 1000u);
    auto resumed = std::find(offsets.begin(), offsets.end(), 3000u);
    ASSERT_NE(resumed, offsets.end());
    Bytes got = data.Assembled();
    ASSERT_EQ(got.size(), file.size());
    // The first 1000 bytes were not sent, because the server said it had them, so the comparison
    // starts behind them.
    EXPECT_TRUE(std::equal(file.begin() + 1000, file.end(), got.begin() + 1000));

    int server = 0, id = 0;
    char name[256] = {};
    EXPECT_EQ(HUBWIRE_ULGetDestFileName(h, &server, name), 0);
    // The name and the file number come from the answer frame, but 7 appears nowhere in it: the
    // server number has to come from elsewhere.
    EXPECT_EQ(server, 7);
    EXPECT_STREQ(name, "srv.bin");
    EXPECT_EQ(HUBWIRE_ULGetDestFileID(h, &id), 0);
    EXPECT_EQ(id, 42);
    EXPECT_EQ(HUBWIRE_ULStopUpload(h), 0);
    EXPECT_EQ(HUBWIRE_ULStopUpload(h), 1);
    EXPECT_EQ(HUBWIRE_ULCloseUpload(h), 0);
}

TEST_F(DataWorkerTest, UploadRefusalsAndFileErrors) {
    Login();
    void* h = nullptr;
    // A file that cannot be opened: nothing starts.
    ASSERT_EQ(HUBWIRE_ULOpenFile2SvrMD5(&h, (dir + "/missing.bin").c_str(), 0), 0);
    // Open returned 0 for the missing file as well; the failure shows at start, where 1 means
    // refused.
    EXPECT_EQ(HUBWIRE_ULStartUpload(h), 1);
    HUBWIRE_ULCloseUpload(h);
    // A refused link ends with message 1 and the result.
    std::string path = WriteFile("f.bin", Filled(100, 1));
    fleetsim::SendLink refused;
    refused.result = 9;
    data.SetSendLinks({refused});
    ASSERT_EQ(HUBWIRE_ULOpenFile2SvrMD5(&h, path.c_str(), 0), 0);
    Recorder<Msg> msgs;
    HUBWIRE_ULSetUploadMsgCB(h, &msgs, &OnWorkerMsg);
    ASSERT_EQ(HUBWIRE_ULStartUpload(h), 0);
    ASSERT_TRUE(msgs.WaitCount(1, 5000));
    EXPECT_EQ(msgs.Items()[0], (Msg{1, 9}));
    HUBWIRE_ULCloseUpload(h);
    // A nonzero result in the answer frame.
    Bytes res(268, 0);
    fleetsim::PutU32(&res[0], 4);
    fleetsim::SendLink answer;
    answer.answer = {Frame(18, res)};
    data.SetSendLinks({answer});
    ASSERT_EQ(HUBWIRE_ULOpenFile2SvrMD5(&h, path.c_str(), 0), 0);
    Recorder<Msg> msgs2;
    HUBWIRE_ULSetUploadMsgCB(h, &msgs2, &OnWorkerMsg);
    ASSERT_EQ(HUBWIRE_ULStartUpload(h), 0);
    // Progress may come before the end message, so the loop waits until the last item is message 1
    // instead of counting.
    for (int i = 0; i < 500; ++i) {
        auto it = msgs2.Items();
        if (!it.empty() && it.back().message == 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(msgs2.Items().back(), (Msg{1, 4}));
    HUBWIRE_ULCloseUpload(h);
    EXPECT_EQ(HUBWIRE_ULStartUpload(nullptr), 1);
}

}  // namespace
