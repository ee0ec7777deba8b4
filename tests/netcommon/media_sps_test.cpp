// The talkback frame ring, text and head helpers of the media sessions, and
// the SPS reader on parameter sets from a real encoder (libx264).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hubwire/netcommon/MediaText.h"
#include "hubwire/netcommon/SpsReader.h"

using namespace netcommon;
using Bytes = std::vector<uint8_t>;

// Checks the frame ring, the text and packet head helpers and ParseSpsInfo against exact expected
// values. The ring test is one long sequence in which the steps rely on the fill level left by
// earlier ones. The SPS tests feed ParseSpsInfo either recorded arrays or sets composed bit by
// bit: HighProfileWithScalingMatrix writes the fields in stream order through BitWriter, whose
// Nal() then adds the escape bytes. That way one field can be pushed just past its limit while the
// rest stays valid.
TEST(FrameRing, CountBytesWrapAndSkip) {
    CFrameRingBuffer ring;
    ring.Init(150, 24000);
    uint8_t data[200];
    for (int i = 0; i < 200; ++i) data[i] = static_cast<uint8_t>(i);
    _tagFrameRingHead h{1, 150, 2, 3};
    for (int i = 0; i < 149; ++i) ASSERT_EQ(1, ring.Put(&h, data)) << i;
    // The 149 frames hold 149 * 150 = 22350 bytes and leave 1650, so 1651 is one byte too many
    // although a frame slot is still free.
    _tagFrameRingHead tooBig{1, 24000 - 149 * 150 + 1, 2, 3};
    EXPECT_EQ(0, ring.Put(&tooBig, data)) << "the 150th frame only when its bytes fit";
    _tagFrameRingHead fits{7, 200, 8, 9};
    EXPECT_EQ(1, ring.Put(&fits, data));
    EXPECT_EQ(150, ring.Count());
    // A zero-length frame needs no byte space, so only the limit of 150 frames can refuse it.
    _tagFrameRingHead tiny{1, 0, 2, 3};
    EXPECT_EQ(0, ring.Put(&tiny, data)) << "the 151st is refused";
    // Still the 8 of the last accepted frame; the refused one carried 2.
    EXPECT_EQ(8u, ring.LastWord2());

    _tagFrameRingHead out;
    EXPECT_EQ(1, ring.Get(&out, nullptr)) << "null destination drops the oldest";
    EXPECT_EQ(149, ring.Count());
    EXPECT_EQ(1, ring.Put(&tiny, data));

    // Take everything out; then frames that cross the end of the byte ring.
    uint8_t got[24000];
    while (ring.Count() > 0) ring.Get(&out, got);
    ring.Reset();
    _tagFrameRingHead big{0, 15000, 0, 0};
    std::vector<uint8_t> pattern(15000);
    // The values repeat every 256 bytes and the split at 9000 is no multiple of 256, so restarting
    // the pattern at the split would show.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 13);
    ASSERT_EQ(1, ring.Put(&big, pattern.data()));
    ASSERT_EQ(1, ring.Get(&out, got));
    // The first frame took bytes 0 to 14999, so this one puts 9000 bytes up to the end of the ring
    // and 6000 at its start.
    ASSERT_EQ(1, ring.Put(&big, pattern.data()));  // wraps at 24000
    // Equal bytes left by the first Get could otherwise hide a copy that did nothing.
    std::memset(got, 0, sizeof(got));
    ASSERT_EQ(1, ring.Get(&out, got));
    EXPECT_EQ(15000u, out.length);
    EXPECT_EQ(0, std::memcmp(got, pattern.data(), 15000));
    EXPECT_EQ(0, ring.Get(&out, got));

    // After Clear a Put is refused, while the Puts after Reset succeed, so the two calls are not
    // interchangeable.
    ring.Clear();
    EXPECT_EQ(0, ring.Put(&h, data));
    EXPECT_EQ(0, ring.Count());
}

