// Snapshots against the media server's snapshot peer on loopback (a real
// JPEG made with libavcodec, its pieces sent out of order): the request
// record, the pieces with their offsets, the end and the server error; the
// assembly of a picture (order, repeats, growth, pieces beyond the limit);
// and the timer service on the scaled test clock (schedule, delivery pace,
// add, change and delete, stop, time-out of a picture that never ends).
#include <algorithm>
#include <map>

#include "TalkTest.h"
#include "streamio/IOSnapshot.h"
#include "streamio/MgrSnapshot.h"

namespace streamio_test {
namespace {

using sim::TalkSnapPeer;

struct Pieces {
    std::mutex m;
    std::vector<std::pair<uint32_t, std::string>> got;
    static int On(const char* p, int len, uint32_t offset, void* user) {
        auto* self = static_cast<Pieces*>(user);
        std::lock_guard<std::mutex> lk(self->m);
        self->got.emplace_back(offset, std::string(p, static_cast<size_t>(len)));
        return 0;
    }
    std::string Assemble() {
        std::lock_guard<std::mutex> lk(m);
        std::string pic;
        for (const auto& [off, bytes] : got) {
            if (pic.size() < off + bytes.size()) pic.resize(off + bytes.size());
            pic.replace(off, bytes.size(), bytes);
        }
        return pic;
    }
};

TEST_F(TalkFixture, SingleSnapshotGetsEveryPieceAndTheEnd) {
    Messages msgs;
    Pieces pieces;
    STREAMIO_HANDLE h = nullptr;
    ASSERT_EQ(STREAMIO_SNOpenSnapshotEx(&h, "D1", 2, 0x55), 0);
    ASSERT_EQ(STREAMIO_SNSetRealServer(h, "127.0.0.1", peer.DirPort(), ""), 0);
    ASSERT_EQ(STREAMIO_SNSetSnapMsgCB(h, &msgs, &Messages::OnMsg), 0);
    ASSERT_EQ(STREAMIO_SNSetSnapDataCB(h, &pieces, &Pieces::On), 0);
    ASSERT_EQ(STREAMIO_SNStartSnapshot(h), 0);
    EXPECT_EQ(STREAMIO_SNStartSnapshot(h), 1);
    ASSERT_TRUE(WaitFor([&] { return msgs.Has(MSG_SNAPSHOT_DONE); }));
    const auto req = peer.SnapshotRequests().at(0);
    ASSERT_EQ(req.size(), 48u + 624);
    EXPECT_EQ(req[6], 5);  // media request sub type 5
    EXPECT_EQ(Word(req, 48), 1u);
    EXPECT_EQ(std::string(req.data() + 52), "D1");
    EXPECT_EQ(Word(req, 48 + 36), 2u);
    EXPECT_EQ(static_cast<uint8_t>(req[48 + 40]), 0x55);
    EXPECT_EQ(req[48 + 41], 0);  // the library was initialised with decoder argument 0
    EXPECT_EQ(req.substr(48 + 42), std::string(582, '\0'));
    // The address request carries the same record after its server-class word (2).
    const auto addr = peer.Dir().Received().at(0).bytes;
    ASSERT_GE(addr.size(), 48u + 4 + 624);
    EXPECT_EQ(Word(addr, 48), 2u);
    EXPECT_EQ(addr.substr(52, 624), req.substr(48));
    // A library initialised with a decoder argument sets the decoder flag.
    GetCGlobal()->SetDecoderArg(1);
    CIOSnapshot other;
    other.SetDevice("D1", 2, 0, 0);
    std::string rec(624, 'x');
    other.FillRecord(&rec[0]);
    GetCGlobal()->SetDecoderArg(0);
    EXPECT_EQ(rec[41], 1);

    const std::string& picture = peer.Picture();
    ASSERT_GT(picture.size(), 3000u);
    {
        std::lock_guard<std::mutex> lk(pieces.m);
        ASSERT_EQ(pieces.got.size(), (picture.size() + 999) / 1000);  // the piece of another kind is skipped
        EXPECT_NE(pieces.got[0].first, 0u);  // out of order
        for (const auto& [off, bytes] : pieces.got) EXPECT_EQ(bytes, picture.substr(off, bytes.size()));
    }
    EXPECT_EQ(pieces.Assemble(), picture);
    // The job ended by itself: no reconnect, the stop releases it.
    EXPECT_EQ(STREAMIO_SNStopSnapshot(h), 0);
    EXPECT_EQ(STREAMIO_SNStopSnapshot(h), 1);
    EXPECT_EQ(STREAMIO_SNCloseSnapshot(h), 0);
    EXPECT_EQ(peer.Media().Accepted(), 1);
}

TEST_F(TalkFixture, ServerErrorEndsTheSnapshotWithMinus11) {
    peer.SetSnapMode(TalkSnapPeer::SnapMode::ServerError);
    Messages msgs;
    CIOSnapshot s;
    s.SetDevice("D1", 0, 0, 0);
    s.SetMsgCallBack(&msgs, &Messages::OnMsg);
    ASSERT_EQ(s.StartSnapshot(), 0);
    ASSERT_TRUE(WaitFor([&] { return msgs.Has(MSG_MEDIA_OTHER); }));
    EXPECT_FALSE(msgs.Has(MSG_SNAPSHOT_DONE));
    EXPECT_FALSE(msgs.Has(MSG_CONNECT_FAILED));  // a stop of its own, not a lost link
}

struct Results {
    std::mutex m;
    std::vector<std::string> devices, pictures;
    std::vector<uint32_t> ticks;
    static int On(const char* dev, int ch, const char* pic, int len, void* user) {
        auto* self = static_cast<Results*>(user);
        std::lock_guard<std::mutex> lk(self->m);
        self->devices.push_back(std::string(dev) + "&" + std::to_string(ch));
        self->pictures.emplace_back(pic, static_cast<size_t>(len));
        self->ticks.push_back(platform::GetTickCount());
        return 0;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lk(m);
        return pictures.size();
    }
};

TEST(SnapshotAssembly, PiecesByOffsetRepeatsGrowthAndLimits) {
    CSnapshotPool pool(1, 4);
    CMgrSnapshot mgr(&pool);
    Results res;
    mgr.SetDataCB(&res, &Results::On);
    CDownSnapshot d;
    d.Setup(&mgr, "D1", 0);
    const std::string a(3000, 'a'), b(2000, 'b');
    d.BeginPicture();
    d.OnData(b.data(), 2000, 3000);  // the second piece first
    d.OnData(a.data(), 3000, 0);
    d.OnData(a.data(), 3000, 0);     // repeated: the picture does not grow
    d.OnData(nullptr, 10, 0);
    d.OnData(a.data(), 0, 9000);
    d.OnData(a.data(), -5, 9000);
    EXPECT_EQ(d.PictureLength(), 5000u);
    d.OnData(a.data(), 512, 0xFFFFFF00u);          // its end lies beyond 4 GB
    d.OnData(a.data(), 100, kSnapshotMaxPicture);  // beyond the largest picture
    EXPECT_EQ(d.PictureLength(), 5000u);
    EXPECT_EQ(d.Capacity(), kSnapshotFirstCapacity);
    d.EndPicture(true);
    ASSERT_EQ(mgr.QueuedCount(), 1u);

    // A picture beyond the first capacity grows the buffer and keeps its bytes.
    d.BeginPicture();
    const std::string big(600000, 'c');
    d.OnData(big.data(), 600000, 0);
    d.OnData(big.data(), 600000, 600000);
    d.OnData(b.data(), 2000, 1200000);
    EXPECT_EQ(d.PictureLength(), 1202000u);
    EXPECT_GE(d.Capacity(), 1202000u);
    d.EndPicture(true);
    // A failed picture gives no result.
    d.BeginPicture();
    d.OnData(a.data(), 3000, 0);
    d.EndPicture(false);
    EXPECT_EQ(mgr.QueuedCount(), 2u);
    mgr.StartService();
    ASSERT_TRUE(WaitFor([&] { return res.Count() == 2; }));
    std::lock_guard<std::mutex> lk(res.m);
    EXPECT_EQ(res.pictures[0], a + b);
    EXPECT_EQ(res.pictures[1], big + big + b);
    EXPECT_EQ(res.devices[0], "D1&0");
}

TEST(SnapshotPool, GrowsByItsStepAndTrimsItsFreeListAtMostEveryFiveMinutes) {
    platform::testclock::SetScale(1e-9);  // the clock stands still but for AdvanceTick
    CObjPool<CDownSnapshot> pool(5, 3);
    EXPECT_EQ(pool.FreeCount(), 5u);
    std::vector<CDownSnapshot*> taken;
    for (int i = 0; i < 12; ++i) taken.push_back(pool.Get());
    EXPECT_EQ(pool.Count(), 15u);  // three steps of 5
    EXPECT_EQ(pool.FreeCount(), 3u);
    for (int i = 0; i < 6; ++i) pool.Release(taken[i]);
    EXPECT_EQ(pool.FreeCount(), 9u);  // not yet five minutes: nothing trimmed
    CDownSnapshot stranger;
    pool.Release(&stranger);  // not one of the pool's: ignored
    EXPECT_EQ(pool.FreeCount(), 9u);
    platform::testclock::AdvanceTick(kObjPoolTrimMs);
    pool.Release(taken[6]);
    EXPECT_EQ(pool.FreeCount(), 3u);
    EXPECT_EQ(pool.Count(), 3u + 5);  // the five still taken stay
    pool.Release(taken[7]);
    EXPECT_EQ(pool.FreeCount(), 4u);  // the next trim waits another five minutes
    platform::testclock::Reset();
}

struct TimerFixture : TalkFixture {
    CSnapshotPool pool{20, 1024};
    CMgrSnapshot mgr{&pool};
    Results res;
    void SetUp() override {
        TalkFixture::SetUp();
        peer.SetPicture(sim::MakeJpegPicture(160, 120));
        mgr.SetDataCB(&res, &Results::On);
    }
    void TearDown() override {
        mgr.RemoveAll();
        mgr.StopService();
        TalkFixture::TearDown();
    }
};

TEST_F(TimerFixture, AScheduleTakesABurstThenWaitsForTheInterval) {
    platform::testclock::SetScale(10.0);  // a job takes a few pool steps; 2 s between pictures must hold them
    ASSERT_EQ(mgr.SetSnapshotDev("D1", 3, SNAPSHOT_DEV_ADD, 60, 2, 3), 0);
    const uint32_t start = platform::GetTickCount();
    mgr.StartService();
    ASSERT_TRUE(WaitFor([&] { return res.Count() >= 4; }, 15000));
    std::lock_guard<std::mutex> lk(res.m);
    for (const auto& p : res.pictures) EXPECT_EQ(p, peer.Picture());
    EXPECT_EQ(res.devices[0], "D1&3");
    EXPECT_LT(res.ticks[0] - start, 2500u);  // a fresh schedule is due at once
    for (int i = 1; i < 3; ++i) {
        EXPECT_GE(res.ticks[i] - res.ticks[i - 1], 1500u) << i;
        EXPECT_LE(res.ticks[i] - res.ticks[i - 1], 4500u) << i;
    }
    EXPECT_GE(res.ticks[3] - res.ticks[0], 58000u);  // the next burst 60 s after this one began
    EXPECT_LE(res.ticks[3] - res.ticks[0], 64000u);
}

TEST_F(TimerFixture, ResultsAreDeliveredOneEvery100msOldestFirst) {
    mgr.StartService();
    for (int i = 0; i < 6; ++i) mgr.QueueResult(("V" + std::to_string(i)).c_str(), i, "jpeg", 4);
    mgr.QueueResult("empty", 0, "", 0);  // an empty picture is no result
    ASSERT_TRUE(WaitFor([&] { return res.Count() >= 6; }));
    std::lock_guard<std::mutex> lk(res.m);
    ASSERT_EQ(res.devices.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(res.devices[i], "V" + std::to_string(i) + "&" + std::to_string(i));
    for (int i = 1; i < 6; ++i) EXPECT_GE(res.ticks[i] - res.ticks[i - 1], 95u) << i;
}

TEST_F(TimerFixture, ActionsOnPresentAndAbsentChannels) {
    const struct {
        const char* dev;
        int channel, action, result;
    } steps[] = {
        {"D1", 0, SNAPSHOT_DEV_ADD, 0},    {"D1", 0, SNAPSHOT_DEV_ADD, 1},  {"D1", 1, SNAPSHOT_DEV_ADD, 0},
        {"D2", 0, SNAPSHOT_DEV_CHANGE, 1}, {"D1", 0, SNAPSHOT_DEV_CHANGE, 0}, {"D2", 0, SNAPSHOT_DEV_DEL, 1},
        {"D1", 1, SNAPSHOT_DEV_DEL, 0},    {"D1", 1, SNAPSHOT_DEV_DEL, 1},  {"D1", 0, 7, 1},
        {nullptr, 0, SNAPSHOT_DEV_ADD, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.dev ? s.dev : "null") + " " + std::to_string(s.action));
        EXPECT_EQ(mgr.SetSnapshotDev(s.dev, s.channel, s.action, 60, 1, 1), s.result);
    }
    EXPECT_EQ(mgr.DeviceCount(), 1u);
    EXPECT_EQ(pool.FreeCount(), 19u);
    EXPECT_TRUE(platform::DebugTraceContains(L"STREAMIO_SNAPSHOT_TIMER_DEV_DEL CMgrSnapshot::SetSnapshotDev   6"));
    // More channels than the pool holds: it grows by 20.
    for (int i = 0; i < 25; ++i) ASSERT_EQ(mgr.SetSnapshotDev("M", i, SNAPSHOT_DEV_ADD, 60, 1, 1), 0);
    EXPECT_EQ(pool.Count(), 40u);
}

TEST_F(TimerFixture, StopDropsQueuedResultsAndReturnsTheObjects) {
    mgr.SetTimerStep(1u << 30);  // no run step: the channels stay idle
    mgr.StartService();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(mgr.SetSnapshotDev("D", i, SNAPSHOT_DEV_ADD, 60, 1, 1), 0);
    mgr.SetDataCB(nullptr, nullptr);
    for (int i = 0; i < 5; ++i) mgr.QueueResult("D", 0, "jpeg", 4);
    EXPECT_EQ(pool.FreeCount(), 17u);
    mgr.RemoveAll();
    mgr.StopService();
    EXPECT_FALSE(mgr.IsStarted());
    EXPECT_EQ(mgr.QueuedCount(), 0u);
    EXPECT_EQ(mgr.DeviceCount(), 0u);
    EXPECT_EQ(pool.FreeCount(), 20u);
}

TEST_F(TimerFixture, APictureThatNeverEndsIsGivenUpAndTriedAgain) {
    peer.SetSnapMode(TalkSnapPeer::SnapMode::NeverEnds);
    ASSERT_EQ(mgr.SetSnapshotDev("D1", 0, SNAPSHOT_DEV_ADD, 1, 1, 1), 0);
    mgr.StartService();
    ASSERT_TRUE(WaitFor([&] { return peer.SnapshotsSent() >= 1; }));
    const int live = CIOBase::LiveCount();
    EXPECT_GE(live, 1);
    // Past the time-out the job is given up (its handle closed), with no
    // result; the channel is due again and starts the next job.
    platform::testclock::AdvanceTick(kSnapshotJobTimeoutMs + 1000);
    ASSERT_TRUE(WaitFor([&] { return peer.SnapshotsSent() >= 2; }));
    EXPECT_EQ(res.Count(), 0u);
    EXPECT_TRUE(platform::DebugTraceContains(L"CDownSnapshot::RunStep Snapshot Timeout[D1][0]"));
    mgr.RemoveAll();
    EXPECT_EQ(CIOBase::LiveCount(), live - 1);
}

TEST_F(TimerFixture, AnOverrunningPieceIsDroppedAndThePictureStaysWhole) {
    peer.SetSnapMode(TalkSnapPeer::SnapMode::Overrun);
    ASSERT_EQ(mgr.SetSnapshotDev("D1", 0, SNAPSHOT_DEV_ADD, 60, 1, 1), 0);
    mgr.StartService();
    ASSERT_TRUE(WaitFor([&] { return res.Count() >= 1; }));
    std::lock_guard<std::mutex> lk(res.m);
    EXPECT_EQ(res.pictures[0], peer.Picture());
}

}  // namespace
}  // namespace streamio_test
