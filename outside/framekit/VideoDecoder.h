// One H.264 or H.265 decoder over libavcodec, fed one access unit (Annex B)
// at a time. It finds the codec from the first key frame unless told, turns
// decoded pictures into RGB32 for display and snapshots, and is rebuilt
// from nothing by Reset. Owned by one play handle; not thread-safe (the
// handle's decode lock serialises every call).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace framekit {

// Largest access unit taken (a 4K key frame fits several times over).
constexpr int kMaxAccessUnit = 8 * 1024 * 1024;
// Largest picture taken: 8192 x 8192.
constexpr int kMaxPictureSide = 8192;

class VideoDecoder {
public:
    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // FRAMEKIT_VIDEO_AUTO, _H264 or _H265; takes effect at the next Reset.
    void SetCodec(int codec) { m_wantCodec = codec; }
    void SetThreads(int threads) { m_threads = threads < 1 ? 1 : threads; }
    int Codec() const { return m_codec; }

    // Decodes one access unit; `onPicture` runs for every picture that comes
    // out. 0 when taken, -7 when the decoder refused it.
    int Decode(const uint8_t* data, int length, uint64_t stampUs, const std::function<void(const AVFrame*)>& onPicture);
    void Reset();

    // The codec an Annex B key frame announces (0 when it tells nothing).
    static int DetectCodec(const uint8_t* data, int length);
    // True when the access unit holds a coded picture (a slice NAL unit).
    static bool HasPicture(const uint8_t* data, int length, int codec);

private:
    bool Open(int codec);
    void Close();

    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_wantCodec = 0;
    int m_codec = 0;
    int m_threads = 1;
    // Parameter sets (and SEI) that came as a frame of their own: the
    // decoder calls a picture-less packet an error, so they go in front of
    // the next access unit instead.
    std::vector<uint8_t> m_pending;
};

// Converts decoded pictures to RGB32 (0xffRRGGBB) with a cached scaler.
class RgbConverter {
public:
    ~RgbConverter();
    // Fills `out` (4 * w * h bytes, stride 4 * w); false for an unusable picture.
    bool Convert(const AVFrame* f, std::vector<uint8_t>& out);

private:
    SwsContext* m_sws = nullptr;
    int m_w = 0, m_h = 0, m_fmt = -1;
};

}  // namespace framekit
