// Live view and live audio against the fake media server on loopback, with
// the real framekit: the frames the host's callback gets (head first,
// nothing before a key frame), pictures decoded from a real libx264 clip
// with the clip's size and pixels, the decoder reset after an error, a
// shared transmitter's fan-out and channel mask, camera commands, sound,
// reconnection, snapshots of a live view, and live audio over "@@@" and
// JT/T 1078 sessions.
#include <QWidget>

#include <fstream>
#include <sstream>
#include <thread>

#include "MediaTest.h"
#include "sim/media/RtspScript.h"
#include "streamio/IRPTransmit.h"
#include "streamio/IRealAudio.h"
#include "tests/framekit/FramekitTest.h"

namespace streamio_test {
namespace {

using sim::FakeMediaServer;
using sim::MakeLiveFrame;

struct Got {
    int code;
    int length;
    uint64_t stamp;
    std::string bytes;
};

// The host's side of one view: frames, messages and their threads, pictures.
struct HostView {
    std::mutex m;
    std::vector<Got> frames;
    std::vector<int> codes;
    std::vector<std::thread::id> msgThreads;
    std::vector<uint64_t> pictures;
    std::vector<Got> Frames() {
        std::lock_guard<std::mutex> lk(m);
        return frames;
    }
    std::vector<int> Codes() {
        std::lock_guard<std::mutex> lk(m);
        return codes;
    }
    std::vector<uint64_t> Pictures() {
        std::lock_guard<std::mutex> lk(m);
        return pictures;
    }
    static int OnFrame(const char* f, int len, int code, uint32_t lo, uint32_t hi, void* user) {
        auto* v = static_cast<HostView*>(user);
        std::lock_guard<std::mutex> lk(v->m);
        v->frames.push_back({code, len, uint64_t(hi) << 32 | lo, std::string(f, static_cast<size_t>(len))});
        return 0;
    }
    static int OnMsg(int code, void* user) {
        auto* v = static_cast<HostView*>(user);
        std::lock_guard<std::mutex> lk(v->m);
        v->codes.push_back(code);
        v->msgThreads.push_back(std::this_thread::get_id());
        return 0;
    }
    static void OnDisplay(FRAMEKIT_HANDLE, const uint8_t* rgb, int stride, int, int h, uint32_t, uint32_t, void* user) {
        auto* v = static_cast<HostView*>(user);
        std::lock_guard<std::mutex> lk(v->m);
        v->pictures.push_back(framekit_test::Checksum(rgb, static_cast<size_t>(stride) * h));
    }
    void Attach(CIRPChannel* c) {
        c->SetRealDataCallBack(this, OnFrame);
        c->SetMsgCallBack(this, OnMsg);
        c->SetDisplayCallBack(this, OnDisplay);
    }
};

struct LiveFixture : MediaFixture {
    std::unique_ptr<QWidget> window;
    void SetUp() override {
        MediaFixture::SetUp();
        framekit_test::App();
        window = std::make_unique<QWidget>();
        window->resize(352, 288);
    }
    void TearDown() override {
        MediaFixture::TearDown();
        window.reset();
    }
    // "@@@" frames the client sent of one type.
    std::vector<std::string> ClientFrames(int type) {
        std::vector<std::string> out;
        for (const auto& f : media.Frames())
            if (FakeMediaServer::FrameType(f) == type) out.push_back(f);
        return out;
    }
    bool WaitClientFrames(int type, size_t n, int realMs = 5000) {
        return WaitFor([&] { return ClientFrames(type).size() >= n; }, realMs);
    }
};

std::vector<int> CodesOf(const std::vector<Got>& g) {
    std::vector<int> c;
    for (const auto& f : g) c.push_back(f.code);
    return c;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

constexpr int kKey = 0x63643000, kP = 0x63643100, kAudio = 0x63643230;

TEST_F(LiveFixture, OwnTransmitterGatesFramesAndDecodesTheClip) {
    auto aus = sim::EncodeVideoClip("libx264", 352, 288, 10, 5);
    ASSERT_EQ(aus.size(), 10u);
    int rw = 0, rh = 0;
    auto ref = framekit_test::ReferenceChecksums(aus, AV_CODEC_ID_H264, &rw, &rh);
    // Head, a predicted frame before the first key frame, the clip, audio.
    std::vector<std::string> live;
    live.push_back(MakeLiveFrame(0, 2, 0, sim::MakeMediaHead(1, 10, 2)));
    live.push_back(MakeLiveFrame(2, 2, 500, aus[1]));
    for (size_t i = 0; i < aus.size(); ++i) live.push_back(MakeLiveFrame(i % 5 ? 2 : 1, 2, 1000 + i, aus[i]));
    live.push_back(MakeLiveFrame(4, 2, 2000, std::string(160, '\xD5')));
    media.SetLiveFrames(live);

    HostView host;
    CIRPTransmit t(false);
    t.SetUseRtsp(0);
    t.SetDevice("D1", 2, 0, 0);
    host.Attach(t.View(2));
    ASSERT_EQ(t.StartRealPlay(2, window.get(), 0), 0);
    EXPECT_EQ(t.StartRealPlay(2, window.get(), 0), 1);  // an own transmitter runs once
    ASSERT_TRUE(WaitFor([&] { return host.Frames().size() >= 12; }));
    auto got = host.Frames();
    std::vector<int> want{1};
    for (size_t i = 0; i < aus.size(); ++i) want.push_back(i % 5 ? kP : kKey);
    want.push_back(kAudio);
    EXPECT_EQ(CodesOf(got), want);
    EXPECT_EQ(got[0].length, 284);
    EXPECT_EQ(got[0].stamp, 0u);
    EXPECT_EQ(got[1].bytes, aus[0]);
    EXPECT_EQ(got[1].stamp, 1000u);
    // Address request and media request carry kind 1 and the channel.
    auto reqs = media.Requests();
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(U32(reqs[0], 48), 1u);
    EXPECT_EQ(U32(reqs[0], 84), 2u);
    // Every picture decoded, as libavcodec decodes the clip.
    ASSERT_TRUE(WaitFor([&] { return host.Pictures().size() >= ref.size(); }));
    EXPECT_EQ(host.Pictures(), ref);
    FRAMEKIT_PLAY_STATS s{};
    ASSERT_EQ(FRAMEKIT_GetPlayStats(t.View(2)->GetPlayHandle(), &s), 0);
    EXPECT_EQ(s.nWidth, 352);
    EXPECT_EQ(s.nHeight, 288);
    // Snapshots of the live view.
    char dir[] = "/tmp/live-shot-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string bmp = std::string(dir) + "/v.bmp", jpg = std::string(dir) + "/v.jpg";
    EXPECT_EQ(t.View(2)->CaptureBMP(bmp.c_str()), 0);
    EXPECT_EQ(t.View(2)->CaptureJPEG(jpg.c_str()), 0);
    std::string b = ReadFile(bmp), j = ReadFile(jpg);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(U32(b, 18), 352u);
    EXPECT_EQ(U32(b, 22), 288u);
    ASSERT_GE(j.size(), 200u);
    EXPECT_EQ(j.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(t.View(3)->CaptureBMP(bmp.c_str()), 1);  // no view open on channel 3
    (void)!system((std::string("rm -rf ") + dir).c_str());
    EXPECT_EQ(t.StopRealPlay(2), 0);
    EXPECT_EQ(t.StopRealPlay(2), 1);
    EXPECT_EQ(t.View(2)->GetPlayHandle(), nullptr);
}

TEST_F(LiveFixture, LiveViewOverJT1078DecodesTheClip) {
    // The clip as a device sends it over JT/T 1078: each NAL unit a frame of
    // its own (parameter sets and IDR as I data, the rest as P), then audio.
    auto aus = sim::EncodeVideoClip("libx264", 352, 288, 8, 4);
    ASSERT_EQ(aus.size(), 8u);
    int rw = 0, rh = 0;
    auto ref = framekit_test::ReferenceChecksums(aus, AV_CODEC_ID_H264, &rw, &rh);
    std::string stream;
    sim::JTPacket p;
    p.channel = 2;
    uint64_t t = 1000;
    for (const auto& au : aus) {
        for (const auto& nal : sim::SplitNalUnits(au)) {
            p.dataType = (nal[4] & 0x1F) == 1 ? 1 : 0;
            p.stampMs = t;
            stream += sim::MakeJTFrame(p, nal, 700);
            p.sequence = static_cast<uint16_t>(p.sequence + 16);
        }
        t += 40;
    }
    sim::JTPacket a;
    a.dataType = 3;
    a.payloadType = 6;
    a.stampMs = t;
    stream += sim::MakeJTPacket(a, std::string(160, '\xD5'));
    dir.SetHandler(media.DirHandler(true, "p1", 2, "p2"));
    media.SetStream(stream, 1460);
    CIRPTransmit t2(false);
    HostView host;
    host.Attach(t2.View(1));
    t2.SetDevice("D1", 1, 0, 0);
    ASSERT_EQ(t2.StartRealPlay(1, window.get(), 0), 0);
    ASSERT_TRUE(WaitFor([&] { return host.Pictures().size() >= ref.size() && host.Frames().size() >= 13; }, 20000));
    EXPECT_EQ(host.Pictures(), ref);
    // The parser hands the SPS on as a key frame of its own, then the rest
    // of the key picture; the audio comes behind the media head of its type.
    auto got = host.Frames();
    EXPECT_EQ(CodesOf(got), (std::vector<int>{1, kKey, kKey, kP, kP, kP, kKey, kKey, kP, kP, kP, 1, kAudio}));
    EXPECT_EQ(U32(got[11].bytes, 8), uint32_t(FRAMEKIT_AUDIO_G711A));
    EXPECT_EQ(static_cast<uint8_t>(got[0].bytes[100]), 2);  // resolution code of 352 x 288 from the SPS
    EXPECT_EQ(t2.GetSessionKind(), 2);
}

TEST_F(LiveFixture, DecoderErrorResetsAndWaitsForTheNextKeyFrame) {
    auto aus = sim::EncodeVideoClip("libx264", 176, 144, 10, 5);
    ASSERT_EQ(aus.size(), 10u);
    std::vector<std::string> live;
    live.push_back(MakeLiveFrame(0, 0, 0, sim::MakeMediaHead(1, 0, 1)));
    const std::string garbage = std::string("\x00\x00\x00\x01\x41", 5) + std::string(400, '\xA5');
    for (size_t i = 0; i < aus.size(); ++i) {
        live.push_back(MakeLiveFrame(i % 5 ? 2 : 1, 0, i, aus[i]));
        if (i == 1) live.push_back(MakeLiveFrame(2, 0, 100, garbage));  // the decoder refuses it
    }
    media.SetLiveFrames(live);
    HostView host;
    CIRPTransmit t(false);
    t.SetUseRtsp(0);
    t.SetDevice("D1", 0, 0, 0);
    host.Attach(t.View(0));
    ASSERT_EQ(t.StartRealPlay(0, window.get(), 0), 0);
    ASSERT_TRUE(WaitFor([&] { return host.Frames().size() >= 12; }));
    // The host still gets every frame, the bad one included.
    EXPECT_EQ(host.Frames().size(), 12u);
    FRAMEKIT_PLAY_STATS s{};
    ASSERT_EQ(FRAMEKIT_GetPlayStats(t.View(0)->GetPlayHandle(), &s), 0);
    EXPECT_EQ(s.u64Resets, 1u);
    EXPECT_EQ(s.u64Errors, 1u);
    // Pictures 0 and 1, then 5..9 after the next key frame: 2, 3 and 4 never reach the decoder.
    EXPECT_EQ(s.u64Decoded, 7u);
    EXPECT_EQ(s.u64Dropped, 0u);
}

TEST_F(LiveFixture, SharedTransmitterFansOutAndSendsItsMask) {
    // Frames of channels 0 and 2 in one stream.
    std::vector<std::string> live;
    live.push_back(MakeLiveFrame(0, 0, 0, sim::MakeMediaHead(1, 10, 2)));
    live.push_back(MakeLiveFrame(1, 2, 10, "K2"));
    live.push_back(MakeLiveFrame(1, 0, 11, "K0"));
    live.push_back(MakeLiveFrame(2, 2, 12, "P2"));
    live.push_back(MakeLiveFrame(25, 2, 13, "D2"));
    live.push_back(MakeLiveFrame(3, 2, 15, "??"));  // unknown type: dropped
    live.push_back(MakeLiveFrame(1, 0, 16, std::string(5, 'x')).substr(0, 8 + 10));  // shorter than its media head
    media.SetLiveFrames(live);
    HostView v0, v2, v3;
    CIRPTransmit t(true);
    t.SetDevice("D1", kSharedChannel, 0, 0);
    t.m_lShareRef = 2;
    v0.Attach(t.View(0));
    v2.Attach(t.View(2));
    v3.Attach(t.View(3));
    ASSERT_EQ(t.StartRealPlay(0, nullptr, 0), 0);
    ASSERT_EQ(t.StartRealPlay(2, nullptr, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return v2.Frames().size() >= 4 && v0.Frames().size() >= 2; }));
    auto reqs = media.Requests();
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(U32(reqs[0], 84), 99u);                                         // channel 99
    EXPECT_EQ(static_cast<uint8_t>(reqs[0][92]) | reqs[0][93] << 8, 5);       // mask 0b101
    EXPECT_EQ(CodesOf(v2.Frames()), (std::vector<int>{1, kKey, kP, 0x63643930}));
    EXPECT_EQ(v2.Frames()[3].bytes, "D2");  // data frames reach their own channel's view
    EXPECT_EQ(CodesOf(v0.Frames()), (std::vector<int>{1, kKey}));
    EXPECT_EQ(v0.Frames()[1].bytes, "K0");
    EXPECT_TRUE(v3.Frames().empty());
    // Stopping channel 0 sends the new mask at the next step.
    ASSERT_EQ(t.StopRealPlay(0), 0);
    ASSERT_TRUE(WaitClientFrames(28, 1));
    auto f28 = ClientFrames(28)[0];
    ASSERT_EQ(f28.size(), 16u);
    EXPECT_EQ(U32(f28, 8), 4u);
    EXPECT_EQ(U32(f28, 12), 0u);
    // A view started later, after a message came: the last message again at
    // once on the caller's thread, then the cached head before its first frame.
    size_t before;
    {
        std::lock_guard<std::mutex> lk(v3.m);
        before = v3.codes.size();
    }
    ASSERT_EQ(t.StartRealPlay(3, nullptr, 0), 0);
    {
        std::lock_guard<std::mutex> lk(v3.m);
        ASSERT_EQ(v3.codes.size(), before + 1);
        EXPECT_EQ(v3.codes.back(), MSG_MEDIA_ACCEPTED);
        EXPECT_EQ(v3.msgThreads.back(), std::this_thread::get_id());
    }
    media.SetLiveFrames({});
    std::string head;
    {
        CAutoLock lk(t.HeadLock());
        head = t.CachedHead();
    }
    EXPECT_EQ(head.size(), 284u);
    EXPECT_EQ(t.HeadCapacity(), 284 + 1024);
    t.OnMediaFrame("K3", 2, static_cast<int>(kKey | 3), 7, 0);
    auto g3 = v3.Frames();
    ASSERT_EQ(g3.size(), 2u);
    EXPECT_EQ(g3[0].code, 1);
    EXPECT_EQ(g3[0].length, 284);
    EXPECT_EQ(g3[1].bytes, "K3");
    t.m_lShareRef = 0;
}

TEST_F(LiveFixture, CachedHeadTakesAViewsEntryOnACopyOnly) {
    HostView v1, v4;
    CIRPTransmit t(true);
    v1.Attach(t.View(1));
    v4.Attach(t.View(4));
    std::string head = sim::MakeMediaHead(1, 10, 2);
    head[104 + 8 * 1] = 2;      // view 1: video word 2
    head[104 + 8 * 4 + 1] = 18; // view 4: audio word 18
    t.OnMediaFrame(head.data(), static_cast<int>(head.size()), 1, 0, 0);
    t.OnMediaFrame("K", 1, static_cast<int>(kKey | 1), 0, 0);
    t.OnMediaFrame("K", 1, static_cast<int>(kKey | 4), 0, 0);
    auto g1 = v1.Frames(), g4 = v4.Frames();
    ASSERT_EQ(g1.size(), 2u);
    ASSERT_EQ(g4.size(), 2u);
    EXPECT_EQ(U32(g1[0].bytes, 4), 2u);
    EXPECT_EQ(U32(g1[0].bytes, 8), 10u);
    EXPECT_EQ(U32(g4[0].bytes, 4), 1u);   // view 1's entry did not stick
    EXPECT_EQ(U32(g4[0].bytes, 8), 18u);
    // A 3000-byte head after a 284-byte one grows the cache; a small one keeps it.
    std::string big(3000, '\0');
    t.OnMediaFrame(big.data(), 3000, 1, 0, 0);
    EXPECT_EQ(t.HeadCapacity(), 4024);
    t.OnMediaFrame(head.data(), 284, 1, 0, 0);
    EXPECT_EQ(t.HeadCapacity(), 4024);
}

TEST_F(LiveFixture, PtzSoundAndReconnect) {
    media.SetLiveFrames({MakeLiveFrame(0, 1, 0, sim::MakeMediaHead(1, 10, 2)), MakeLiveFrame(1, 1, 1, "KEY")});
    HostView host;
    CIRPTransmit t(false);
    t.SetUseRtsp(0);
    t.SetDevice("D1", 1, 0, 0);
    host.Attach(t.View(1));
    EXPECT_EQ(t.PtzCtrl(1, 1, 1, 1), 1);  // no session yet
    ASSERT_EQ(t.StartRealPlay(1, nullptr, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return host.Frames().size() >= 2; }));
    EXPECT_FALSE(t.View(1)->IsHeadPending());
    // Six commands before a step: the oldest goes, commands 2..6 go out one per step.
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(t.PtzCtrl(1, i, i * 10, i * 100), 0);
    ASSERT_TRUE(WaitClientFrames(26, 5));
    auto ptz = ClientFrames(26);
    ASSERT_EQ(ptz.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(ptz[i].size(), 24u);
        EXPECT_EQ(U32(ptz[i], 8), 0u);
        EXPECT_EQ(U32(ptz[i], 12), uint32_t(i + 2));
        EXPECT_EQ(U32(ptz[i], 16), uint32_t((i + 2) * 10));
        EXPECT_EQ(U32(ptz[i], 20), uint32_t((i + 2) * 100));
    }
    // Sound on asks the device for audio once.
    t.PlaySound(1, 1);
    ASSERT_TRUE(WaitClientFrames(13, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ClientFrames(13).size(), 1u);
    // The server drops the link: the view gets -4, the session comes back,
    // the view is re-armed (head first again) and the queue is empty.
    media.SetLiveFrames({MakeLiveFrame(0, 1, 0, sim::MakeMediaHead(1, 10, 2))});
    const int accepted = media.Accepted();
    t.PtzCtrl(1, 9, 9, 9);
    media.DropConnections();
    ASSERT_TRUE(WaitFor([&] {
        auto c = host.Codes();
        return std::find(c.begin(), c.end(), MSG_CONNECT_FAILED) != c.end();
    }));
    ASSERT_TRUE(WaitFor([&] { return media.Accepted() > accepted && t.GetSessionObject() && t.GetSessionObject()->IsConnected(); }));
    ASSERT_TRUE(WaitFor([&] { return !t.View(1)->IsHeadPending(); }));  // the new head came
    EXPECT_TRUE(t.View(1)->IsKeyPending());
    EXPECT_EQ(t.PtzQueued(), 0u);
}

// An own transmitter on the RTSP session: the clip decodes to the reference
// pictures, sound and camera commands travel as SET_PARAMETER.
TEST_F(LiveFixture, OwnTransmitterOverRtsp) {
    auto aus = sim::EncodeVideoClip("libx264", 352, 288, 10, 5);
    ASSERT_EQ(aus.size(), 10u);
    int rw = 0, rh = 0;
    auto ref = framekit_test::ReferenceChecksums(aus, AV_CODEC_ID_H264, &rw, &rh);
    sim::RtspScript script;
    StopAtEnd stopFirst{media};  // the server's threads use the script
    std::vector<std::string> stream{
        sim::Interleave(0, sim::MakeRtpPacket(99, false, 1, 0, sim::MakeMediaHead(1, 10, 2)))};
    sim::RtpPacker packer;
    for (size_t i = 0; i < aus.size(); ++i)
        for (auto& p : packer.Pack(aus[i], 1000 + 40 * i)) stream.push_back(sim::Interleave(2, p));
    // The last key frame goes out when the next picture comes: repeat a P frame.
    for (auto& p : packer.Pack(aus[9], 2000)) stream.push_back(sim::Interleave(2, p));
    script.SetStream(stream);
    media.SetSessionHandler(script.Handler());

    CIRPTransmit t(false);
    t.SetUseRtsp(1);
    t.SetDevice("D1", 2, 0, 0);
    HostView host;
    host.Attach(t.View(2));
    ASSERT_EQ(t.StartRealPlay(2, window.get(), 0), 0);
    ASSERT_TRUE(WaitFor([&] { return host.Pictures().size() >= ref.size() && host.Frames().size() >= 12; }));
    auto pics = host.Pictures();
    pics.resize(ref.size());
    EXPECT_EQ(pics, ref);
    auto got = host.Frames();
    ASSERT_EQ(got.size(), 12u);  // the head, ten pictures and the repeated one
    EXPECT_EQ(got[0].code, 1);
    EXPECT_EQ(got[1].code, kKey);
    EXPECT_EQ(got[2].code, kP);
    ASSERT_TRUE(script.WaitRequests(5, 5000));
    t.PlaySound(2, 1);
    ASSERT_TRUE(script.WaitRequests(6, 5000));
    EXPECT_EQ(sim::RtspScript::Header(script.Requests()[5], "OpenAudio"), "1");
    EXPECT_EQ(t.PtzCtrl(2, 1, 2, 3), 0);
    ASSERT_TRUE(script.WaitRequests(7, 5000));
    EXPECT_EQ(sim::RtspScript::Header(script.Requests()[6], "PtzCtrl"), "1,2,3");
    EXPECT_TRUE(ClientFrames(13).empty());  // no "@@@" frames on an RTSP link
    EXPECT_TRUE(ClientFrames(26).empty());
    EXPECT_EQ(t.StopRealPlay(2), 0);
}

TEST_F(LiveFixture, LiveAudioOverPlatformFrames) {
    std::string head(40, '\0');
    const uint32_t magic = FRAMEKIT_AUDIO_HEAD_MAGIC;
    memcpy(&head[0], &magic, 4);
    head[4] = FRAMEKIT_AUDIO_G711A;
    std::string audio = std::string(16, '\0') + std::string(24, '\xD5');  // media head, 24 samples
    media.SetLiveFrames({FakeMediaServer::MakeFrame(12, head), FakeMediaServer::MakeFrame(4, audio),
                         FakeMediaServer::MakeFrame(4, std::string(10, '\0')),  // shorter than its media head
                         FakeMediaServer::MakeFrame(5, "xx")});
    CIRealAudio a;
    a.SetDevice("D1", 0, 0, 0);
    ASSERT_EQ(a.StartRealAudio(), 0);
    EXPECT_EQ(a.StartRealAudio(), 1);
    FRAMEKIT_AUDIO_STATS s{};
    ASSERT_TRUE(WaitFor([&] { return FRAMEKIT_GetAudioPlayerStats(a.GetPlayer(), &s) == 0 && s.u64Frames >= 1; }));
    EXPECT_EQ(s.nAudioType, FRAMEKIT_AUDIO_G711A);
    EXPECT_EQ(s.u64Samples, 24u);
    EXPECT_EQ(U32(media.Requests()[0], 48), 2u);  // request kind 2
    EXPECT_EQ(a.PlaySound(0), 0);
    EXPECT_EQ(a.StopRealAudio(), 0);
    EXPECT_EQ(a.StopRealAudio(), 1);
    EXPECT_EQ(a.PlaySound(1), FRAMEKIT_ERR_HANDLE);  // no player after the stop
}

TEST_F(LiveFixture, LiveAudioOverJT1078) {
    dir.SetHandler(media.DirHandler(true, "p1", 2, "p2"));
    std::string stream;
    sim::JTPacket p;
    p.dataType = 3;
    p.payloadType = 6;  // G.711A
    for (int i = 0; i < 5; ++i) {
        p.stampMs = 1000 + 20 * i;
        p.sequence = static_cast<uint16_t>(i);
        stream += sim::MakeJTPacket(p, std::string(160, '\xD5'));
    }
    media.SetStream(stream);
    CIRealAudio a;
    a.SetDevice("D1", 0, 0, 0);
    ASSERT_EQ(a.StartRealAudio(), 0);
    FRAMEKIT_AUDIO_STATS s{};
    ASSERT_TRUE(WaitFor([&] { return FRAMEKIT_GetAudioPlayerStats(a.GetPlayer(), &s) == 0 && s.u64Frames >= 5; }));
    // The 512-byte code-12 head set the type, the code-4 records were unwrapped.
    EXPECT_EQ(s.nAudioType, FRAMEKIT_AUDIO_G711A);
    EXPECT_EQ(s.u64Samples, 5u * 160);
    EXPECT_EQ(s.u64Dropped, 0u);
    EXPECT_EQ(a.StopRealAudio(), 0);
}

}  // namespace
}  // namespace streamio_test
