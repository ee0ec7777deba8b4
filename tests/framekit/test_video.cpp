// Video through a play handle without a window: pictures reach the frame
// sink and the display callback with the clip's size and exactly the pixels
// of libavcodec's own decode; bad access units give -7 or 1, never a crash,
// and a reset brings the stream back at the next key frame.
#include <gtest/gtest.h>

#include <mutex>

#include "FramekitTest.h"
#include "framekit/framekit.h"

namespace framekit_test {
namespace {

// Encodes short clips, feeds them one access unit at a time to a play handle without a window, and
// compares the pictures that come out with a reference decode by checksum. PlayFixture opens the
// handle and its stream and registers OnDisplay with the Shown member as user pointer, so the
// callback leaves one checksum per picture there. The tests read that record and the play
// statistics right after the last input call, without waiting, so they count on pictures being
// delivered before the call returns. The handle and frame type tests at the end use no fixture and
// decode nothing.
struct Shown {
    std::mutex m;
    std::vector<uint64_t> sums;
    int w = 0, h = 0;
};

// Rows must be packed at four bytes a pixel: 352x288 gives a stride of 1408 and 405504 bytes under
// the checksum, the same size as the image buffer of the decode test, so both sums can be held
// against one reference.
void OnDisplay(FRAMEKIT_HANDLE, const uint8_t* rgb, int stride, int w, int h, uint32_t, uint32_t, void* user) {
    auto* s = static_cast<Shown*>(user);
    std::lock_guard<std::mutex> lk(s->m);
    EXPECT_EQ(stride, w * 4);
    s->sums.push_back(Checksum(rgb, static_cast<size_t>(stride) * h));
    s->w = w;
    s->h = h;
}

struct PlayFixture : ::testing::Test {
    FRAMEKIT_HANDLE h = nullptr;
    Shown shown;
    void SetUp() override {
        FRAMEKIT_Initialize(0);
        ASSERT_EQ(FRAMEKIT_OpenPlayHandle(0, &h), 0);
        ASSERT_EQ(FRAMEKIT_OpenStream(h, 0, 0, 2097152, 0), 0);
        FRAMEKIT_SetDisplayCallBack(h, &shown, OnDisplay);
    }
    // The handle keeps the address of shown for its callback, so it is closed here, before the
    // fixture's members are destroyed.
    void TearDown() override { EXPECT_EQ(FRAMEKIT_ClosePlayHandle(h), 0); }
    // The frame type comes from the unit's own bytes, so a test can feed any unit of a clip from
    // any position. The stamp is passed as two halves, low 32 bits first.
    int Feed(const std::string& au, uint64_t stamp = 0) {
        return FRAMEKIT_InputFrameData(h, au.data(), static_cast<int>(au.size()),
                                       sim::IsKeyAccessUnit(au) ? FRAMEKIT_FRAME_I : FRAMEKIT_FRAME_P,
                                       static_cast<uint32_t>(stamp), static_cast<uint32_t>(stamp >> 32));
    }
    // The struct starts zeroed, so a call that fills nothing in reads as zero counts instead of
    // stack contents.
    FRAMEKIT_PLAY_STATS Stats() {
        FRAMEKIT_PLAY_STATS s{};
        FRAMEKIT_GetPlayStats(h, &s);
        return s;
    }
};

struct ClipCase {
    const char* encoder;
    AVCodecID id;
    int codec;
    int w, h;
};

class DecodeTest : public PlayFixture, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(DecodeTest, PicturesMatchTheReferenceDecode) {
    const ClipCase c = GetParam();
    auto aus = sim::EncodeVideoClip(c.encoder, c.w, c.h, 12, 6);
    // An empty clip means this encoder cannot be used here, which skips the case; the tests below
    // assert their clip size and fail instead.
    if (aus.empty()) GTEST_SKIP() << c.encoder << " not available";
    int rw = 0, rh = 0;
    auto ref = ReferenceChecksums(aus, c.id, &rw, &rh);
    // One reference picture per access unit is the precondition for comparing the lists and for
    // expecting u64Decoded to equal the number of units fed.
    ASSERT_EQ(ref.size(), aus.size());
    for (size_t i = 0; i < aus.size(); ++i) ASSERT_EQ(Feed(aus[i], i * 40000), 0) << i;
    EXPECT_EQ(shown.sums, ref);
    EXPECT_EQ(shown.w, c.w);
    EXPECT_EQ(shown.h, c.h);
    FRAMEKIT_PLAY_STATS s = Stats();
    EXPECT_EQ(s.nVideoCodec, c.codec);
    EXPECT_EQ(s.u64Decoded, aus.size());
    // The frame sink holds the last picture.
    std::vector<uint8_t> img(static_cast<size_t>(c.w) * c.h * 4);
    int w = 0, h = 0;
    // The local h is the picture height and hides the fixture's handle, hence this->h.
    ASSERT_EQ(FRAMEKIT_GetCurrentImage(this->h, img.data(), static_cast<int>(img.size()), &w, &h), 0);
    EXPECT_EQ(Checksum(img.data(), img.size()), ref.back());
    EXPECT_EQ(FRAMEKIT_GetCurrentImage(this->h, img.data(), 16, &w, &h), 1);  // too small: refused
}

// The encoder name becomes the test name's suffix. GoogleTest wants these suffixes unique and made
// of letters, digits and underscores, so a second case with the same encoder needs another naming
// rule.
INSTANTIATE_TEST_SUITE_P(Codecs, DecodeTest,
                         ::testing::Values(ClipCase{"libx264", AV_CODEC_ID_H264, FRAMEKIT_VIDEO_H264, 352, 288},
                                           ClipCase{"libx265", AV_CODEC_ID_HEVC, FRAMEKIT_VIDEO_H265, 320, 240}),
                         [](const auto& i) { return std::string(i.param.encoder); });

TEST_F(PlayFixture, NothingIsShownBeforeTheFirstKeyFrame) {
    auto aus = sim::EncodeVideoClip("libx264", 176, 144, 8, 4);
    ASSERT_EQ(aus.size(), 8u);
    // Start at picture 1 (predicted): 1..3 are dropped, 4 (key) is shown.
    for (size_t i = 1; i < aus.size(); ++i) Feed(aus[i]);
    FRAMEKIT_PLAY_STATS s = Stats();
    EXPECT_EQ(s.u64Dropped, 3u);
    EXPECT_EQ(s.u64Decoded, 4u);
}

TEST_F(PlayFixture, ParameterSetsInAFrameOfTheirOwnWaitForThePicture) {
    // Some sources send the SPS (or SPS and PPS) as a key frame of its own;
    // libavcodec calls a packet without a picture an error.
    auto aus = sim::EncodeVideoClip("libx264", 176, 144, 4, 4);
    ASSERT_EQ(aus.size(), 4u);
    auto nals = sim::SplitNalUnits(aus[0]);
    ASSERT_GE(nals.size(), 3u);
    // The pieces are joined with nothing put between them, so each one has to bring its own start
    // code.
    std::string rest;
    for (size_t i = 1; i < nals.size(); ++i) rest += nals[i];
    EXPECT_EQ(FRAMEKIT_InputFrameData(h, nals[0].data(), static_cast<int>(nals[0].size()), FRAMEKIT_FRAME_I, 0, 0), 0);
    EXPECT_EQ(Stats().u64Decoded, 0u);
    EXPECT_EQ(FRAMEKIT_InputFrameData(h, rest.data(), static_cast<int>(rest.size()), FRAMEKIT_FRAME_I, 0, 0), 0);
    for (size_t i = 1; i < aus.size(); ++i) EXPECT_EQ(Feed(aus[i]), 0);
    int rw = 0, rh = 0;
    // The reference decodes the unsplit units, so equal sums show that the lone first NAL unit was
    // kept and joined to its picture.
    EXPECT_EQ(shown.sums, ReferenceChecksums(aus, AV_CODEC_ID_H264, &rw, &rh));
    EXPECT_EQ(Stats().u64Errors, 0u);
}

TEST_F(PlayFixture, BadAccessUnitsFailAndAResetRecovers) {
    auto aus = sim::EncodeVideoClip("libx264", 176, 144, 8, 4);
    ASSERT_EQ(aus.size(), 8u);
    // A good key frame goes first; without it the predicted units below would be dropped while
    // waiting for a key frame and never tried as damaged data.
    ASSERT_EQ(Feed(aus[0]), 0);
    // The length 5 is needed because the literal starts with zero bytes, at which a plain C string
    // would end. The low five bits of 0x41 give NAL type 1, a slice of a non-IDR picture.
    std::string garbage = std::string("\x00\x00\x00\x01\x41", 5) + std::string(300, '\xA5');
    std::string truncated = aus[1].substr(0, aus[1].size() / 3);
    std::string badSps = aus[4];
    // A wrong SPS: an unknown profile and garbage after the NAL header.
    badSps.replace(5, 8, std::string(8, '\xFF'));
    struct Bad {
        const char* what;
        std::string bytes;
        int type;
    } bad[] = {
        {"garbage slice", garbage, FRAMEKIT_FRAME_P},
        {"truncated", truncated, FRAMEKIT_FRAME_P},
        {"wrong sps", badSps, FRAMEKIT_FRAME_I},
        {"no start code", std::string(64, '\x11'), FRAMEKIT_FRAME_I},
    };
    int refused = 0;
    // Damaged data may be decoded in part or refused, so either result passes for a single unit;
    // the count after the loop demands that at least one was reported as an error.
    for (const auto& b : bad) {
        int r = FRAMEKIT_InputFrameData(h, b.bytes.data(), static_cast<int>(b.bytes.size()), b.type, 0, 0);
        EXPECT_TRUE(r == 0 || r == FRAMEKIT_ERR_DECODE) << b.what << " gave " << r;
        if (r == FRAMEKIT_ERR_DECODE) ++refused;
    }
    EXPECT_GE(refused, 1);
    // Sizes and types that can never be frames.
    EXPECT_EQ(FRAMEKIT_InputFrameData(h, aus[1].data(), 0, FRAMEKIT_FRAME_P, 0, 0), 1);
    EXPECT_EQ(FRAMEKIT_InputFrameData(h, aus[1].data(), -5, FRAMEKIT_FRAME_P, 0, 0), 1);
    EXPECT_EQ(FRAMEKIT_InputFrameData(h, nullptr, 10, FRAMEKIT_FRAME_P, 0, 0), 1);
    EXPECT_EQ(FRAMEKIT_InputFrameData(h, aus[1].data(), 10, 77, 0, 0), 1);
    // A head that is too short or lies about its magic is refused; 64 KB is cut to its 284 bytes.
    std::string head = sim::MakeMediaHead(1, 10, 2);
    EXPECT_EQ(FRAMEKIT_InputFrameData(h, head.data(), 4, FRAMEKIT_FRAME_HEAD, 0, 0), 1);
    std::string big = head + std::string(65536 - head.size(), '\x7F');
    EXPECT_EQ(FRAMEKIT_InputFrameData(h, big.data(), static_cast<int>(big.size()), FRAMEKIT_FRAME_HEAD, 0, 0), 0);
    std::string lie(64, '\x33');
    EXPECT_EQ(FRAMEKIT_InputFrameData(h, lie.data(), 64, FRAMEKIT_FRAME_HEAD, 0, 0), 1);

    // Some of the damaged units may have counted as decoded, so the checks after the reset compare
    // against this value and not a fixed number.
    const uint64_t before = Stats().u64Decoded;
    ASSERT_EQ(FRAMEKIT_ResetStream(h), 0);
    EXPECT_EQ(Feed(aus[5]), 0);  // predicted after a reset: held back
    EXPECT_EQ(Stats().u64Decoded, before);
    for (size_t i = 4; i < aus.size(); ++i) EXPECT_EQ(Feed(aus[i]), 0) << i;
    FRAMEKIT_PLAY_STATS s = Stats();
    EXPECT_EQ(s.u64Decoded, before + 4);
    EXPECT_EQ(s.u64Resets, 1u);
    EXPECT_EQ(s.nWidth, 176);
}

TEST(FramekitHandles, NullStaleAndWrongKindHandlesAreRefused) {
    FRAMEKIT_HANDLE h = nullptr, a = nullptr;
    ASSERT_EQ(FRAMEKIT_OpenPlayHandle(0, &h), 0);
    ASSERT_EQ(FRAMEKIT_OpenAudioPlayer(0, &a), 0);
    EXPECT_EQ(FRAMEKIT_InputFrameData(nullptr, "x", 1, 2, 0, 0), FRAMEKIT_ERR_HANDLE);
    EXPECT_EQ(FRAMEKIT_SetDelayTime(nullptr, 0, 0), FRAMEKIT_ERR_HANDLE);
    EXPECT_EQ(FRAMEKIT_FlashWnd(nullptr), FRAMEKIT_ERR_HANDLE);
    EXPECT_EQ(FRAMEKIT_PlayAudioSound(nullptr, 1), FRAMEKIT_ERR_HANDLE);
    EXPECT_EQ(FRAMEKIT_InputAudioData(h, "x", 1, 0, 0), FRAMEKIT_ERR_HANDLE);  // a play handle is no player
    EXPECT_EQ(FRAMEKIT_ResetStream(a), FRAMEKIT_ERR_HANDLE);
    EXPECT_EQ(FRAMEKIT_ClosePlayHandle(h), 0);
    // The value of h is unchanged after the close, so the library itself has to recognise that it
    // no longer names an open handle.
    EXPECT_EQ(FRAMEKIT_ClosePlayHandle(h), FRAMEKIT_ERR_HANDLE);  // stale
    EXPECT_EQ(FRAMEKIT_ResetStream(h), FRAMEKIT_ERR_HANDLE);
    EXPECT_EQ(FRAMEKIT_CloseAudioPlayer(a), 0);
    uint64_t n = 7;
    EXPECT_EQ(FRAMEKIT_GetVideoFrameNum(h, &n), 0);  // the inverted convention: 0 is "not read"
}

TEST(FramekitFrameTypes, CodesMapOntoFrameTypes) {
    struct {
        uint32_t code;
        int type;
        int result;
    } cases[] = {
        {1, FRAMEKIT_FRAME_HEAD, 0},         {0x63643000, FRAMEKIT_FRAME_I, 0},   {0x63643003, FRAMEKIT_FRAME_I, 0},
        {0x63643100, FRAMEKIT_FRAME_P, 0},   {0x63643230, FRAMEKIT_FRAME_AUDIO, 0},
        {0x63643930, FRAMEKIT_FRAME_DATA, 0}, {0x12345678, 0, 1},                  {4, 0, 1},
    };
    for (const auto& c : cases) {
        // Starting at -1 shows whether the call wrote the type: an unknown code must return 1 and
        // still set it to 0.
        int t = -1;
        EXPECT_EQ(FRAMEKIT_GetFrmType(0, c.code, &t), c.result) << std::hex << c.code;
        EXPECT_EQ(t, c.type) << std::hex << c.code;
    }
}

}  // namespace
}  // namespace framekit_test
