// Files framekit writes: BMP and JPEG snapshots of the current picture, the
// recording writer's layout, and file playback (stream mode 1) paced by the
// stamps with its frame count, pause, single step and seek.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "FramekitTest.h"
#include "framekit/framekit.h"

namespace framekit_test {
namespace {

// A file that cannot be opened yields an empty string, which the callers' size checks then report.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Reads in host byte order. Past the end it returns 0 and does not read out of bounds, so a short
// file fails a comparison and does not crash the test.
uint32_t U32(const std::string& s, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= s.size()) memcpy(&v, s.data() + at, 4);
    return v;
}

// Removes the directory in the destructor, so cleanup also happens when an ASSERT leaves the test
// early.
struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/framekit-test-XXXXXX";
        path = mkdtemp(t);
    }
    // The negation uses system's result, which a plain cast to void does not always do for the
    // compiler's unused-result warning.
    ~TempDir() { (void)!system(("rm -rf " + path).c_str()); }
};

// Feeds a three-picture clip and returns without waiting, so callers rely on a picture being
// current once the last input call returns. The caller closes the handle.
FRAMEKIT_HANDLE DecodedHandle(int w, int h) {
    FRAMEKIT_HANDLE p = nullptr;
    FRAMEKIT_OpenPlayHandle(0, &p);
    FRAMEKIT_OpenStream(p, 0, 0, 2097152, 0);
    for (const auto& au : sim::EncodeVideoClip("libx264", w, h, 3, 10))
        FRAMEKIT_InputFrameData(p, au.data(), static_cast<int>(au.size()),
                                sim::IsKeyAccessUnit(au) ? FRAMEKIT_FRAME_I : FRAMEKIT_FRAME_P, 0, 0);
    return p;
}

// The size a JPEG decodes to through libavcodec (0 x 0 when it does not).
std::pair<int, int> JpegSize(const std::string& bytes) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_open2(c, codec, nullptr);
    AVPacket* p = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    // av_new_packet adds the zeroed padding that libavcodec requires behind the data; pointing the
    // packet at the string's own bytes would not provide it.
    av_new_packet(p, static_cast<int>(bytes.size()));
    memcpy(p->data, bytes.data(), bytes.size());
    std::pair<int, int> size{0, 0};
    // Any failure leaves the size at 0 x 0, and the frees below run on both paths.
    if (avcodec_send_packet(c, p) == 0 && avcodec_receive_frame(c, f) == 0) size = {f->width, f->height};
    av_frame_free(&f);
    av_packet_free(&p);
    avcodec_free_context(&c);
    return size;
}

