// Audio: the G.711 decoders against the published code tables, the talkback
// encoders against the decoders (a tone comes back as the same tone), the
// audio player's head rules and bad input, and capture on the null device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "framekit/AudioCodec.h"
#include "framekit/framekit.h"

using namespace framekit;

namespace {

// A fresh decoder for each call keeps ADPCM state from leaking between cases. The EXPECT only
// records a failed decode, so callers still get whatever was decoded and check its size
// themselves.
std::vector<int16_t> DecodeAll(int type, const std::string& bytes) {
    AudioDecoder d;
    d.SetType(type);
    std::vector<int16_t> pcm;
    EXPECT_TRUE(d.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), pcm));
    return pcm;
}

// Two codes can be traced by hand. A-law 0xD5 with its inverted bits restored (xor 0x55) is 0x80:
// positive, segment 0, step 0, which decodes to the middle of the first step, 8. Mu-law 0x80
// inverted is 0x7F: segment 7, step 15, giving ((15 * 8 + 132) << 7) - 132 = 32124.
TEST(AudioCodec, G711MatchesThePublishedTables) {
    // ITU-T G.711 decoder outputs (16-bit linear) of chosen code words.
    struct {
        int type;
        uint8_t code;
        int16_t linear;
    } cases[] = {
        {FRAMEKIT_AUDIO_G711A, 0xD5, 8},     {FRAMEKIT_AUDIO_G711A, 0x55, -8},
        {FRAMEKIT_AUDIO_G711A, 0xAA, 32256}, {FRAMEKIT_AUDIO_G711A, 0x2A, -32256},
        {FRAMEKIT_AUDIO_G711U, 0xFF, 0},     {FRAMEKIT_AUDIO_G711U, 0x80, 32124},
        {FRAMEKIT_AUDIO_G711U, 0x00, -32124}, {FRAMEKIT_AUDIO_G711U, 0xFE, 8},
    };
    for (const auto& c : cases) {
        auto pcm = DecodeAll(c.type, std::string(1, static_cast<char>(c.code)));
        // G.711 maps one byte to one sample; the fatal check also guards the pcm[0] below.
        ASSERT_EQ(pcm.size(), 1u);
        EXPECT_EQ(pcm[0], c.linear) << c.type << " code " << int(c.code);
    }
}

TEST(AudioCodec, DeviceHeadIsStrippedOnlyWhenItFits) {
    std::string body(160, '\xD5');
    // The head adds four bytes, so 164 bytes go in and 160 samples must come out. If the head were
    // decoded as audio, there would be four extra samples, heard as a click at the start of each
    // frame.
    auto with = DecodeAll(FRAMEKIT_AUDIO_G711A, DeviceAudioHead(160) + body);
    EXPECT_EQ(with.size(), 160u);
    // 00 01 with a length that does not fit: the four bytes are audio.
    std::string fake = std::string("\x00\x01\xFF\x7F", 4) + body;
    // FF 7F is 0x7FFF low byte first, far more than the 160 bytes that follow, so nothing is
    // stripped and all 164 bytes become samples. The explicit length 4 above is needed because the
    // literal starts with a NUL.
    EXPECT_EQ(DecodeAll(FRAMEKIT_AUDIO_G711A, fake).size(), 164u);
}

