// The RTSP live session against the scripted RTSP server on loopback: the
// exchange byte for byte, a real libx264 (and libx265) clip packed into RTP
// and reassembled into access units identical to the clip's, the sequence
// gap rule, audio and data on channel 0, the sender-report echo, replies
// between interleaved packets, and broken servers and packets.
#include <thread>

#include "MediaTest.h"
#include "sim/media/RtspScript.h"
#include "streamio/RtpFrameAssembler.h"
#include "streamio/SessRTSP.h"

namespace streamio_test {
namespace {

using sim::Interleave;
using sim::MakeRtpPacket;

constexpr int kKey = 0x63643000, kP = 0x63643100;

// A live-video IO object on an RTSP session.
class RtspIO : public RecIO {
public:
    RtspIO() : RecIO(1) {}
    CSessConn* CreateSession() override { return new (std::nothrow) CSessRTSP; }
    CSessRTSP* Rtsp() { return dynamic_cast<CSessRTSP*>(Session()); }
};

struct RtspFixture : MediaFixture {
    sim::RtspScript script;
    RtspIO io;
    void SetUp() override {
        MediaFixture::SetUp();
        media.SetSessionHandler(script.Handler());
        io.SetDevice("D1", 2, 1, 0);
    }
    void TearDown() override {
        io.Stop();
        MediaFixture::TearDown();
    }
    bool Streaming() { return WaitFor([&] { return io.Rtsp() && io.Rtsp()->IsStreaming(); }); }
    std::vector<MediaFrame> WaitFrames(size_t n) {
        WaitFor([&] { return io.Frames().size() >= n; });
        return io.Frames();
    }
};

// An access unit as the session hands it out: every NAL unit behind a
// 4-byte start code.
std::string Normalised(const std::string& au) {
    std::string out;
    for (const auto& n : sim::NalPayloads(au)) out += std::string("\0\0\0\1", 4) + n;
    return out;
}

std::vector<std::string> Packets(sim::RtpPacker& packer, const std::vector<std::string>& aus, uint64_t stamp0) {
    std::vector<std::string> out;
    for (size_t i = 0; i < aus.size(); ++i)
        for (auto& p : packer.Pack(aus[i], stamp0 + 40 * i)) out.push_back(Interleave(2, p));
    return out;
}

TEST_F(RtspFixture, ExchangeByteForByteThenParametersAndTeardown) {
    ASSERT_EQ(io.Start(307200), 0);
    ASSERT_TRUE(script.WaitRequests(5, 5000));
    ASSERT_TRUE(Streaming());
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(media.Port()) +
                            "/U0VTU0lPTi1PRi1USEUtTE9HSU4sMyxEMSwyLDEsMCwwLDA=";
    const std::string ua = "User-Agent: lumara (6.1.0.1 2012-06-14)\r\n";
    const std::string sess = "Session: 3F2A9C01;timeout=60\r\n";
    auto reqs = script.Requests();
    ASSERT_EQ(reqs.size(), 5u);
    EXPECT_EQ(reqs[0], "OPTIONS " + url + " RTSP/1.0\r\nCSeq: 1\r\n" + ua + "\r\n");
    EXPECT_EQ(reqs[1], "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 2\r\n" + ua + "\r\n");
    EXPECT_EQ(reqs[2], "SETUP " + url + "/ RTSP/1.0\r\nCSeq: 3\r\n" + ua +
                           "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n");
    EXPECT_EQ(reqs[3], "SETUP " + url + "/ RTSP/1.0\r\nCSeq: 4\r\n" + ua + sess +
                           "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n\r\n");
    EXPECT_EQ(reqs[4], "PLAY " + url + " RTSP/1.0\r\nCSeq: 5\r\n" + ua + sess + "Range: npt=0.000-\r\n\r\n");
    EXPECT_EQ(io.Codes(), std::vector<int>{0});  // message 0 only after the PLAY reply
    // The SDP reached the tracks (it steers nothing).
    EXPECT_EQ(io.Rtsp()->VideoTrack().media.payloadType, 96);
    EXPECT_EQ(io.Rtsp()->VideoTrack().media.encodingName, "H264");
    EXPECT_EQ(io.Rtsp()->AudioTrack().media.payloadType, 97);

    ASSERT_EQ(io.Rtsp()->SetParameter("PtzCtrl", "1,2,3"), 1);
    ASSERT_TRUE(script.WaitRequests(6, 5000));
    EXPECT_EQ(script.Requests()[5], "SET_PARAMETER " + url + " RTSP/1.0\r\nCSeq: 6\r\n" + ua + sess +
                                        "PtzCtrl: 1,2,3\r\n\r\n");
    io.Stop();
    ASSERT_TRUE(script.WaitRequests(7, 5000));
    EXPECT_EQ(script.Requests()[6], "TEARDOWN " + url + " RTSP/1.0\r\nCSeq: 7\r\n" + ua + sess + "\r\n");
}

TEST_F(RtspFixture, DescribeWithoutContentLengthStillSetsUp) {
    script.SetDescribeBody("", false);
    script.SetSession("");
    ASSERT_EQ(io.Start(307200), 0);
    ASSERT_TRUE(script.WaitRequests(5, 5000));
    auto reqs = script.Requests();
    EXPECT_EQ(reqs[2].substr(0, 6), "SETUP ");
    EXPECT_EQ(sim::RtspScript::Header(reqs[3], "Session"), "");  // none known: no header
    EXPECT_EQ(reqs[4].substr(0, 5), "PLAY ");
}

// A real clip in RTP: the access units the owner gets equal the clip's, in
// order, with their stamps, for single NAL, FU-A and aggregated parameter
// sets, H.264 and H.265.
TEST_F(RtspFixture, ClipArrivesAsItsAccessUnits) {
    struct Case {
        const char* encoder;
        uint32_t codec;
        bool aggregate;
        size_t maxPayload;
    };
    const Case cases[] = {{"libx264", 1, false, 1400}, {"libx264", 1, true, 500}, {"libx265", 3, true, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoder) + (c.aggregate ? " aggregated" : ""));
        auto aus = sim::EncodeVideoClip(c.encoder, 352, 288, 10, 5);
        if (aus.empty()) {
            ADD_FAILURE() << c.encoder << " is not available";
            continue;
        }
        sim::RtpPacker packer;
        packer.h265 = c.codec == 3;
        packer.aggregateParams = c.aggregate;
        packer.maxPayload = c.maxPayload;
        std::vector<std::string> stream{Interleave(0, MakeRtpPacket(99, false, 1, 0, sim::MakeMediaHead(c.codec, 10, 2)))};
        for (auto& p : Packets(packer, aus, 1000)) stream.push_back(p);
        script.SetStream(stream);
        RtspIO one;
        one.SetDevice("D1", 2, 1, 0);
        ASSERT_EQ(one.Start(307200), 0);
        ASSERT_TRUE(WaitFor([&] { return one.Frames().size() >= 1 + aus.size(); }));
        auto got = one.Frames();
        ASSERT_EQ(got.size(), 1 + aus.size());
        EXPECT_EQ(got[0].code, 1);
        EXPECT_EQ(got[0].length, 284);
        for (size_t i = 0; i < aus.size(); ++i) {
            EXPECT_EQ(got[1 + i].code, i % 5 ? kP : kKey) << i;
            EXPECT_EQ(got[1 + i].stamp, 1000 + 40 * i) << i;
            EXPECT_TRUE(got[1 + i].bytes == Normalised(aus[i])) << "access unit " << i;
        }
        one.Stop();
    }
}

TEST_F(RtspFixture, SequenceGapDropsVideoUntilTheNextKeyFrame) {
    auto aus = sim::EncodeVideoClip("libx264", 352, 288, 10, 5);
    ASSERT_EQ(aus.size(), 10u);
    sim::RtpPacker packer;
    auto stream = Packets(packer, aus, 1000);
    // Drop one packet of access unit 2 (a predicted frame).
    size_t index = 0;
    for (size_t i = 0; i < 2; ++i) index += sim::RtpPacker{false, 1400, false, 0}.Pack(aus[i], 0).size();
    stream.erase(stream.begin() + static_cast<long>(index));
    script.SetStream(stream);
    ASSERT_EQ(io.Start(307200), 0);
    auto got = WaitFrames(7);
    ASSERT_TRUE(script.WaitStreamed(5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    got = io.Frames();
    std::vector<uint64_t> stamps;
    for (auto& f : got) stamps.push_back(f.stamp);
    // 0 (key), 1, then nothing until the key frame at 5 and what follows it.
    EXPECT_EQ(stamps, (std::vector<uint64_t>{1000, 1040, 1200, 1240, 1280, 1320, 1360}));
    EXPECT_TRUE(got[2].bytes == Normalised(aus[5]));
}

TEST_F(RtspFixture, AudioDataSenderReportAndRepliesBetweenPackets) {
    auto aus = sim::EncodeVideoClip("libx264", 176, 144, 3, 5);
    ASSERT_EQ(aus.size(), 3u);
    sim::RtpPacker packer;
    auto video = Packets(packer, aus, 1000);
    std::vector<std::string> stream(video.begin(), video.end());
    // After the first two pictures: audio stamped later than the video, data, an SR.
    stream.push_back(Interleave(0, MakeRtpPacket(97, false, 1, 999999, std::string(40, 'a'))));
    stream.push_back(Interleave(0, MakeRtpPacket(98, false, 2, 1000, "data")));
    stream.push_back(Interleave(0, MakeRtpPacket(50, false, 3, 1000, "other type")));
    std::string sr = std::string("\x80\xc8\x00\x06", 4);
    for (int i = 0; i < 24; ++i) sr += static_cast<char>(i + 1);
    stream.push_back(Interleave(3, sr));
    stream.push_back("RTSP/1.0 200 OK\r\nCSeq: 99\r\n\r\n");  // a reply nobody asked for, between packets
    stream.push_back("junk");                                   // skipped a byte at a time
    // A packet of 2000 bytes in two writes, then one more picture.
    const std::string big = Interleave(0, MakeRtpPacket(98, false, 4, 1000, std::string(1988, 'b')));
    stream.push_back(big.substr(0, 100));
    stream.push_back(big.substr(100));
    stream.push_back(Interleave(2, packer.Pack(aus[1], 2000)[0]));
    script.SetStream(stream, 20000);
    ASSERT_EQ(io.Start(307200), 0);
    ASSERT_TRUE(script.WaitClientPackets(1, 5000));
    auto echo = script.ClientPackets()[0];
    EXPECT_EQ(echo, std::string("$\x03\x00\x1c\x81\xc8\x00\x18", 8) + sr.substr(4, 24));
    auto got = WaitFrames(6);
    ASSERT_GE(got.size(), 6u);
    EXPECT_EQ(got[0].code, kKey);
    EXPECT_EQ(got[1].code, kP);
    EXPECT_EQ(got[2].code, kP);
    EXPECT_EQ(got[3].code, 0x63643230);
    EXPECT_EQ(got[3].stamp, 1080u);  // the last video frame's stamp
    EXPECT_EQ(got[3].bytes, std::string(40, 'a'));
    EXPECT_EQ(got[4].code, 0x63643939);
    EXPECT_EQ(got[4].bytes, "data");
    EXPECT_EQ(got[5].code, 0x63643939);
    EXPECT_EQ(got[5].length, 1988);
    ASSERT_TRUE(WaitFor([&] { return io.Frames().size() >= 7; }));
    EXPECT_EQ(io.Frames()[6].stamp, 2000u);
}

// Servers that break the exchange: nothing is read past a buffer and the
// session does not report success.
TEST_F(RtspFixture, BrokenRepliesAreRefused) {
    {
        SCOPED_TRACE("wrong CSeq");
        script.SetCSeqOffset(7);
        RtspIO one;
        one.SetDevice("D1", 2, 1, 0);
        ASSERT_EQ(one.Start(307200), 0);
        ASSERT_TRUE(script.WaitRequests(1, 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(script.Requests().size(), 1u);  // no DESCRIBE follows a reply to a request never sent
        EXPECT_TRUE(one.Codes().empty());
        one.Stop();
        script.SetCSeqOffset(0);
    }
    {
        SCOPED_TRACE("PLAY refused");
        script.SetPlayStatus(454);
        RtspIO one;
        one.SetAutoReconnect(false);
        one.SetDevice("D1", 2, 1, 0);
        const size_t before = script.Requests().size();
        ASSERT_EQ(one.Start(307200), 0);
        ASSERT_TRUE(one.WaitCodes(1));
        EXPECT_EQ(one.Codes()[0], MSG_CONNECT_FAILED);
        EXPECT_EQ(script.Requests().size(), before + 5);
        one.Stop();
        script.SetPlayStatus(200);
    }
}

TEST(RtspReplies, BadContentLengthIsRefused) {
    // A session fed directly: the DESCRIBE reply's body length is refused
    // before anything is read behind the header block.
    for (const char* len : {"-5", "99999999999", "200000", "12abc"}) {
        SCOPED_TRACE(len);
        CSessRTSP s;
        const std::string reply = std::string("RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: ") + len + "\r\n\r\nv=0\r\n";
        s.OnRecvData(reply.data(), static_cast<int>(reply.size()), 0, nullptr);
        EXPECT_FALSE(s.IsStreaming());
    }
}

// The assembler on hand-made packets: hostile heads, the FU-A rebuild, the
// gap rule.
TEST(RtpFrameAssembler, HeadsFragmentsAndGaps) {
    CRtpFrameAssembler a;
    a.Init(96);
    int n = 0;
    uint32_t ts = 0, st[2] = {0, 0};
    auto in = [&](std::string p) -> std::string {
        const uint8_t* r = a.Input(reinterpret_cast<uint8_t*>(&p[0]), static_cast<uint16_t>(p.size()), &n, &ts, st);
        return r ? std::string(reinterpret_cast<const char*>(r), static_cast<size_t>(n)) : std::string("<null>");
    };
    const std::string sc("\0\0\0\1", 4);
    const std::string sps = "\x67SPSDATA", idrBody(30, 'I');
    EXPECT_EQ(in(MakeRtpPacket(96, false, 1, 0x1122334455667788ull, sps)), sc + sps);
    EXPECT_EQ(st[0], 0x55667788u);
    EXPECT_EQ(st[1], 0x11223344u);
    EXPECT_EQ(ts, 0x88776655u);
    // An IDR slice in three fragments: one NAL unit with its header rebuilt.
    EXPECT_EQ(in(MakeRtpPacket(96, false, 2, 0, std::string("\x7c\x85", 2) + idrBody.substr(0, 10))), "<null>");
    EXPECT_EQ(in(MakeRtpPacket(96, false, 3, 0, std::string("\x7c\x05", 2) + idrBody.substr(10, 10))), "<null>");
    EXPECT_EQ(in(MakeRtpPacket(96, true, 4, 0, std::string("\x7c\x45", 2) + idrBody.substr(20))), sc + "\x65" + idrBody);
    // Heads that claim more than the packet holds are dropped.
    std::string csrc = MakeRtpPacket(96, true, 5, 0, "\x41xx");
    csrc[0] = static_cast<char>(0x8F);  // 15 CSRC entries in a 15-byte packet
    EXPECT_EQ(in(csrc), "<null>");
    std::string ext = MakeRtpPacket(96, true, 5, 0, std::string("\x00\x01\xff\xff", 4) + "\x41");
    ext[0] = static_cast<char>(0x90);
    EXPECT_EQ(in(ext), "<null>");
    std::string pad = MakeRtpPacket(96, true, 5, 0, "\x41xx\xff");
    pad[0] = static_cast<char>(0xA0);
    EXPECT_EQ(in(pad), "<null>");
    // A good extension and padding are taken off.
    std::string good = MakeRtpPacket(96, true, 5, 0, std::string("\x00\x01\x00\x01", 4) + "EXTN" + "\x41PP" + std::string("\x00\x02", 2));
    good[0] = static_cast<char>(0xB0);
    EXPECT_EQ(in(good), sc + "\x41PP");
    // A gap: the next slice after it, and everything until an SPS, is dropped.
    EXPECT_EQ(in(MakeRtpPacket(96, true, 7, 0, "\x41lost")), "<null>");
    EXPECT_EQ(in(MakeRtpPacket(96, true, 8, 0, "\x41" "after")), "<null>");
    EXPECT_EQ(in(MakeRtpPacket(96, true, 9, 0, "\x65idr")), "<null>");  // not started again yet
    EXPECT_EQ(in(MakeRtpPacket(96, false, 10, 0, sps)), sc + sps);
    EXPECT_EQ(in(MakeRtpPacket(96, true, 11, 0, "\x65idr")), sc + "\x65idr");
    // A STAP-A unit whose size runs past the packet.
    EXPECT_EQ(in(MakeRtpPacket(96, true, 12, 0, std::string("\x18\x00\x40\x67", 4))), "<null>");
    // Another payload type, a short packet.
    EXPECT_EQ(in(MakeRtpPacket(97, true, 13, 0, sps)), "<null>");
    EXPECT_EQ(in(std::string(12, '\x80')), "<null>");
}

}  // namespace
}  // namespace streamio_test