TEST(MediaText, HexDumpAndBase64) {
    char text[64];
    const uint8_t bytes[] = {0x01, 0xAB};
    // Each byte takes three characters with its trailing blank; the returned 6 leaves out the NUL.
    EXPECT_EQ(6, HexDump(text, sizeof(text), bytes, 2));
    EXPECT_STREQ("01 AB ", text);
    // Two groups and the NUL would need 7 of these 8 bytes, yet only the first group is expected,
    // so the helper stops before the space is used up.
    HexDump(text, 8, bytes, 2);
    EXPECT_STREQ("01 ", text);
    // The marker shows that a negative size writes nothing, not even a NUL.
    text[0] = 'q';
    EXPECT_EQ(0, HexDump(text, -1, bytes, 2));
    EXPECT_EQ('q', text[0]);

    const std::pair<std::string, std::string> rfc4648[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& [in, expect] : rfc4648) {
        // The caller owns the returned new[] array; empty input gives an empty string, not null.
        char* out = Base64Encode(in.data(), static_cast<int>(in.size()));
        ASSERT_NE(nullptr, out);
        EXPECT_EQ(expect, out);
        delete[] out;
    }
    // The 24 bits split into 63, 63, 59 and 61, which select '/', '/', '7' and '9'. Bytes above
    // 0x7F would also expose sign extension.
    const uint8_t high[] = {0xFF, 0xFE, 0xFD};
    char* out = Base64Encode(high, 3);
    EXPECT_STREQ("//79", out);
    delete[] out;
    EXPECT_EQ(nullptr, Base64Encode(nullptr, 3));
    char* buf = NewTextBuffer("abc");
    ASSERT_NE(nullptr, buf);
    delete[] buf;
    EXPECT_EQ(nullptr, NewTextBuffer(nullptr));
}

TEST(MediaText, HeaderLinesAndFields) {
    const char* reply = "RTSP/1.0 200 OK\nCSeq: 3\nsession:\t 12345678;timeout=60\nContent-Length: 0\n\n";
    const char* value = nullptr;
    int length = 0;
    // The name includes its colon and matches in either case. The value points into the reply
    // without a NUL of its own, so it is usable only together with the length.
    ASSERT_EQ(1, FindHeaderField(reply, "Session:", 8, &value, &length));
    EXPECT_EQ("12345678;timeout=60", std::string(value, length)) << "stops at the LF";
    EXPECT_EQ(0, FindHeaderField(reply, "Transport:", 10, &value, &length));
    ASSERT_EQ(1, FindHeaderField("CSeq: 9", "cseq:", 5, &value, &length));
    EXPECT_EQ("9", std::string(value, length));

    // CR LF counts as one line end, and a lone CR or a lone LF also ends a line. The last line has
    // no successor, hence the null.
    const char* lines = "a\r\nb\rc\nd";
    const char* p = NextLine(lines);
    EXPECT_EQ('b', *p);
    p = NextLine(p);
    EXPECT_EQ('c', *p);
    p = NextLine(p);
    EXPECT_EQ('d', *p);
    EXPECT_EQ(nullptr, NextLine(p));

    int offset = 0;
    const char head[] = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\nbody";
    ASSERT_TRUE(FindHeaderEnd(head, static_cast<int>(sizeof(head) - 1), &offset));
    EXPECT_EQ("body", std::string(head + offset));
    // With 27 bytes the last LF of the blank line is missing.
    EXPECT_FALSE(FindHeaderEnd(head, 27, &offset));

    uint8_t h[4];
    FillRtpInterleavedHead(h, 2, 0x1234);
    EXPECT_EQ(0, std::memcmp(h, "\x24\x02\x12\x34", 4));
    // The count 6 is written high byte first. Its zero byte is why memcmp is used and not a string
    // comparison.
    FillRtcpHead(h, 200, 6);
    EXPECT_EQ(0, std::memcmp(h, "\x81\xC8\x00\x06", 4));
}