// Energy-normalised correlation of the decoded signal with the input tone.
double Similarity(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t skip) {
    // The result does not depend on level: {2, 4} against {1, 2} gives 10 / sqrt(20 * 5) = 1. It
    // measures shape and alignment, so a decoder with the wrong gain would still score high here.
    double ab = 0, aa = 0, bb = 0;
    // The first `skip` samples are left out so that an adaptive codec can settle, and the shorter
    // signal sets the end.
    for (size_t i = skip; i < std::min(a.size(), b.size()); ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    // Silence on either side gives 0, not a division by zero, and so fails the caller's threshold.
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

class EncoderRoundTrip : public ::testing::TestWithParam<int> {};

// Encodes one second of a 440 Hz tone in awkward pieces, decodes each finished frame at once and
// compares the joined result with the input. The frame size comes from the encoder's own head, so
// the head and the frames are checked against each other.
TEST_P(EncoderRoundTrip, AToneComesBack) {
    const int type = GetParam();
    AudioEncoder e;
    ASSERT_TRUE(e.Open(type));
    std::string head = e.Head();
    ASSERT_EQ(head.size(), 512u);
    uint32_t magic;
    uint16_t htype, frameLen;
    // Fields of the 512-byte head read here: magic at 0, type at 4, frame length in bytes at 6.
    memcpy(&magic, head.data(), 4);
    memcpy(&htype, head.data() + 4, 2);
    memcpy(&frameLen, head.data() + 6, 2);
    EXPECT_EQ(magic, FRAMEKIT_AUDIO_HEAD_MAGIC);
    EXPECT_EQ(htype, type);
    std::vector<int16_t> tone(8000);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 8000.0));
    AudioDecoder d;
    // One decoder serves the whole clip, because ADPCM predictors carry over from frame to frame;
    // Decode appends to `back`.
    d.SetType(type);
    std::vector<int16_t> back;
    // Fed in pieces that do not line up with frames (odd byte counts too).
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(tone.data());
    const int total = static_cast<int>(tone.size() * 2);
    int frames = 0;
    for (int at = 0; at < total;) {
        // 111 bytes is odd, so a piece can end in the middle of a 16-bit sample and the encoder
        // has to keep the half for the next call. It is also less than the 320 bytes of PCM in one
        // frame, so one call completes at most one frame.
        int n = std::min(111, total - at);
        std::string f = e.Feed(bytes + at, n);
        at += n;
        // An empty result means that the frame is still filling, not that encoding failed.
        if (f.empty()) continue;
        ++frames;
        EXPECT_EQ(static_cast<int>(f.size()), frameLen);
        ASSERT_TRUE(d.Decode(reinterpret_cast<const uint8_t*>(f.data()), static_cast<int>(f.size()), back));
    }
    // 16000 bytes of PCM at 320 bytes (160 samples, 20 ms) per frame make exactly 50 frames, so no
    // input is lost at the piece boundaries.
    EXPECT_EQ(frames, 50);
    ASSERT_GE(back.size(), 7900u);
    // IMA blocks carry one extra (head) sample each: compare frame by frame.
    if (type == FRAMEKIT_AUDIO_IMA_ADPCM) {
        // Each IMA block decodes to 161 samples, and index 0 of each is dropped. Left in, they
        // would add up to a shift of 50 samples by the last frame, almost three periods of the
        // tone, and the correlation would collapse although the audio is right.
        std::vector<int16_t> aligned;
        for (size_t f = 0; f * 161 < back.size(); ++f)
            for (size_t i = 1; i < 161 && f * 161 + i < back.size(); ++i) aligned.push_back(back[f * 161 + i]);
        back = aligned;
    }
    // Skips the first 160 samples, one whole frame.
    EXPECT_GT(Similarity(tone, back, 160), 0.95) << "type " << type;
}

INSTANTIATE_TEST_SUITE_P(Types, EncoderRoundTrip,
                         ::testing::Values(FRAMEKIT_AUDIO_G711A, FRAMEKIT_AUDIO_G711U, FRAMEKIT_AUDIO_G726_40,
                                           FRAMEKIT_AUDIO_G726, FRAMEKIT_AUDIO_IMA_ADPCM));

