// Packet and frame headers, and the "@@@" reassembly fed in many piece sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "hubwire/netcommon/AVPack.h"
#include "hubwire/netcommon/NetPackHead.h"

using namespace netcommon;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a whole frame in which bytes after the 8-byte head carry `fill`, so wrongly cut or
// shifted bytes show up in a comparison. The head is written over the fill, so `total` must be at
// least 8; with exactly 8 the frame is a bare head.
Bytes Frame(int type, uint32_t total, uint8_t fill) {
    Bytes f(total, fill);
    FillAVPackHead(f.data(), type, total);
    return f;
}

void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// A copy of one parsed frame. The bytes are owned here, so results stay comparable after the
// parser has taken its frame back.
struct Seen {
    int type;
    int length;
    Bytes bytes;
    bool operator==(const Seen& o) const { return type == o.type && length == o.length && bytes == o.bytes; }
};

// Runs the owner's receive step over pieces of `piece` bytes (0 = whole).
std::vector<Seen> Feed(const Bytes& stream, size_t piece, CAVParse* parser = nullptr, int* maxHeld = nullptr) {
    // Used when the caller passes no parser. A caller that passes its own can read its counters
    // after the run, as the bad-length test does.
    CAVParse local;
    CAVParse& p = parser ? *parser : local;
    std::vector<Seen> out;
    // With `piece` 0 the step is the whole stream and the loop runs once. An empty stream gives a
    // step of 0, but the loop is then not entered.
    size_t step = piece ? piece : stream.size();
    for (size_t at = 0; at < stream.size(); at += step) {
        size_t n = std::min(step, stream.size() - at);
        p.InputData(stream.data() + at, static_cast<int>(n));
        // Measured right after the input and before frames are taken out, which is when the buffer
        // is fullest.
        if (maxHeld) *maxHeld = std::max(*maxHeld, p.Held());
        // One piece can complete several frames, so they are drained until null before more input
        // is given.
        while (_tagAVFrameInfo* f = p.GetFrame()) {
            EXPECT_GE(f->length, 8);
            // The bytes are copied out before ReleaseFrame hands the frame back; the order of
            // these two calls matters.
            out.push_back({f->type, f->length, Bytes(f->head, f->head + f->length)});
            p.ReleaseFrame(f);
        }
        p.MoveData();
        EXPECT_LE(p.Consumed(), p.Held());
        EXPECT_LE(p.Held(), p.Capacity());
    }
    return out;
}

}  // namespace

TEST(NetPackHead, FillWritesExactBytes) {
    _tagNetPackHead h;
    // A non-zero pattern first, so that a byte the fill leaves unwritten cannot pass for a zero.
    std::memset(&h, 0xCC, sizeof(h));
    const char* session = "0123456789abcdefghijklmnopqrstuvwxyzABCD";  // 40 characters
    FillNetPackHead(&h, 3, 1, 676, session, 0x1234);
    const auto* b = reinterpret_cast<const uint8_t*>(&h);
    // Numbers are little-endian: 0x1234 is 34 12 at offset 2, and 676 = 0x2A4 is A4 02 00 00 at
    // offset 8.
    const uint8_t expect[12] = {0x23, 0x08, 0x34, 0x12, 0x00, 0x03, 0x01, 0x00, 0xA4, 0x02, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(b, expect, 12));
    // The session field takes the first 32 of the 40 characters, and the four bytes behind it must
    // be zero.
    EXPECT_EQ(0, std::memcmp(b + 12, session, 32));
    for (int i = 44; i < 48; ++i) EXPECT_EQ(0, b[i]) << i;

    FillNetPackHead(&h, 2, 74, 48, nullptr, 0);
    // The head still held the earlier session text, so a null session has to clear it.
    EXPECT_EQ(0, b[12]);
    EXPECT_TRUE(CheckNetPackLen(&h, 48));
    EXPECT_FALSE(CheckNetPackLen(&h, 49));
    EXPECT_TRUE(CheckNetPackHead(&h, 2, 74));
    EXPECT_FALSE(CheckNetPackHead(&h, 2, 75));
    h.result = 7;
    h.sequence = 99;
    EXPECT_TRUE(CheckNetPackHead(&h, 2, 74)) << "result and sequence are not looked at";
    EXPECT_TRUE(IsNetPackHead(&h));
    h.version = 9;
    EXPECT_FALSE(CheckNetPackHead(&h, 2, 74));
    EXPECT_FALSE(IsNetPackHead(&h));
}

