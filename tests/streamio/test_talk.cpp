// Talkback, transit talkback and broadcast against the media server's talk
// peer on loopback, with framekit's null capture (20 ms of PCM every 20 ms)
// and its real encoder and player: what reaches the wire (request, head,
// frames with their info), the batching rule, the device's audio back to
// the player or the host, a reconnect, the broadcast's device lists and
// the refusals of bad input.
#include <algorithm>
#include <array>

#include "TalkTest.h"
#include "framekit/framekit.h"
#include "streamio/IOBroadcast.h"
#include "streamio/IOTalkbackTran.h"
#include "streamio/SessConn.h"

namespace streamio_test {
namespace {

using sim::FakeMediaServer;

// Talkback with its queue and session open to the test.
class ProbeTalk : public CIOTalkback {
public:
    using CIOTalkback::QueueFrame;
    void SetSession(CSessConn* s) { m_pSession = s; }
    void MarkHeadSent() { m_bHeadSent = 1; }
};

TEST_F(TalkFixture, TalkbackSendsHeadThenFramesAndPlaysTheDeviceAudio) {
    peer.SetAudioCodec(FRAMEKIT_AUDIO_G711A);
    Messages msgs;
    CIOTalkback t;
    t.SetDevice("D1", 2, 0, 7);
    t.SetMsgCallBack(&msgs, &Messages::OnMsg);
    ASSERT_EQ(t.Start(), 0);
    EXPECT_EQ(t.Start(), 1);
    ASSERT_TRUE(WaitFor([&] { return OfType(peer.TalkFrames(), 4).size() >= 12; }));
    const auto req = peer.Media().Requests().at(0);
    EXPECT_EQ(Word(req, 48), 3u);  // request kind 3
    EXPECT_EQ(req[6], 3);          // media request sub type 3
    EXPECT_EQ(std::string(req.data() + 52), "D1");
    EXPECT_EQ(Word(req, 48 + 36), 2u);

    const auto frames = peer.TalkFrames();
    ASSERT_EQ(FakeMediaServer::FrameType(frames[0]), 12);  // the head comes first
    EXPECT_EQ(frames[0].size(), 8u + 512);
    EXPECT_EQ(Word(frames[0], 8), FRAMEKIT_AUDIO_HEAD_MAGIC);
    EXPECT_EQ(frames[0][12], FRAMEKIT_AUDIO_G711A);
    uint64_t lastStamp = 0;
    for (const auto& f : OfType(frames, 4)) {
        const uint32_t n = Word(f, 12);
        EXPECT_EQ(Word(f, 8), 0u);
        EXPECT_EQ(n, 164u);  // 20 ms of G.711 with the device audio head
        EXPECT_EQ(f.size(), 24u + n);
        const uint64_t stamp = uint64_t(Word(f, 20)) << 32 | Word(f, 16);
        EXPECT_GE(stamp, lastStamp);
        lastStamp = stamp;
    }
    // The peer sends the audio back: its head sets the player's type.
    FRAMEKIT_AUDIO_STATS s{};
    ASSERT_TRUE(WaitFor([&] { return FRAMEKIT_GetAudioPlayerStats(t.GetPlayer(), &s) == 0 && s.u64Frames >= 5; }));
    EXPECT_EQ(s.nAudioType, FRAMEKIT_AUDIO_G711A);
    EXPECT_EQ(s.u64Dropped, 0u);

    // A reconnect: the request is accepted again, the head goes out again.
    peer.Media().DropConnections();
    ASSERT_TRUE(WaitFor([&] { return OfType(peer.TalkFrames(), 12).size() >= 2; }, 10000));
    EXPECT_GE(peer.Media().Accepted(), 2);
    EXPECT_EQ(t.Stop(), 0);
    EXPECT_EQ(t.Stop(), 1);
    EXPECT_EQ(t.PlaySound(1), FRAMEKIT_ERR_HANDLE);  // the player is closed
}

TEST_F(TalkFixture, FewerThanFourFramesWaitAndOneStepSendsAtMostFive) {
    // A session that is not connected: its sends are refused and freed,
    // which is enough to see how many frames one step takes.
    auto* sess = new CSessConn;
    const std::string data(100, 'a');
    const struct {
        int queued, left;
    } cases[] = {{3, 3}, {4, 0}, {5, 0}, {7, 2}, {12, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queued);
        ProbeTalk t;
        t.SetSession(sess);
        t.MarkHeadSent();
        for (int i = 0; i < c.queued; ++i) t.QueueFrame(data.data(), 100, 0, 0);
        t.ActiveStep();
        EXPECT_EQ(t.QueuedFrames(), c.left);
        t.SetSession(nullptr);
    }
    delete sess;
}

TEST_F(TalkFixture, AFullQueueDropsTheOldestAudio) {
    ProbeTalk t;
    const std::string data(100, 'b');
    for (int i = 0; i < kTalkRingFrames; ++i) t.QueueFrame(data.data(), 100, static_cast<uint32_t>(i), 0);
    EXPECT_EQ(t.QueuedFrames(), kTalkRingFrames);
    t.QueueFrame(data.data(), 100, 999, 0);  // the ring is emptied, then this one goes in
    EXPECT_EQ(t.QueuedFrames(), 1);
}

TEST_F(TalkFixture, TransitTalkbackPassesHostAudioBothWays) {
    struct Got {
        std::mutex m;
        std::vector<std::string> data;
        std::vector<std::array<uint32_t, 3>> words;
        static int On(const char* d, int len, int type, uint32_t lo, uint32_t hi, void* user) {
            auto* g = static_cast<Got*>(user);
            std::lock_guard<std::mutex> lk(g->m);
            g->data.emplace_back(d, static_cast<size_t>(len));
            g->words.push_back({static_cast<uint32_t>(type), lo, hi});
            return 0;
        }
        size_t Count() {
            std::lock_guard<std::mutex> lk(m);
            return data.size();
        }
    } got;
    STREAMIO_HANDLE h = nullptr;
    ASSERT_EQ(STREAMIO_TBOpenTalkbackTran("D7", 1, 0, &h), 0);
    ASSERT_EQ(STREAMIO_TBSetAudioDataCB(h, &got, &Got::On), 0);
    const std::string head(40, 'H');
    ASSERT_EQ(STREAMIO_TBInputAudioData(h, head.data(), 40, 12, 0, 0), 0);
    const std::string hugeHead(2048, 'X');
    EXPECT_EQ(STREAMIO_TBInputAudioData(h, hugeHead.data(), 2048, 12, 0, 0), 0);  // ignored
    EXPECT_EQ(STREAMIO_TBInputAudioData(h, hugeHead.data(), 2049, 4, 0, 0), 1);   // does not fit a frame
    EXPECT_EQ(STREAMIO_TBInputAudioData(h, nullptr, -1, 4, 0, 0), 1);
    EXPECT_EQ(STREAMIO_TBInputAudioData(h, "zz", 2, 9, 0, 0), 0);  // another type: ignored
    ASSERT_EQ(STREAMIO_TBStartTalkback(h), 0);
    ASSERT_TRUE(WaitFor([&] { return peer.Media().Accepted() >= 1 && !peer.TalkFrames().empty(); }));
    for (uint32_t i = 0; i < 6; ++i) {
        const std::string f = "frame-" + std::to_string(i) + std::string(i * 10, 'f');
        ASSERT_EQ(STREAMIO_TBInputAudioData(h, f.data(), static_cast<int>(f.size()), 4, 1000 + i, 7), 0);
    }
    ASSERT_TRUE(WaitFor([&] { return OfType(peer.TalkFrames(), 4).size() >= 4; }));
    const auto frames = peer.TalkFrames();
    ASSERT_EQ(OfType(frames, 12).size(), 1u);
    EXPECT_EQ(OfType(frames, 12)[0], FakeMediaServer::MakeFrame(12, head));  // the host's head, unchanged
    const auto audio = OfType(frames, 4);
    for (size_t i = 0; i < audio.size(); ++i) {
        const std::string f = "frame-" + std::to_string(i) + std::string(i * 10, 'f');
        std::string info(16, '\0');
        const uint32_t w[4] = {0, static_cast<uint32_t>(f.size()), 1000 + static_cast<uint32_t>(i), 7};
        memcpy(&info[0], w, 16);
        EXPECT_EQ(audio[i], FakeMediaServer::MakeFrame(4, info + f)) << i;
    }
    // The echo reaches the host's callback: the head as (12, 0, 0), the frames with their words.
    ASSERT_TRUE(WaitFor([&] { return got.Count() >= 1 + audio.size(); }));
    {
        std::lock_guard<std::mutex> lk(got.m);
        EXPECT_EQ(got.data[0], head);
        EXPECT_EQ(got.words[0], (std::array<uint32_t, 3>{12, 0, 0}));
        EXPECT_EQ(got.data[1], "frame-0");
        EXPECT_EQ(got.words[1], (std::array<uint32_t, 3>{0, 1000, 7}));
    }
    EXPECT_EQ(STREAMIO_TBCloseTalkbackTran(h), 0);
    EXPECT_EQ(STREAMIO_TBCloseTalkbackTran(h), 1);
}

TEST_F(TalkFixture, BroadcastSendsItsListInKeyOrderAndAgainWhenItChanges) {
    Messages msgs;
    STREAMIO_HANDLE h = nullptr;
    ASSERT_EQ(STREAMIO_BCOpenBroadcast(&h), 0);
    ASSERT_EQ(STREAMIO_BCSetBroadcastMsgCallBack(h, &msgs, &Messages::OnMsg), 0);
    EXPECT_EQ(STREAMIO_BCAddDevice(h, "D2", 1), 0);
    EXPECT_EQ(STREAMIO_BCAddDevice(h, "D1", 0), 0);
    EXPECT_EQ(STREAMIO_BCAddDevice(h, "D2", 1), 1);  // the same device and channel twice
    EXPECT_EQ(STREAMIO_BCAddDevice(h, "D2", 3), 0);
    EXPECT_EQ(STREAMIO_BCAddDevice(h, "", 0), 1);
    EXPECT_EQ(STREAMIO_BCAddDevice(h, nullptr, 0), 1);
    EXPECT_EQ(STREAMIO_BCAddDevice(h, std::string(32, 'L').c_str(), 0), 1);  // the entry holds 31
    EXPECT_EQ(STREAMIO_BCAddDevice(h, std::string(31, 'L').c_str(), 0), 0);
    EXPECT_EQ(STREAMIO_BCDelDevice(h, "D9", 0), 1);
    EXPECT_EQ(STREAMIO_BCDelDevice(h, std::string(31, 'L').c_str(), 0), 0);
    ASSERT_EQ(STREAMIO_BCStartBroadcast(h), 0);
    ASSERT_TRUE(WaitFor([&] { return peer.DeviceLists().size() >= 1; }));
    using E = sim::BroadcastEntry;
    EXPECT_EQ(peer.DeviceLists()[0], (std::vector<E>{{"D1", 0}, {"D2", 1}, {"D2", 3}}));
    const auto lists = OfType(peer.BroadcastFrames(), 22);
    EXPECT_EQ(lists[0].size(), 12u + 3 * 44);
    const auto req = peer.Media().Requests().at(0);
    EXPECT_EQ(Word(req, 48), 4u);                        // request kind 4
    EXPECT_EQ(std::string(req.data() + 52), "D2");       // the first device added
    EXPECT_EQ(static_cast<uint8_t>(req[48 + 46]), 2u);   // request flag 2
    ASSERT_TRUE(WaitFor([&] { return msgs.Has(0); }));
    // The peer's status frames are traced.
    ASSERT_TRUE(WaitFor([] { return platform::DebugTraceContains(L"CIOBroadcast::OnRecvPack Device:D2, Status:1"); }));

    EXPECT_EQ(STREAMIO_BCDelDevice(h, "D2", 1), 0);
    ASSERT_TRUE(WaitFor([&] { return peer.DeviceLists().size() >= 2; }));
    EXPECT_EQ(peer.DeviceLists()[1], (std::vector<E>{{"D1", 0}, {"D2", 3}}));
    // A device added while the broadcast runs goes out with the next list.
    EXPECT_EQ(STREAMIO_BCAddDevice(h, "D0", 5), 0);
    ASSERT_TRUE(WaitFor([&] { return peer.DeviceLists().size() >= 3; }));
    EXPECT_EQ(peer.DeviceLists()[2], (std::vector<E>{{"D0", 5}, {"D1", 0}, {"D2", 3}}));
    // Microphone audio flows to the broadcast too.
    ASSERT_TRUE(WaitFor([&] { return OfType(peer.BroadcastFrames(), 4).size() >= 4; }));
    EXPECT_EQ(STREAMIO_BCStopBroadcast(h), 0);
    EXPECT_EQ(STREAMIO_BCCloseBroadcast(h), 0);
}

TEST_F(TalkFixture, ALargeListGoesOutWholeInSeveralBuffers) {
    CIOBroadcast b;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(b.AddDevice(("V" + std::to_string(i)).c_str(), i % 4), 0);
    ASSERT_EQ(b.Start(), 0);
    ASSERT_TRUE(WaitFor([&] { return peer.DeviceLists().size() >= 1; }));
    EXPECT_EQ(peer.DeviceLists()[0].size(), 1000u);  // 44 KB: three pool buffers, one frame
    b.Stop();
}

TEST_F(TalkFixture, StartFailsWithoutACaptureAndOpensNothing) {
    FRAMEKIT_SetAudioCaptureFile("/nonexistent/mic.wav");
    STREAMIO_HANDLE h = nullptr;
    ASSERT_EQ(STREAMIO_TBOpenTalkback("D1", 0, 0, &h), 0);
    EXPECT_EQ(STREAMIO_TBStartTalkback(h), 1);
    EXPECT_EQ(STREAMIO_TBPlaySound(h, 1), FRAMEKIT_ERR_HANDLE);  // no player was opened
    EXPECT_EQ(STREAMIO_TBStopTalkback(h), 1);
    FRAMEKIT_SetAudioCaptureFile(nullptr);
    EXPECT_EQ(STREAMIO_TBCloseTalkback(h), 0);
}

}  // namespace
}  // namespace streamio_test