namespace {

// Parameter sets written by libx264 (through libavcodec) for the sizes named.
const uint8_t kSps704x576[] = {0x67, 0x42, 0xc0, 0x1e, 0xda, 0x02, 0xc0, 0x49, 0xa1, 0x00, 0x00, 0x03,
                               0x00, 0x01, 0x00, 0x00, 0x03, 0x00, 0x32, 0x0f, 0x16, 0x2e, 0xa0};
const uint8_t kSps1080p[] = {0x67, 0x64, 0x00, 0x28, 0xac, 0xd9, 0x40, 0x78, 0x02, 0x27, 0xe5, 0x84, 0x00,
                             0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x03, 0x00, 0xc8, 0x3c, 0x60, 0xc6, 0x58};
const uint8_t kSps576i[] = {0x67, 0x64, 0x00, 0x1e, 0xac, 0xd9, 0x40, 0xb0, 0x24, 0xd0, 0x80, 0x00,
                            0x00, 0x03, 0x00, 0x80, 0x00, 0x00, 0x19, 0x0f, 0x8a, 0x14, 0xcb};
const uint8_t kSpsCif15[] = {0x67, 0x42, 0xc0, 0x0c, 0xda, 0x05, 0x82, 0x5a, 0x10, 0x00, 0x00,
                             0x03, 0x00, 0x10, 0x00, 0x00, 0x03, 0x01, 0xe0, 0xf1, 0x42, 0xaa};

// Writes SPS bits for the cases no encoder at hand produces.
struct BitWriter {
    Bytes bytes;
    // Counts all bits written, so bit % 8 is the position in the last byte and 0 means a new byte
    // is due.
    int bit = 0;
    void U(uint32_t v, int n) {
        // The highest bit goes first: U(5, 3) on an empty writer leaves 0xA0. With n = 0 nothing
        // is written, which Ue needs for the value 0.
        for (int i = n - 1; i >= 0; --i) {
            if (bit % 8 == 0) bytes.push_back(0);
            if ((v >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (bit % 8));
            ++bit;
        }
    }
    void Ue(uint32_t v) {
        // The wider type keeps v + 1 from wrapping. For v = 4, x is 5 and len is 2, giving 00 and
        // then 101.
        uint64_t x = static_cast<uint64_t>(v) + 1;
        int len = 0;
        while ((x >> len) > 1) ++len;
        U(0, len);
        U(static_cast<uint32_t>(x), len + 1);
    }
    void Se(int32_t v) {
        // The values 1, -1, 2, -2 map to 1, 2, 3, 4. Doubling INT32_MAX would overflow 32 bits,
        // hence the wider type.
        const int64_t x = v;
        Ue(static_cast<uint32_t>(x > 0 ? 2 * x - 1 : -2 * x));
    }
    // The NAL payload with emulation-prevention bytes, as an encoder sends it.
    Bytes Nal() const {
        Bytes out;
        int zeros = 0;
        for (uint8_t b : bytes) {
            // 00 00 01 becomes 00 00 03 01. The count restarts after the inserted byte, so four
            // zeros become 00 00 03 00 00.
            if (zeros >= 2 && b <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        return out;
    }
};

// High profile, 4:2:0, a scaling matrix with two lists sent, 1280x720,
// timing 1/50 without the fixed flag; the first list starts with `firstDelta`.
// The size fields (in units of 16 less one) and a picture order cycle of
// `pocCycle` entries (picture order type 1; type 0 when negative) may be set.
Bytes HighProfileWithScalingMatrix(int32_t firstDelta = 3, uint32_t widthMinus1 = 79, uint32_t heightMinus1 = 44,
                                   int pocCycle = -1) {
    BitWriter w;
    w.U(0x67, 8);
    w.U(100, 8);
    w.U(0, 8);
    w.U(31, 8);
    w.Ue(0);  // sps id
    // The fields from here through the scaling lists are present only for High-type profiles, so
    // they depend on the profile 100 written above.
    w.Ue(1);  // chroma_format_idc
    w.Ue(0);
    w.Ue(0);
    w.U(0, 1);
    w.U(1, 1);  // seq_scaling_matrix_present_flag
    for (int i = 0; i < 8; ++i) {
        bool sent = i == 0 || i == 6;
        w.U(sent ? 1 : 0, 1);
        if (sent) {
            int size = i < 6 ? 16 : 64;
            // The running scale starts at 8 and goes 11, 10, 9, 12 with the default. A scale of 0
            // ends a list early in H.264, so a firstDelta such as -8 would put the remaining
            // deltas out of step.
            for (int j = 0; j < size; ++j) w.Se(i == 0 && j == 0 ? firstDelta : j % 3 == 0 ? 3 : -1);
        }
    }
    w.Ue(0);  // log2_max_frame_num_minus4
    if (pocCycle < 0) {
        w.Ue(0);  // poc type 0
        w.Ue(2);
    } else {
        w.Ue(1);  // poc type 1
        w.U(0, 1);
        w.Se(0);
        w.Se(0);
        w.Ue(static_cast<uint32_t>(pocCycle));
        // All entries are really written, so a refusal of 256 cannot come from data running out.
        for (int i = 0; i < pocCycle; ++i) w.Se(1);
    }
    w.Ue(4);  // max_num_ref_frames
    w.U(0, 1);
    w.Ue(widthMinus1);   // 1280 / 16 - 1
    w.Ue(heightMinus1);  // 720 / 16 - 1
    // With 0 here the height would count double; with 1 it is 45 * 16 = 720.
    w.U(1, 1);  // frame_mbs_only
    w.U(1, 1);  // direct_8x8
    w.U(0, 1);  // no cropping
    w.U(1, 1);  // VUI
    w.U(0, 1);
    w.U(0, 1);
    w.U(0, 1);
    w.U(0, 1);
    w.U(1, 1);  // timing
    // A frame lasts two ticks, so the rate is 50 / (2 * 1) = 25. The 31 leading zero bits cover at
    // least two whole zero bytes at any alignment, so Nal() has to insert an escape.
    w.U(1, 32);
    w.U(50, 32);
    w.U(0, 1);  // not fixed
    w.U(1, 1);  // rbsp stop bit
    return w.Nal();
}

}  // namespace

TEST(SpsReader, SizesAndRatesTable) {
    struct Case {
        const char* name;
        Bytes sps;
        bool ok;
        int width, height, rate;
    } cases[] = {
        {"704x576 main", Bytes(std::begin(kSps704x576), std::end(kSps704x576)), true, 704, 576, 25},
        {"1080p coded as 68 rows", Bytes(std::begin(kSps1080p), std::end(kSps1080p)), true, 1920, 1088, 25},
        {"576i counts both fields", Bytes(std::begin(kSps576i), std::end(kSps576i)), true, 704, 576, 25},
        {"CIF at 15", Bytes(std::begin(kSpsCif15), std::end(kSpsCif15)), true, 352, 288, 15},
        {"scaling matrix read", HighProfileWithScalingMatrix(), true, 1280, 720, 25},
        // A scaling delta is -128..127; one outside is not a parameter set.
        {"scaling delta 127", HighProfileWithScalingMatrix(127), true, 1280, 720, 25},
        {"scaling delta -128", HighProfileWithScalingMatrix(-128), true, 1280, 720, 25},
        {"scaling delta 128", HighProfileWithScalingMatrix(128), false, -1, -1, 0},
        {"scaling delta -129", HighProfileWithScalingMatrix(-129), false, -1, -1, 0},
        {"scaling delta 2^31 - 1", HighProfileWithScalingMatrix(INT32_MAX), false, -1, -1, 0},
        {"scaling delta from the fuzzer", Bytes{0x47, 0x6e, 0x74, 0x65, 0x6e, 0x74, 0xf2, 0, 0, 0, 0, 0xff, 0xff, 0xff},
         false, -1, -1, 0},
    };
    for (auto& c : cases) {
        // A failed parse leaves width and height at -1 but sets the rate to 0.
        int w = -1, h = -1, rate = -1;
        EXPECT_EQ(c.ok, ParseSpsInfo(c.sps.data(), static_cast<int>(c.sps.size()), &w, &h, &rate)) << c.name;
        EXPECT_EQ(c.width, w) << c.name;
        EXPECT_EQ(c.height, h) << c.name;
        EXPECT_EQ(c.rate, rate) << c.name;
    }
}

// The reader's own bounds: a width or height of 1024 units of 16 is the
// largest taken, one unit more is not a parameter set; a picture order cycle of
// 255 entries is read, 256 is refused.
TEST(SpsReader, SizeAndCycleBoundsTable) {
    struct Case {
        const char* name;
        uint32_t widthMinus1, heightMinus1;
        int pocCycle;
        bool ok;
        int width, height;
    } cases[] = {
        {"widest", 1023, 44, -1, true, 16384, 720},
        {"one unit wider", 1024, 44, -1, false, -1, -1},
        {"tallest", 79, 1023, -1, true, 1280, 16384},
        {"one unit taller", 79, 1024, -1, false, -1, -1},
        {"longest cycle", 79, 44, 255, true, 1280, 720},
        {"cycle one longer", 79, 44, 256, false, -1, -1},
    };
    for (const Case& c : cases) {
        Bytes sps = HighProfileWithScalingMatrix(3, c.widthMinus1, c.heightMinus1, c.pocCycle);
        int w = -1, h = -1, rate = -1;
        EXPECT_EQ(c.ok, ParseSpsInfo(sps.data(), static_cast<int>(sps.size()), &w, &h, &rate)) << c.name;
        EXPECT_EQ(c.width, w) << c.name;
        EXPECT_EQ(c.height, h) << c.name;
    }
}

TEST(SpsReader, NotAnSpsOrHostileBytes) {
    // The low five bits of 0x68 are 8, the type of a picture parameter set; an SPS has 7.
    uint8_t pps[] = {0x68, 0xce, 0x38, 0x80};
    int w = 0, h = 0, rate = 9;
    EXPECT_FALSE(ParseSpsInfo(pps, sizeof(pps), &w, &h, &rate));
    EXPECT_EQ(0, rate);
    EXPECT_FALSE(ParseSpsInfo(nullptr, 10, &w, &h, &rate));
    // All-zero bits after the header: ue() runs past 31 leading zeros.
    uint8_t zeros[40] = {0x67, 0x64};
    EXPECT_FALSE(ParseSpsInfo(zeros, sizeof(zeros), &w, &h, &rate));
    // Every truncation of a real set either fails or gives a sane size.
    for (size_t n = 1; n <= sizeof(kSps1080p); ++n) {
        // A copy of exactly n bytes lets a memory checker catch reads past the cut.
        Bytes cut(kSps1080p, kSps1080p + n);
        w = h = 0;
        if (ParseSpsInfo(cut.data(), static_cast<int>(n), &w, &h, &rate)) {
            EXPECT_GT(w, 0);
            EXPECT_LE(w, 16384);
            // Field-coded rows count twice, so the height limit is 1024 * 16 * 2.
            EXPECT_LE(h, 32768);
        }
    }
}