TEST(NetPackHead, TotalSanity) {
    _tagNetPackHead h;
    // The accepted range is 48, the head alone, up to and including kMaxNetPackTotal.
    for (auto [total, ok] : std::vector<std::pair<uint32_t, bool>>{
             {0, false}, {47, false}, {48, true}, {kMaxNetPackTotal, true}, {kMaxNetPackTotal + 1, false},
             {0xFFFFFFFFu, false}}) {
        FillNetPackHead(&h, 1, 1, total, "", 0);
        EXPECT_EQ(ok, IsNetPackTotalSane(&h)) << total;
    }
}

TEST(AVPackHead, ShortAndLongForms) {
    uint8_t h[16];
    FillAVPackHead(h, 6, 8);
    // Byte 5 is 0x40 | 6, the short-form bit plus the type; the length 8 sits in bytes 6-7.
    const uint8_t shortForm[8] = {'@', '@', '@', 'd', 'c', 0x46, 8, 0};
    EXPECT_EQ(0, std::memcmp(h, shortForm, 8));
    EXPECT_EQ(8u, GetAVPackLen(h));

    FillAVPackHead(h, 16, 65552);
    // 65552 is 0x10010: the low half 0x0010 goes to bytes 6-7 and the high half 0x0001 to bytes
    // 3-4. Byte 5 is the plain type 16 with both form bits clear.
    const uint8_t longForm[8] = {'@', '@', '@', 0x01, 0x00, 0x10, 0x10, 0x00};
    EXPECT_EQ(0, std::memcmp(h, longForm, 8));
    EXPECT_EQ(65552u, GetAVPackLen(h));

    h[5] = 0x50;  // short-form bit: bytes 3-4 are ignored
    EXPECT_EQ(16u, GetAVPackLen(h));
    h[5] = 0x90;  // bit 7 selects the short form as well
    EXPECT_EQ(16u, GetAVPackLen(h));

    // The result 28 is the 12 given plus 16 bytes of head. The last two arguments are stored in
    // reverse order: the fourth at offset 8, the third at offset 12.
    EXPECT_EQ(28, FillAVDataHead(h, 12, 0xAABBCCDD, 0x11223344));
    uint32_t at8, at12;
    std::memcpy(&at8, h + 8, 4);
    std::memcpy(&at12, h + 12, 4);
    EXPECT_EQ(0x11223344u, at8);
    EXPECT_EQ(0xAABBCCDDu, at12);
    EXPECT_EQ(0x50, h[5]);
    EXPECT_EQ(24, FillAVPackHeadLen(h, 26, 24));
}

TEST(AVParse, SameFramesWhateverThePieceSize) {
    Bytes stream;
    Append(stream, Bytes{'x', 'y', '@', 'z', '@', '@', 'q'});   // garbage with stray marks
    Append(stream, Frame(6, 8, 0));                               // keep-alive
    Append(stream, Frame(16, 100, 0x11));                         // two frames back to back
    Append(stream, Frame(2, 1500, 0x22));
    Bytes bad = Frame(5, 8, 0);                                   // declared length 3: below 8
    bad[6] = 3;
    Append(stream, bad);
    Append(stream, Bytes(33, 0x5A));                              // garbage
    Append(stream, Frame(16, 65552, 0x33));                       // long form
    Bytes huge = Frame(1, 16, 0);                                 // declares far more than the cap
    // Bytes 3-4 become 0x7FFF and byte 5 loses its short-form bit, so the length reads as
    // 0x7FFF0010, about 2 GB.
    huge[3] = 0xFF;
    huge[4] = 0x7F;
    huge[5] = 0x01;
    Append(stream, huge);
    // The type is a signed six-bit field: 40 has its top bit (32) set, so it reads as 40 - 64 =
    // -24.
    Append(stream, Frame(40, 20, 0x44));                          // type 40 reads as -24
    Append(stream, Bytes{'@', '@'});                              // a mark split at the end...

    std::vector<Seen> whole = Feed(stream, 0);
    // Eight items start with a mark, but the length-3 head, the huge one and the cut mark at the
    // end yield no frame.
    ASSERT_EQ(5u, whole.size());
    EXPECT_EQ(6, whole[0].type);
    EXPECT_EQ(100, whole[1].length);
    EXPECT_EQ(1500, whole[2].length);
    EXPECT_EQ(65552, whole[3].length);
    EXPECT_EQ(0x33, whole[3].bytes.back());
    EXPECT_EQ(-24, whole[4].type);
    for (size_t piece : {1, 2, 7, 1460, 4096}) EXPECT_EQ(whole, Feed(stream, piece)) << "piece " << piece;
}

