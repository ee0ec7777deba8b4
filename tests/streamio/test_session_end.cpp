// A live session's end message is written before the stop returns: a host
// that stops a running stream and then closes the handle and uninitialises
// the library at once (which closes every pool connection) still ends the
// session at the server, round after round, while the stream keeps the
// pool's threads busy. Both session kinds that send an end message: RTSP
// (TEARDOWN) and platform frames (the type-8 frame).
#include <thread>

#include "MediaTest.h"
#include "sim/media/RtspScript.h"
#include "tests/framekit/FramekitTest.h"

namespace streamio_test {
namespace {

constexpr int kRounds = 50;
constexpr int kStreamPackets = 4000;  // far more than a round takes in

struct FrameCount {
    std::atomic<int> frames{0};
    static int OnFrame(const char*, int, int, uint32_t, uint32_t, void* user) {
        static_cast<FrameCount*>(user)->frames.fetch_add(1);
        return 0;
    }
};

struct SessionEndFixture : MediaFixture {
    void SetUp() override {
        MediaFixture::SetUp();
        framekit_test::App();
    }

    // One round: start the stream, wait for its first frame, then stop,
    // close and uninitialise without a pause.
    void Round(bool rtsp) {
        ASSERT_EQ(STREAMIO_Initialize(0, 128, 2000, 2), 0);
        STREAMIO_SetDirSvr("127.0.0.1", dir.Port());
        STREAMIO_SetSession("SESSION-OF-THE-LOGIN");
        FrameCount host;
        STREAMIO_HANDLE h = nullptr;
        ASSERT_EQ(STREAMIO_OpenRealPlay("D1", 0, 0, 0, 0, &h), 0);
        if (!rtsp) {
            ASSERT_EQ(STREAMIO_SetUseRtsp(h, 0), 0);
        }
        ASSERT_EQ(STREAMIO_SetRealDataCallBack(h, &host, FrameCount::OnFrame), 0);
        ASSERT_EQ(STREAMIO_StartRealPlay(h, nullptr, 0), 0);
        const bool streaming = WaitFor([&] { return host.frames.load() > 0; });
        EXPECT_EQ(STREAMIO_StopRealPlay(h), 0);
        EXPECT_EQ(STREAMIO_CloseRealPlay(h), 0);
        EXPECT_EQ(STREAMIO_UnInitialize(), 0);
        GetCGlobal()->PurgeNow();
        ASSERT_TRUE(streaming);
    }
    // The server has let go of every connection (its handler returned).
    void WaitServerIdle() { EXPECT_TRUE(WaitFor([&] { return media.OpenConnections() == 0; })); }
};

int CountEndFrames(const std::vector<std::string>& frames) {
    int n = 0;
    for (const auto& f : frames) n += sim::FakeMediaServer::FrameType(f) == 8;
    return n;
}

TEST_F(SessionEndFixture, RtspTeardownIsOnTheWireWhenTheStopReturns) {
    std::vector<std::string> stream{sim::Interleave(0, sim::MakeRtpPacket(99, false, 1, 0, sim::MakeMediaHead(1, 10, 1)))};
    for (int i = 0; i < kStreamPackets; ++i)
        stream.push_back(sim::Interleave(0, sim::MakeRtpPacket(98, true, uint16_t(2 + i), 100 + i, std::string(1200, 'd'))));
    int lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        sim::RtspScript script;
        script.SetStream(stream, 100);
        media.SetSessionHandler(script.Handler());
        ASSERT_NO_FATAL_FAILURE(Round(true)) << "round " << round;
        // Whatever reaches the server after the close came before it.
        const bool seen = WaitFor(
            [&] {
                for (const auto& r : script.Requests())
                    if (r.rfind("TEARDOWN ", 0) == 0) return true;
                return false;
            },
            1000);
        lost += !seen;
        WaitServerIdle();  // the script outlives the connection that used it
        media.SetSessionHandler(nullptr);
    }
    EXPECT_EQ(lost, 0) << "TEARDOWN lost in " << lost << " of " << kRounds << " rounds";
}

TEST_F(SessionEndFixture, PlatformEndFrameIsOnTheWireWhenTheStopReturns) {
    std::vector<std::string> live{sim::MakeLiveFrame(0, 0, 0, sim::MakeMediaHead(1, 10, 2))};
    for (int i = 0; i < kStreamPackets; ++i) live.push_back(sim::MakeLiveFrame(1, 0, 10 + i, std::string(1200, 'K')));
    media.SetLiveFrames(live, 100);
    int lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_NO_FATAL_FAILURE(Round(false)) << "round " << round;
        lost += !WaitFor([&] { return CountEndFrames(media.Frames()) >= round + 1 - lost; }, 1000);
        WaitServerIdle();
    }
    EXPECT_EQ(CountEndFrames(media.Frames()), kRounds);
    EXPECT_EQ(lost, 0) << "end frame lost in " << lost << " of " << kRounds << " rounds";
}

}  // namespace
}  // namespace streamio_test