// The steps build on each other: the player starts without a type, refuses several heads, accepts
// a G.711 head, then switches to IMA ADPCM. The statistics at the end cover the whole sequence, so
// a new input added in between can change them.
TEST(AudioPlayer, HeadsDecideTheTypeAndBadInputIsDropped) {
    FRAMEKIT_HANDLE p = nullptr;
    ASSERT_EQ(FRAMEKIT_OpenAudioPlayer(0, &p), 0);
    std::string frame = DeviceAudioHead(160) + std::string(160, '\xD5');
    // No head yet: the type is unknown and frames are dropped.
    EXPECT_EQ(FRAMEKIT_InputAudioData(p, frame.data(), static_cast<int>(frame.size()), 0, 0), 1);
    std::string head(512, '\0');
    uint32_t magic = FRAMEKIT_AUDIO_HEAD_MAGIC;
    memcpy(&head[0], &magic, 4);
    // Sets the low byte of the 16-bit type at offset 4; the high byte stays zero.
    head[4] = 77;  // an audio type nobody knows
    EXPECT_EQ(FRAMEKIT_InputAudioHead(p, head.data(), 512), 1);
    EXPECT_EQ(FRAMEKIT_InputAudioHead(p, head.data(), 0), 1);
    EXPECT_EQ(FRAMEKIT_InputAudioHead(p, nullptr, 512), 1);
    std::string junk(65536, '\x42');
    // Right in size, but the magic is missing: 65536 bytes of 0x42 are refused.
    EXPECT_EQ(FRAMEKIT_InputAudioHead(p, junk.data(), static_cast<int>(junk.size())), 1);
    head[4] = FRAMEKIT_AUDIO_G711A;
    // A long buffer is accepted as long as it starts with a valid head; the zeros after the first
    // 512 bytes do no harm.
    std::string big = head + std::string(65536 - 512, '\0');
    EXPECT_EQ(FRAMEKIT_InputAudioHead(p, big.data(), static_cast<int>(big.size())), 0);
    EXPECT_EQ(FRAMEKIT_InputAudioData(p, frame.data(), static_cast<int>(frame.size()), 0, 0), 0);
    // A live-audio record {length, stamp low, stamp high, body} is unwrapped.
    std::string rec(12, '\0');
    // The length counts the device head too: 4 + 160 = 164, which makes the whole record 12 + 164
    // = 176 bytes. Both stamp words stay zero.
    uint32_t n = static_cast<uint32_t>(frame.size());
    memcpy(&rec[0], &n, 4);
    rec += frame;
    EXPECT_EQ(FRAMEKIT_InputAudioData(p, rec.data(), static_cast<int>(rec.size()), 0, 0), 0);
    // A head that lies: it says IMA ADPCM, the frames are G.711 of another size.
    head[4] = FRAMEKIT_AUDIO_IMA_ADPCM;
    EXPECT_EQ(FRAMEKIT_InputAudioHead(p, head.data(), 512), 0);
    // The lengths lie below, at and above the four bytes of a device head, up to 70000. Results
    // are not checked, since either outcome is allowed.
    for (int len : {1, 3, 4, 161, 4096, 16385, 70000}) {
        std::string f(static_cast<size_t>(len), '\x5A');
        FRAMEKIT_InputAudioData(p, f.data(), len, 0, 0);  // decoded as noise or dropped, never a crash
    }
    FRAMEKIT_AUDIO_STATS s{};
    ASSERT_EQ(FRAMEKIT_GetAudioPlayerStats(p, &s), 0);
    EXPECT_EQ(s.nAudioType, FRAMEKIT_AUDIO_IMA_ADPCM);
    // Lower bounds only, because the mismatched frames above may count either way. The two
    // accepted G.711 inputs already give two frames.
    EXPECT_GE(s.u64Frames, 2u);
    EXPECT_GE(s.u64Dropped, 3u);
    EXPECT_EQ(s.u64Played, s.u64Samples);  // the null device took everything
    EXPECT_EQ(FRAMEKIT_CloseAudioPlayer(p), 0);
}