TEST(AVParse, MarkSplitAcrossStepsAndFrameMovedToFront) {
    CAVParse p;
    Bytes f = Frame(16, 40, 0x66);
    Bytes first{'a', 'b', 'c', 'd', 'e', '@', '@'};
    p.InputData(first.data(), static_cast<int>(first.size()));
    EXPECT_EQ(nullptr, p.GetFrame()) << "fewer than 8 bytes: nothing moves";
    EXPECT_EQ(7, p.Held());
    // The rest of the frame, less its last byte.
    p.InputData(f.data() + 2, static_cast<int>(f.size() - 3));
    // The second input skips the two marks already given and holds back the last byte: 37 bytes,
    // so 7 + 37 = 44 are held before the 5 garbage bytes are dropped.
    EXPECT_EQ(nullptr, p.GetFrame());
    EXPECT_EQ(0, p.Consumed());
    // The header at offset 5 moved to the front.
    EXPECT_EQ(static_cast<int>(f.size()) - 1, p.Held());
    p.InputData(f.data() + f.size() - 1, 1);
    _tagAVFrameInfo* got = p.GetFrame();
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(0, got->offset);
    EXPECT_EQ(Bytes(got->head, got->head + got->length), f);
}

TEST(AVParse, GarbageKeepsLastSevenBytesAndFirstGrowth) {
    CAVParse p;
    Bytes junk(20, 'j');
    p.InputData(junk.data(), 10);
    EXPECT_EQ(51208, p.Capacity()) << "(0 + 10 + 51200) rounded down to a multiple of 4";
    p.InputData(junk.data(), 10);
    EXPECT_EQ(nullptr, p.GetFrame());
    // Seven bytes are one short of a head, so a head that begins among them can still be completed
    // by later input.
    EXPECT_EQ(7, p.Held());
    EXPECT_EQ(0, p.Consumed());
}

TEST(AVParse, BadLengthsAreSkippedAndCounted) {
    CAVParse p;
    Bytes s;
    for (int i = 0; i < 200; ++i) {
        Bytes bad = Frame(5, 8, 0);
        bad[6] = static_cast<uint8_t>(i % 8);  // 0..7: all below the header size
        Append(s, bad);
    }
    Append(s, Frame(9, 12, 0x77));
    // Pieces of 13 do not line up with the 8-byte heads, so many bad heads are split between two
    // inputs.
    auto frames = Feed(s, 13, &p);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(9, frames[0].type);
    EXPECT_GE(p.BadHeads(), 200u);
}

// Hostile streams: random bytes rich in '@' and random headers, fed in random
// pieces. Whatever the pieces, the frames are the same, all lengths are sane,
// and the buffer never holds more than one capped frame plus one piece.
TEST(AVParse, RandomHostileStreamsAgreeAcrossPieceSizes) {
    // The fixed seed gives the same streams on each run, so a failing round can be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 20; ++round) {
        Bytes s;
        while (s.size() < 100000) {
            switch (rng() % 4) {
                case 0: s.push_back('@'); break;
                case 1: {
                    uint32_t len = rng() % 3000;
                    // At least 8 bytes are allocated so the head fits even when it declares less:
                    // `len` 3 gives 8 bytes declaring 3.
                    Bytes f(std::max<uint32_t>(len, 8), static_cast<uint8_t>(rng()));
                    FillAVPackHead(f.data(), static_cast<int>(rng() % 64), len);
                    if (rng() % 5 == 0) f[5] = static_cast<uint8_t>(rng());  // random form bits
                    Append(s, f);
                    break;
                }
                default: s.push_back(static_cast<uint8_t>(rng())); break;
            }
        }
        int maxHeld = 0;
        // The peak is not measured here, because this run puts the whole stream of 100000 bytes or
        // more into the buffer at once.
        auto whole = Feed(s, 0);
        for (size_t piece : {1, 7, 1460}) {
            int held = 0;
            auto got = Feed(s, piece, nullptr, &held);
            ASSERT_EQ(whole, got) << "round " << round << " piece " << piece;
            maxHeld = std::max(maxHeld, held);
        }
        EXPECT_LE(maxHeld, static_cast<int>(kMaxAVPackLen) + 1460);
        for (const auto& f : whole) {
            EXPECT_GE(f.length, 8);
            EXPECT_LE(static_cast<uint32_t>(f.length), kMaxAVPackLen);
        }
    }
}

TEST(AVParse, InitBufferAndReset) {
    CAVParse p;
    // The size asked for is taken exactly, without the 51200 of extra room seen on a first growth.
    p.InitBuffer(64);
    EXPECT_EQ(64, p.Capacity());
    Bytes f = Frame(3, 20, 1);
    p.InputData(f.data(), 20);
    EXPECT_EQ(64, p.Capacity());
    // A complete frame was waiting, and Reset drops it.
    p.Reset();
    EXPECT_EQ(0, p.Held());
    EXPECT_EQ(nullptr, p.GetFrame());
    // A null source or a negative length is ignored and leaves the held count alone.
    p.InputData(nullptr, 5);
    p.InputData(f.data(), -1);
    EXPECT_EQ(0, p.Held());
}