TEST(Snapshot, BmpAndJpegOfTheCurrentPicture) {
    TempDir dir;
    FRAMEKIT_HANDLE p = nullptr;
    FRAMEKIT_OpenPlayHandle(0, &p);
    // No picture gives 1, while a path that cannot be written gives FRAMEKIT_ERR_FILE further
    // down; callers can tell the two apart.
    EXPECT_EQ(FRAMEKIT_CaptureBMP(p, (dir.path + "/none.bmp").c_str()), 1);  // no picture yet
    FRAMEKIT_ClosePlayHandle(p);

    p = DecodedHandle(352, 288);
    const std::string bmp = dir.path + "/a.bmp", jpg = dir.path + "/a.jpg";
    ASSERT_EQ(FRAMEKIT_CaptureBMP(p, bmp.c_str()), 0);
    ASSERT_EQ(FRAMEKIT_CaptureJPEG(p, jpg.c_str()), 0);
    EXPECT_EQ(FRAMEKIT_CaptureBMP(p, (dir.path + "/missing/dir/x.bmp").c_str()), FRAMEKIT_ERR_FILE);

    std::string b = ReadFile(bmp);
    // BMP rows are padded to a multiple of four bytes. 352 * 3 = 1056 already is one, so the file
    // has 54 + 1056 * 288 = 304182 bytes.
    const uint32_t row = (352 * 3 + 3) & ~3u;
    ASSERT_EQ(b.size(), 54 + row * 288);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(U32(b, 2), b.size());
    EXPECT_EQ(U32(b, 18), 352u);
    // The positive height marks the rows as stored bottom-up, which the pixel check below depends
    // on.
    EXPECT_EQ(U32(b, 22), 288u);
    EXPECT_EQ(static_cast<uint8_t>(b[28]), 24);
    // The BMP's bottom-left pixel is the picture's last row, first pixel.
    std::vector<uint8_t> img(352 * 288 * 4);
    int w, h;
    ASSERT_EQ(FRAMEKIT_GetCurrentImage(p, img.data(), static_cast<int>(img.size()), &w, &h), 0);
    // Row 287 starts at byte 287 * 352 * 4 = 404096. Three bytes are compared, blue, green and
    // red; the fourth byte of the 32-bit pixel has no place in a 24-bit BMP.
    const uint8_t* last = &img[(287 * 352) * 4];
    EXPECT_EQ(static_cast<uint8_t>(b[54]), last[0]);
    EXPECT_EQ(static_cast<uint8_t>(b[55]), last[1]);
    EXPECT_EQ(static_cast<uint8_t>(b[56]), last[2]);

    std::string j = ReadFile(jpg);
    ASSERT_GT(j.size(), 4u);
    // FF D8 is the JPEG start-of-image marker.
    EXPECT_EQ(static_cast<uint8_t>(j[0]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(j[1]), 0xD8);
    EXPECT_EQ(JpegSize(j), std::make_pair(352, 288));
    FRAMEKIT_ClosePlayHandle(p);
}

// Sets the begin time, writes a frame, sets the head and writes another frame, then checks the
// bytes on disk. The order matters: the head arrives late, yet must land at offset 0 without
// moving the first frame, and the begin time set earlier must still be in it.
TEST(Writer, FileHeadThenFrames) {
    TempDir dir;
    const std::string path = dir.path + "/rec.264";
    FRAMEKIT_HANDLE w = nullptr;
    EXPECT_NE(FRAMEKIT_OpenWriter(&w, (dir.path + "/no/such/dir").c_str()), 0);
    std::u16string wide;
    // Widening char by char is enough because the temporary path is plain ASCII.
    for (char c : path) wide += static_cast<char16_t>(c);
    ASSERT_EQ(FRAMEKIT_OpenWriterW(&w, wide.c_str()), 0);
    ASSERT_EQ(FRAMEKIT_SetFileBeginTime(w, 1, 2026, 12, 27, 3600), 0);
    uint32_t frames = 0, kb = 0;
    ASSERT_EQ(FRAMEKIT_WriteFrame(w, "abcd", 4, FRAMEKIT_FRAME_I, 1000, &frames, &kb), 0);
    std::string head = sim::MakeMediaHead(1, 10, 4);
    ASSERT_EQ(FRAMEKIT_SetFileHead(w, head.data(), 284), 0);  // after a frame: written in place
    ASSERT_EQ(FRAMEKIT_WriteFrame(w, "xyz", 3, FRAMEKIT_FRAME_P, 41000, &frames, &kb), 0);
    EXPECT_EQ(frames, 2u);
    // An empty frame is refused and must leave nothing behind, as the exact file size below
    // confirms.
    EXPECT_EQ(FRAMEKIT_WriteFrame(w, "x", 0, FRAMEKIT_FRAME_P, 0, &frames, &kb), FRAMEKIT_ERR_FILE);
    ASSERT_EQ(FRAMEKIT_CloseWriter(w), 0);
    // The second close must recognise the old handle and return an error.
    EXPECT_EQ(FRAMEKIT_CloseWriter(w), FRAMEKIT_ERR_HANDLE);

    std::string f = ReadFile(path);
    // The 284-byte head, then a 16-byte header before each body of 4 and 3 bytes: 323 in all.
    ASSERT_EQ(f.size(), 284u + 16 + 4 + 16 + 3);
    EXPECT_EQ(U32(f, 0), FRAMEKIT_MEDIA_HEAD_MAGIC);
    EXPECT_EQ(static_cast<uint8_t>(f[100]), 4);
    // Low byte first: 2026 is 0x07EA, stored as EA 07. Month, day and seconds follow at 274, 275
    // and 276.
    EXPECT_EQ(static_cast<uint8_t>(f[272]) | static_cast<uint8_t>(f[273]) << 8, 2026);
    EXPECT_EQ(f[274], 12);
    EXPECT_EQ(f[275], 27);
    EXPECT_EQ(U32(f, 276), 3600u);
    // Within a frame header the type is at +0, the length at +4 and the stamp at +8. The first
    // header starts at 284 and its body at 300; the second starts at 304 and its body at 320.
    EXPECT_EQ(U32(f, 284), uint32_t(FRAMEKIT_FRAME_I));
    EXPECT_EQ(U32(f, 288), 4u);
    EXPECT_EQ(U32(f, 292), 1000u);
    EXPECT_EQ(f.substr(300, 4), "abcd");
    EXPECT_EQ(U32(f, 304), uint32_t(FRAMEKIT_FRAME_P));
    EXPECT_EQ(U32(f, 312), 41000u);
    EXPECT_EQ(f.substr(320), "xyz");
}

TEST(FilePlayback, PacedByStampsWithPauseStepAndSeek) {
    auto aus = sim::EncodeVideoClip("libx264", 176, 144, 20, 5);
    ASSERT_EQ(aus.size(), 20u);
    FRAMEKIT_HANDLE p = nullptr;
    FRAMEKIT_OpenPlayHandle(0, &p);
    FRAMEKIT_OpenStream(p, 0, 0, 2097152, 0);
    ASSERT_EQ(FRAMEKIT_SetStreamMode(p, 1), 0);
    // Paused before the first input, so playback takes nothing while the clip is queued and the
    // count is exactly 20.
    ASSERT_EQ(FRAMEKIT_Pause(p, 1), 0);
    // In microseconds and wider than 32 bits, so the low and high stamp words both matter.
    const uint64_t base = 1700000000000000ull;
    for (size_t i = 0; i < aus.size(); ++i) {
        const uint64_t s = base + i * 40000;
        ASSERT_EQ(FRAMEKIT_InputFrameData(p, aus[i].data(), static_cast<int>(aus[i].size()),
                                          sim::IsKeyAccessUnit(aus[i]) ? FRAMEKIT_FRAME_I : FRAMEKIT_FRAME_P,
                                          static_cast<uint32_t>(s), static_cast<uint32_t>(s >> 32)),
                  0);
    }
    uint64_t n = 0;
    // This call returns 1 on success, unlike the neighbouring calls that return 0.
    ASSERT_EQ(FRAMEKIT_GetVideoFrameNum(p, &n), 1);
    EXPECT_EQ(n, 20u);
    // Paused: a single step shows one picture.
    ASSERT_EQ(FRAMEKIT_PlayOneFrameData(p, 0, 0), 0);
    // The comma expression refreshes n before each comparison. The step finishes on another
    // thread, so this polls for up to about a second.
    for (int i = 0; i < 200 && (FRAMEKIT_GetVideoFrameNum(p, &n), n) != 19; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(n, 19u);
    // Seek to the key frame at picture 10: pictures 1..9 go.
    ASSERT_EQ(FRAMEKIT_SeekIFramStamp(p, base + 9 * 40000 + 1), 0);
    FRAMEKIT_GetVideoFrameNum(p, &n);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(FRAMEKIT_SeekIFramStamp(p, base + 100 * 40000), 1);  // not queued
    // Play at 4x: ten pictures 40 ms apart take about 100 ms.
    FRAMEKIT_SetPlayRate(p, 4);
    // Taken before the pause ends, so the first picture's wait is counted too.
    auto t0 = std::chrono::steady_clock::now();
    FRAMEKIT_Pause(p, 0);
    for (int i = 0; i < 400 && (FRAMEKIT_GetVideoFrameNum(p, &n), n) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(n, 0u);
    // Ten pictures have nine gaps: 9 * 40 ms / 4 = 90 ms. The bound of 60 leaves slack for timers
    // but still catches playback that ignores the stamps.
    EXPECT_GE(ms, 60);
    // The queue can be empty before the last picture's stamp is set, so this gives it time to
    // arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    uint64_t stamp = 0;
    FRAMEKIT_GetPlayStamp(p, &stamp);
    EXPECT_EQ(stamp, base + 19 * 40000);
    FRAMEKIT_PLAY_STATS s{};
    FRAMEKIT_GetPlayStats(p, &s);
    // Pictures 1 to 9 were skipped without being decoded: 1 + 10 = 11.
    EXPECT_EQ(s.u64Decoded, 11u);  // the step, then pictures 10..19
    EXPECT_EQ(FRAMEKIT_ClosePlayHandle(p), 0);
}

TEST(FilePlayback, MultiFileCountsAndBuffersPerFile) {
    auto aus = sim::EncodeVideoClip("libx264", 176, 144, 6, 3);
    ASSERT_EQ(aus.size(), 6u);
    FRAMEKIT_HANDLE m = nullptr;
    EXPECT_EQ(FRAMEKIT_MPBOpenPlayHandle(0, &m, 17), 1);  // at most 16 files
    ASSERT_EQ(FRAMEKIT_MPBOpenPlayHandle(0, &m, 2), 0);
    ASSERT_EQ(FRAMEKIT_MPBOpenStream(m, nullptr, 0, 0, 65536, 0), 0);
    ASSERT_EQ(FRAMEKIT_MPBPause(m, 1), 0);
    // File 0 gets six frames and file 1 four, stamped one second apart from second 7, so per-file
    // counts and the total can be told apart.
    for (int file = 0; file < 2; ++file)
        for (size_t i = 0; i < aus.size() - file * 2; ++i)
            ASSERT_EQ(FRAMEKIT_MPBInputFrameData(m, file, aus[i].data(), static_cast<int>(aus[i].size()),
                                                 sim::IsKeyAccessUnit(aus[i]) ? FRAMEKIT_FRAME_I : FRAMEKIT_FRAME_P,
                                                 (7 + i) * 1000000ull),
                      0);
    EXPECT_EQ(FRAMEKIT_MPBInputFrameData(m, 2, aus[0].data(), 10, FRAMEKIT_FRAME_I, 0), 1);  // no file 2
    uint64_t n = 0;
    // File -1 means all files together: 6 + 4 = 10.
    ASSERT_EQ(FRAMEKIT_MPBGetVideoFrameNum(m, -1, &n), 1);
    EXPECT_EQ(n, 10u);
    ASSERT_EQ(FRAMEKIT_MPBGetVideoFrameNum(m, 1, &n), 1);
    EXPECT_EQ(n, 4u);
    uint32_t sec = 0;
    ASSERT_EQ(FRAMEKIT_MPBGetVideoFrameMaxSecond(m, &sec), 0);
    // File 0 ends at 7 + 5 = 12 seconds and file 1 at 10; the later one counts.
    EXPECT_EQ(sec, 12u);
    // The stream buffer bounds each file: a frame that does not fit is refused.
    std::string big(70000, '\x01');
    // 70000 bytes exceed the 65536 given to MPBOpenStream, so the frame could not fit even into an
    // empty buffer.
    EXPECT_EQ(FRAMEKIT_MPBInputFrameData(m, 0, big.data(), static_cast<int>(big.size()), FRAMEKIT_FRAME_P, 0), 1);
    ASSERT_EQ(FRAMEKIT_MPBResetStream(m, -1), 0);
    // n still holds 4 from the query of file 1, so the 0 checked next must come from this call.
    FRAMEKIT_MPBGetVideoFrameNum(m, -1, &n);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(FRAMEKIT_MPBClosePlayHandle(m), 0);
}

}  // namespace
}  // namespace framekit_test
