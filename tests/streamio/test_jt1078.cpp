// JT/T 1078 streams: the packet parser on a generated H.264 clip (the frame
// log is the same whatever the piece size), the audio table, the stream
// session's request line and the whole road through the fake media server,
// and hostile streams (noise, bad versions, B frames, endless frames).
#include <regex>

#include "MediaTest.h"
#include "streamio/MediaParseJT1078.h"
#include "streamio/SdpAttr.h"

namespace streamio_test {
namespace {

using sim::FakeMediaServer;
using sim::JTPacket;

class RecParser : public CMediaParseRtp {
public:
    explicit RecParser(bool video = true) : m_videoMode(video) {}
    void OnFrame(const char* f, int n, uint32_t code, uint32_t lo, uint32_t hi, int) override {
        log.push_back({static_cast<int>(code), n, uint64_t(hi) << 32 | lo, std::string(f, static_cast<size_t>(n))});
    }
    bool IsRealAV() override { return m_videoMode; }
    bool IsAudioListen() override { return !m_videoMode; }
    void Feed(const std::string& s, size_t piece) {
        for (size_t off = 0; off < s.size(); off += piece ? piece : s.size())
            Parse(reinterpret_cast<const uint8_t*>(s.data()) + off,
                  static_cast<int>(std::min(piece ? piece : s.size(), s.size() - off)));
    }
    std::vector<MediaFrame> log;

private:
    bool m_videoMode;
};

// The generated clip once per test program: 704 x 576, 6 pictures.
const std::vector<std::string>& Nals() {
    static std::vector<std::string> nals = sim::SplitNalUnits(sim::EncodeH264Clip(704, 576, 6));
    return nals;
}

std::string Audio320() {
    std::string a(320, '\x55');
    a[0] = '\x12';
    return a;
}

// SPS, PPS (and SEI) as frames of their own, the IDR in first, middle and
// last sub-packets, P frames, then audio with payload type 6 (no head).
std::string ClipStream() {
    std::string s;
    JTPacket p;
    uint64_t t = 1000;
    for (const std::string& nal : Nals()) {
        const int type = nal[4] & 0x1F;
        p.dataType = type == 1 ? 1 : 0;
        p.stampMs = t;
        const size_t maxBody = type == 5 ? nal.size() / 3 + 1 : 950;
        s += sim::MakeJTFrame(p, nal, maxBody);
        p.sequence = static_cast<uint16_t>(p.sequence + 8);
        if (type == 5 || type == 1) t += 40;
    }
    JTPacket a;
    a.dataType = 3;
    a.payloadType = 6;
    a.stampMs = t;
    s += sim::MakeJTPacket(a, Audio320());
    return s;
}

int CountCode(const std::vector<MediaFrame>& log, int code) {
    int n = 0;
    for (auto& f : log) n += f.code == code;
    return n;
}

TEST(JT1078Parser, ClipGivesTheSameFramesInAnyPieces) {
    ASSERT_GE(Nals().size(), 8u) << "libx264 clip";
    const std::string stream = ClipStream();
    RecParser whole;
    whole.Feed(stream, 0);
    const auto& log = whole.log;
    // Media head (resolution code 4 from the 704 x 576 SPS), the SPS alone,
    // PPS + SEI + IDR as one key frame, five P frames, the audio head, audio.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0].code, 1);
    EXPECT_EQ(log[0].length, 284);
    EXPECT_EQ(U32(log[0].bytes, 0), 0x40000001u);
    EXPECT_EQ(U32(log[0].bytes, 8), 0u);
    EXPECT_EQ(static_cast<uint8_t>(log[0].bytes[100]), 4);
    EXPECT_EQ(log[1].code, static_cast<int>(kFrameKey));
    EXPECT_EQ(log[1].bytes, Nals()[0]);
    EXPECT_EQ(log[2].code, static_cast<int>(kFrameKey));
    std::string key;
    for (size_t i = 1; i < Nals().size() && (Nals()[i - 1][4] & 0x1F) != 5; ++i) key += Nals()[i];
    EXPECT_EQ(log[2].bytes, key);
    EXPECT_EQ(log[2].stamp, 1000u * 1000u);
    EXPECT_EQ(CountCode(log, static_cast<int>(kFrameP)), 5);
    EXPECT_EQ(log[log.size() - 2].code, 1);
    EXPECT_EQ(U32(log[log.size() - 2].bytes, 8), 10u);  // audio type of payload type 6
    const MediaFrame& audio = log.back();
    EXPECT_EQ(audio.code, static_cast<int>(kFrameAudio));
    EXPECT_EQ(audio.bytes.substr(0, 4), std::string("\x00\x01\xA0\x00", 4));
    EXPECT_EQ(audio.bytes.substr(4), Audio320());

    for (size_t piece : {1, 13, 1460}) {
        SCOPED_TRACE(piece);
        RecParser p;
        p.Feed(stream, piece);
        EXPECT_TRUE(p.log == log);
        EXPECT_EQ(p.PacketBufferHeld(), 0);
    }
}

TEST(JT1078Parser, AudioTable) {
    struct Case {
        uint8_t pt;
        std::string body;
        uint32_t type;
        std::string out;
    };
    const std::string h320 = std::string("\x00\x01\xA0\x00", 4) + std::string(320, 'a');
    const std::vector<Case> cases = {
        {7, "\x12\x34", 18, "\x12\x34"},  // always taken as headed
        {6, h320, 10, h320},
        {26, "\x10\x20", 2, std::string("\x00\x01\x01\x00\x10\x20", 6)},
        {8, std::string(50, 'b'), 1, std::string("\x00\x01\x19\x00", 4) + std::string(50, 'b')},
        {8, std::string(60, 'b'), 8, std::string("\x00\x01\x1e\x00", 4) + std::string(60, 'b')},
        // Longer than the 3096-byte buffer the head used to go into.
        {6, std::string(4000, 'c'), 10, std::string("\x00\x01\xd0\x07", 4) + std::string(4000, 'c')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.pt));
        JTPacket a;
        a.dataType = 3;
        a.payloadType = c.pt;
        a.stampMs = 7;
        RecParser video;
        video.Feed(sim::MakeJTPacket(a, c.body), 0);
        ASSERT_EQ(video.log.size(), 2u);
        EXPECT_EQ(U32(video.log[0].bytes, 8), c.type);
        EXPECT_EQ(video.log[1].bytes, c.out);
        EXPECT_EQ(video.log[1].stamp, 7000u);
        // Live audio: the 512-byte audio head, then the record of length + 12.
        RecParser listen(false);
        listen.Feed(sim::MakeJTPacket(a, c.body), 0);
        ASSERT_EQ(listen.log.size(), 2u);
        EXPECT_EQ(listen.log[0].code, 12);
        EXPECT_EQ(listen.log[0].length, 512);
        EXPECT_EQ(U32(listen.log[0].bytes, 0), 0x60000001u);
        EXPECT_EQ(U32(listen.log[0].bytes, 4) & 0xFFFF, c.type);
        EXPECT_EQ(U32(listen.log[0].bytes, 4) >> 16, 104u);
        EXPECT_EQ(listen.log[1].code, 4);
        EXPECT_EQ(U32(listen.log[1].bytes, 0), c.out.size());
        EXPECT_EQ(U32(listen.log[1].bytes, 4), 7000u);
        EXPECT_EQ(listen.log[1].bytes.substr(12), c.out);
    }
}

TEST(JT1078Parser, HostileStreamsDoNotStallOrGrow) {
    const std::string clean = ClipStream();
    RecParser ref;
    ref.Feed(clean, 0);

    // Noise before and between packets, a version-1 packet whose body length
    // would swallow the next packets, and a truncated header at the end.
    JTPacket bad;
    bad.version = 1;
    std::string badPacket = sim::MakeJTPacket(bad, std::string(40, 'z'));
    badPacket[28] = '\xFF';  // body length 0xFF.. : not to be trusted
    badPacket[29] = '\xFF';
    const size_t cut = clean.size() - (4 + 22 + 320);  // before the audio packet
    const std::string hostile = std::string(5000, 'n') + "01c" + clean.substr(0, cut) + badPacket + clean.substr(cut);
    for (size_t piece : {1, 13, 1460, 0}) {
        SCOPED_TRACE(piece);
        RecParser p;
        p.Feed(hostile, piece);
        EXPECT_TRUE(p.log == ref.log);
        EXPECT_EQ(p.SkippedPackets(), 1u);
        p.Feed(clean.substr(0, 20), 0);  // a header cut short waits
        EXPECT_EQ(p.PacketBufferHeld(), 20);
    }

    // A B frame carries both intervals: its body is read at the right place
    // and the packets behind it stay in step.
    JTPacket b;
    b.dataType = 2;
    b.stampMs = 5;
    std::string slice = Nals().back();  // a non-IDR slice
    RecParser pb;
    pb.Feed(sim::MakeJTPacket(b, slice) + clean, 13);
    ASSERT_FALSE(pb.log.empty());
    EXPECT_EQ(pb.log[0].code, static_cast<int>(kFrameP));
    EXPECT_EQ(pb.log[0].bytes, slice);
    EXPECT_EQ(std::vector<MediaFrame>(pb.log.begin() + 1, pb.log.end()), ref.log);

    // Noise only: all but the last bytes are let go at once.
    RecParser noise;
    noise.Feed(std::string(1 << 20, 'x'), 1460);
    EXPECT_LE(noise.PacketBufferHeld(), 4);
    EXPECT_LE(noise.PacketBufferCapacity(), kJT1078MaxPacket + 65536);

    // A frame of middle sub-packets without end: dropped at the cap, the
    // stream goes on.
    RecParser endless;
    JTPacket m;
    m.dataType = 1;
    m.subPacket = 1;
    std::string body(60000, 'm');
    std::string first = sim::MakeJTPacket(m, body);
    m.subPacket = 3;
    std::string middle = sim::MakeJTPacket(m, body);
    endless.Feed(first, 0);
    for (int i = 0; i < 100; ++i) endless.Feed(middle, 0);
    EXPECT_LE(endless.VideoBufferCapacity(), kJT1078MaxFrame);
    EXPECT_GE(endless.DroppedFrames(), 1u);
    endless.Feed(clean, 1460);
    EXPECT_TRUE(endless.log == ref.log);
}

TEST(JT1078Parser, HeaderNeedsEveryByteItReads) {
    JTPacket p;
    p.dataType = 0;
    const std::string pk = sim::MakeJTPacket(p, std::string("\x00\x00\x00\x01\x65xx", 7));
    _tagJT1078PackInfo info;
    const auto* d = reinterpret_cast<const uint8_t*>(pk.data()) + 4;
    for (int n = 0; n < 26; ++n) EXPECT_EQ(JT1078_ParsePackHead(d, n, &info), 0) << n;
    ASSERT_EQ(JT1078_ParsePackHead(d, 26, &info), 26);
    EXPECT_EQ(info.version, 2);
    EXPECT_EQ(info.bodyLength, 7);
    EXPECT_EQ(std::string(info.sim), "013800138000");
    EXPECT_EQ(JT1078_HeadLength(2), 26);
    EXPECT_EQ(JT1078_HeadLength(3), 22);
    EXPECT_EQ(JT1078_HeadLength(4), 14);
    int pos = 0;
    EXPECT_FALSE(JT1078_SearchMediaPackHead(reinterpret_cast<const uint8_t*>("01c"), 3, &pos));
    EXPECT_EQ(pos, 0);
    EXPECT_FALSE(JT1078_SearchMediaPackHead(reinterpret_cast<const uint8_t*>("xx01cxx"), 7, &pos));
    EXPECT_EQ(pos, 3);
}

// Every field of the packet head with its own bits set to their widest, one
// head each, so that a field read too narrow or from its neighbour shows.
TEST(JT1078Parser, HeadFieldsAtTheTopBitOfTheirMasks) {
    struct Want {
        int version, padding, extension, csrc, marker, payloadType, channel, dataType, subPacket;
    };
    struct Case {
        const char* name;
        uint8_t b0, b1, channel, b11;
        Want want;
    } cases[] = {
        {"all ones", 0xFF, 0xFF, 0xFF, 0x2F, {3, 1, 1, 15, 1, 127, 255, 2, 15}},
        {"top bits of the short fields", 0x88, 0x40, 0x80, 0x28, {2, 0, 0, 8, 0, 64, 128, 2, 8}},
        {"single flags", 0x20, 0x80, 0x01, 0x01, {0, 1, 0, 0, 1, 0, 1, 0, 1}},
        {"extension alone", 0x10, 0x00, 0x00, 0x10, {0, 0, 1, 0, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        uint8_t d[26] = {c.b0, c.b1, 0x12, 0x34, 0x98, 0x76, 0x54, 0x32, 0x10, 0x99, c.channel, c.b11,
                         0, 0, 0, 0, 0, 0, 0x01, 0x02, 0xAB, 0xCD, 0x00, 0x28, 0x03, 0xE8};
        _tagJT1078PackInfo info;
        ASSERT_EQ(JT1078_ParsePackHead(d, sizeof(d), &info), 26) << c.name;
        const Want got{info.version, info.padding,  info.extension, info.csrcCount, info.marker,
                       info.payloadType, info.channel, info.dataType,  info.subPacket};
        EXPECT_EQ(got.version, c.want.version) << c.name;
        EXPECT_EQ(got.padding, c.want.padding) << c.name;
        EXPECT_EQ(got.extension, c.want.extension) << c.name;
        EXPECT_EQ(got.csrc, c.want.csrc) << c.name;
        EXPECT_EQ(got.marker, c.want.marker) << c.name;
        EXPECT_EQ(got.payloadType, c.want.payloadType) << c.name;
        EXPECT_EQ(got.channel, c.want.channel) << c.name;
        EXPECT_EQ(got.dataType, c.want.dataType) << c.name;
        EXPECT_EQ(got.subPacket, c.want.subPacket) << c.name;
        EXPECT_EQ(info.sequence, 0x1234) << c.name;
        EXPECT_EQ(std::string(info.sim), "987654321099") << c.name;
        EXPECT_EQ(info.stamp, 0x0102ull * 1000) << c.name;
        EXPECT_EQ(info.lastIInterval, 0xABCD) << c.name;
        EXPECT_EQ(info.lastFrameInterval, 0x28) << c.name;
        EXPECT_EQ(info.bodyLength, 1000) << c.name;
    }
}

// The unit type is the low five bits of the byte after the start code: types
// 17 and 21 (a slice type plus the top bit 16) are neither P frames nor key
// frames; the reference bits above the type do not change it.
TEST(JT1078Parser, VideoUnitTypeIsItsLowFiveBits) {
    struct Case {
        uint8_t header;
        int keys, ps;
    } cases[] = {
        {0x61, 0, 1}, {0x41, 0, 1}, {0x71, 0, 0}, {0x11, 0, 0},
        {0x65, 1, 0}, {0x25, 1, 0}, {0x75, 0, 0}, {0x15, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.header));
        JTPacket p;
        p.dataType = (c.header & 0x0F) == 1 ? 1 : 0;
        p.stampMs = 40;
        RecParser parser;
        std::string unit("\x00\x00\x00\x01", 4);
        unit += char(c.header);
        unit += "body";
        parser.Feed(sim::MakeJTPacket(p, unit), 0);
        // The next frame's first packet closes the one before.
        p.stampMs = 80;
        parser.Feed(sim::MakeJTPacket(p, std::string("\x00\x00\x00\x01\x0c", 5)), 0);
        EXPECT_EQ(CountCode(parser.log, static_cast<int>(kFrameKey)), c.keys);
        EXPECT_EQ(CountCode(parser.log, static_cast<int>(kFrameP)), c.ps);
    }
}

TEST(SdpAttr, ReadersInTheirChain) {
    _tagSdpMedia m;
    EXPECT_EQ(ParseSdpAttribute("a=rtpmap:96 H264/90000", &m), 1);
    EXPECT_EQ(m.payloadType, 96);
    EXPECT_EQ(m.encodingName, "H264");
    EXPECT_EQ(m.clockRate, 90000u);
    EXPECT_EQ(ParseSdpRtpmap("a=rtpmap: 8 PCMA/8000/1", &m), 1);
    EXPECT_EQ(m.encodingName, "PCMA");
    EXPECT_EQ(ParseSdpRtpmap("a=rtpmap:97 MP4V", &m), 1);
    EXPECT_EQ(m.clockRate, 0u);
    // A name longer than the field is cut, never written past it.
    EXPECT_EQ(ParseSdpRtpmap(("a=rtpmap:98 " + std::string(500, 'N')).c_str(), &m), 1);
    EXPECT_EQ(m.encodingName.size(), 63u);
    for (const char* line : {"a=framerate:25.0", "a=framerate: 25.0", "a=x-framerate: 25"}) {
        m.frameRate = 0;
        EXPECT_EQ(ParseSdpAttribute(line, &m), 1) << line;
        EXPECT_EQ(m.frameRate, 25u) << line;
    }
    EXPECT_EQ(ParseSdpAttribute("a=range: npt = 1.5 - 10", &m), 1);
    EXPECT_EQ(ParseSdpAttribute("a=range: npt = 0.5 - 20.25", &m), 1);
    EXPECT_EQ(m.rangeStart, 1.5);
    EXPECT_EQ(m.rangeEnd, 20.25);
    EXPECT_EQ(ParseSdpAttribute("a=x-dimensions:704,576", &m), 1);
    EXPECT_EQ(m.width, 704);
    EXPECT_EQ(m.height, 576);
    EXPECT_EQ(ParseSdpAttribute("a=control:trackID=1", &m), 0);
    EXPECT_EQ(ParseSdpNone("a=rtpmap:96 H264/90000", &m), 0);
}

TEST(JT1078Session, RequestLine) {
    EXPECT_EQ(CSessRTP::BuildRequestLine("", 2, 0, 0, "", "Date: X\r\n"),
              "GET /.2.1.0. HTTP/1.1 \r\nDate: X\r\nConnection:Keep-Alive\r\nVersion: QLVWeb6.14.0.1 20130731\r\n\r\n");
    // Path texts from the directory server cannot add lines or blanks.
    EXPECT_EQ(CSessRTP::BuildRequestLine("a b\r\nX-Evil: 1", 2, 1, 2, "p/q_r-s.t", ""),
              "GET /abX-Evil1.2.2.2.p/q_r-s.t HTTP/1.1 \r\nConnection:Keep-Alive\r\nVersion: QLVWeb6.14.0.1 20130731\r\n\r\n");
}

struct JTSessionTest : MediaFixture {
    void SetUp() override {
        MediaFixture::SetUp();
        dir.SetHandler(media.DirHandler(true, "p1", 2, "p2"));
    }
    std::vector<MediaFrame> Run(const std::string& bytes, size_t piece) {
        media.SetStream(bytes, piece, piece == 1 ? 0 : 200);
        RecIO io(1, true);
        io.SetDevice("JT", 2, 0, 0);
        EXPECT_EQ(io.Start(307200), 0);
        EXPECT_TRUE(WaitFor([&] { return io.Frames().size() >= reference.size(); }, 8000));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(io.Codes(), (std::vector<int>{MSG_OK}));
        io.Stop();
        return io.Frames();
    }
    std::vector<MediaFrame> reference;
};

TEST_F(JTSessionTest, RequestLineAndFrameLogOverLoopback) {
    RecParser ref;
    ref.Feed(ClipStream(), 0);
    reference = ref.log;
    ASSERT_FALSE(reference.empty());
    for (size_t piece : {1, 13, 1460, 0}) {
        SCOPED_TRACE(piece);
        EXPECT_TRUE(Run(ClipStream(), piece) == reference);
    }
    // Noise before the first packet (a reply header, say) is dropped.
    EXPECT_TRUE(Run("HTTP/1.1 200 OK\r\n\r\n" + ClipStream(), 7) == reference);

    auto req = media.Requests();
    ASSERT_FALSE(req.empty());
    static const std::regex line(
        "GET /p1\\.2\\.3\\.2\\.p2 HTTP/1\\.1 \r\nDate: [A-Z][a-z]{2}, [A-Z][a-z]{2} \\d{2} \\d{4} \\d{2}:\\d{2}:\\d{2} "
        "GMT\r\nConnection:Keep-Alive\r\nVersion: QLVWeb6\\.14\\.0\\.1 20130731\r\n\r\n");
    for (const std::string& r : req) EXPECT_TRUE(std::regex_match(r, line)) << r;
}

TEST_F(JTSessionTest, LiveAudioAsksMode1AndGetsRecords) {
    JTPacket a;
    a.dataType = 3;
    a.payloadType = 7;
    std::string stream;
    for (int i = 0; i < 3; ++i) {
        a.stampMs = 20u * i + 1;
        stream += sim::MakeJTPacket(a, std::string("\x00\x01\x02\x00xxxx", 8));
    }
    JTPacket v;  // video in a live-audio session is not delivered
    stream += sim::MakeJTPacket(v, std::string("\x00\x00\x00\x01\x41", 5));
    media.SetStream(stream);
    RecIO io(2);
    io.SetDevice("JT", 0, 0, 0);
    ASSERT_EQ(io.Start(30720), 0);
    ASSERT_TRUE(WaitFor([&] { return io.Frames().size() >= 4; }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    auto f = io.Frames();
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].code, 12);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(f[i].code, 4);
        EXPECT_EQ(f[i].length, 8 + 12);
        EXPECT_EQ(f[i].stamp, (20u * (i - 1) + 1) * 1000u);
    }
    ASSERT_EQ(media.Requests().size(), 1u);
    EXPECT_EQ(media.Requests()[0].substr(0, 30), "GET /p1.2.1.1.p2 HTTP/1.1 \r\nDa");
}

}  // namespace
}  // namespace streamio_test