// The callback runs while this thread sleeps, so the counters are atomic. `got` lives on this
// stack, so the close must end the callbacks before the test returns.
TEST(AudioCapture, NullDeviceDeliversSilenceInTwentyMsPieces) {
    FRAMEKIT_Initialize(0);
    struct Got {
        std::atomic<int> calls{0};
        std::atomic<int> bad{0};
    } got;
    FRAMEKIT_HANDLE c = nullptr;
    auto cb = [](const char* pcm, int len, void* o) {
        auto* g = static_cast<Got*>(o);
        // 320 bytes are 160 samples, 20 ms at 8 kHz. Only the first byte is looked at for silence.
        if (len != 320 || pcm[0] != 0) ++g->bad;
        ++g->calls;
    };
    EXPECT_NE(FRAMEKIT_OpenAudioCapture(nullptr, &c, &got, cb), 0);  // no decoder handle
    ASSERT_EQ(FRAMEKIT_OpenAudioCapture(FRAMEKIT_GetDecHandle(), &c, &got, cb), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(FRAMEKIT_CloseAudioCapture(c), 0);
    const int calls = got.calls.load();
    // 200 ms hold ten 20 ms pieces; the range 4 to 12 leaves room for a slow start and scheduling
    // jitter.
    EXPECT_GE(calls, 4);
    EXPECT_LE(calls, 12);
    EXPECT_EQ(got.bad.load(), 0);
    // Three more periods, enough for a capture thread that is still running to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(got.calls.load(), calls);  // nothing after the close
}


// A WAV file of 16-bit mono PCM at `rate`.
std::string Wav(const std::vector<int16_t>& pcm, uint32_t rate = 8000, uint16_t channels = 1) {
    // Both helpers copy host byte order, which matches the little-endian WAV format on a
    // little-endian machine.
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
    // The RIFF size leaves out its own eight bytes. 36 is "WAVE" (4), the fmt chunk (24) and the
    // data chunk's header (8); 26 is the LIST chunk (8 + 18).
    std::string w = "RIFF" + u32(36 + 26 + bytes) + "WAVE";
    w += "LIST" + u32(18) + std::string(18, 'x');  // a chunk the reader must step over
    w += "fmt " + u32(16) + u16(1) + u16(channels) + u32(rate) + u32(rate * 2 * channels) + u16(2) + u16(16);
    w += "data" + u32(bytes) + std::string(reinterpret_cast<const char*>(pcm.data()), bytes);
    return w;
}

TEST(AudioFiles, CaptureFileThenSilenceAndOutputFileIsAWav) {
    FRAMEKIT_Initialize(0);
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char dir[] = "/tmp/fk_audio_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string in = std::string(dir) + "/in.wav", out = std::string(dir) + "/out.wav",
                      bad = std::string(dir) + "/stereo.wav";
    std::vector<int16_t> pcm(400);
    // A ramp from -10000 to 9950 in which no value repeats, so a lost, repeated or shifted sample
    // shows up. 400 samples are two and a half pieces, so the third piece must be half file and
    // half silence.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i * 50 - 10000);
    auto write = [](const std::string& path, const std::string& bytes) {
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    };
    write(in, Wav(pcm));
    write(bad, Wav(pcm, 8000, 2));
    struct Got {
        std::mutex m;
        std::vector<int16_t> samples;
        std::vector<int> lengths;
    } got;
    auto cb = [](const char* p, int len, void* o) {
        auto* g = static_cast<Got*>(o);
        // The test thread polls `samples` while capture appends to it, and an append may move the
        // storage.
        std::lock_guard<std::mutex> lk(g->m);
        g->lengths.push_back(len);
        const auto* s = reinterpret_cast<const int16_t*>(p);
        g->samples.insert(g->samples.end(), s, s + len / 2);
    };
    FRAMEKIT_SetAudioCaptureFile(bad.c_str());
    FRAMEKIT_HANDLE c = nullptr;
    EXPECT_NE(FRAMEKIT_OpenAudioCapture(FRAMEKIT_GetDecHandle(), &c, &got, cb), 0);  // not 8 kHz mono
    FRAMEKIT_SetAudioCaptureFile(in.c_str());
    ASSERT_EQ(FRAMEKIT_OpenAudioCapture(FRAMEKIT_GetDecHandle(), &c, &got, cb), 0);
    // Waits at most about two seconds for 800 samples, which is 100 ms of audio.
    for (int i = 0; i < 100; ++i) {
        {
            // The lock is released before the sleep, otherwise the callback would be held up for
            // most of each round.
            std::lock_guard<std::mutex> lk(got.m);
            if (got.samples.size() >= 800) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FRAMEKIT_CloseAudioCapture(c);
    // The setting belongs to no handle, so it is cleared to keep later captures off this file.
    FRAMEKIT_SetAudioCaptureFile(nullptr);
    {
        std::lock_guard<std::mutex> lk(got.m);
        ASSERT_GE(got.samples.size(), 800u);
        for (int len : got.lengths) EXPECT_EQ(len, 320);
        EXPECT_EQ(std::vector<int16_t>(got.samples.begin(), got.samples.begin() + 400), pcm);
        EXPECT_EQ(std::vector<int16_t>(got.samples.begin() + 400, got.samples.begin() + 800),
                  std::vector<int16_t>(400, 0));  // silence after the end
    }

    // The output file: a WAV of what the player played.
    FRAMEKIT_SetAudioOutputFile(out.c_str());
    FRAMEKIT_HANDLE p = nullptr;
    ASSERT_EQ(FRAMEKIT_OpenAudioPlayer(0, &p), 0);
    std::string head(512, '\0');
    const uint32_t magic = FRAMEKIT_AUDIO_HEAD_MAGIC;
    memcpy(&head[0], &magic, 4);
    head[4] = FRAMEKIT_AUDIO_G711A;
    ASSERT_EQ(FRAMEKIT_InputAudioHead(p, head.data(), 512), 0);
    const std::string frame(160, '\xD5');  // A-law code 0xD5 is the smallest positive step: 8
    for (int i = 0; i < 3; ++i) ASSERT_EQ(FRAMEKIT_InputAudioData(p, frame.data(), 160, 0, 0), 0);
    // The player is still open when the file is read back, so the header and the samples must be
    // complete on disk after this call.
    FRAMEKIT_SetAudioOutputFile(nullptr);
    FILE* f = fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Larger than the expected 1004 bytes, so surplus output would show in the size.
    std::string wav(2000, '\0');
    wav.resize(fread(&wav[0], 1, wav.size(), f));
    fclose(f);
    EXPECT_EQ(FRAMEKIT_CloseAudioPlayer(p), 0);
    // A 44-byte header, then three frames of 160 samples at two bytes each: 3 * 160 * 2 = 960.
    ASSERT_EQ(wav.size(), 44u + 960);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    uint32_t dataLen = 0, rate = 0;
    memcpy(&dataLen, &wav[40], 4);
    memcpy(&rate, &wav[24], 4);
    EXPECT_EQ(dataLen, 960u);
    EXPECT_EQ(rate, 8000u);
    int16_t first = 0;
    memcpy(&first, &wav[44], 2);
    EXPECT_EQ(first, 8);
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(bad.c_str());
    // rmdir removes only an empty directory, hence the three files go first.
    rmdir(dir);
}

}  // namespace
