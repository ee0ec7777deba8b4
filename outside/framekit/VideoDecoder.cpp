/*
 * Decodes H.264 or H.265 access units through libavcodec and converts the pictures to 32-bit RGB.
 * Decode opens the decoder on first use, holds back units without a picture, and puts them in
 * front of the next unit that has one. Each finished picture goes to the caller's function before
 * Decode returns. After an error the decoder stays open; Reset closes it and drops the held bytes,
 * so the next Decode starts afresh. RgbConverter is independent of this and keeps its scaler
 * between pictures.
 */
#include "framekit/VideoDecoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "framekit/framekit.h"

namespace framekit {

namespace {
constexpr size_t kMaxPending = 256 * 1024;
}

VideoDecoder::VideoDecoder() = default;
VideoDecoder::~VideoDecoder() { Close(); }

// Accepts start codes of three and four bytes and reads the NAL type from the byte that follows,
// in both codecs' layouts.
int VideoDecoder::DetectCodec(const uint8_t* d, int n) {
    // Walk the start codes; the first parameter set or picture decides.
    for (int i = 0; i + 4 < n; ++i) {
        if (d[i] != 0 || d[i + 1] != 0) continue;
        int at;
        if (d[i + 2] == 1)
            at = i + 3;
        else if (d[i + 2] == 0 && d[i + 3] == 1)
            at = i + 4;
        else
            continue;
        if (at >= n) break;
        const uint8_t b = d[at];
        const int t264 = b & 0x1F;
        const int t265 = (b >> 1) & 0x3F;
        // An H.265 NAL header has its forbidden bit clear and a layer id of 0
        // in its second byte's top bits; VPS/SPS/PPS/IDR types identify it.
        const bool h265Head = (b & 0x81) == 0 && at + 1 < n && (d[at + 1] & 0xF8) == 0 && (d[at + 1] & 7) != 0;
        // H.265 is tested first because its header can look like H.264: 0x28 is H.265 type 20 but
        // also reads as H.264 type 8. The other way round, an H.264 parameter set 0x67 fails
        // h265Head through its lowest bit and matches type 7 below.
        if (h265Head && (t265 == 32 || t265 == 33 || t265 == 34 || t265 == 19 || t265 == 20)) return FRAMEKIT_VIDEO_H265;
        if ((b & 0x80) == 0 && (t264 == 7 || t264 == 8 || t264 == 5)) return FRAMEKIT_VIDEO_H264;
        i = at;
    }
    return FRAMEKIT_VIDEO_AUTO;
}

// Looking for the three-byte start code is enough, since a four-byte one ends with the same three
// bytes.
bool VideoDecoder::HasPicture(const uint8_t* d, int n, int codec) {
    for (int i = 0; i + 3 < n; ++i) {
        if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1) continue;
        const uint8_t b = d[i + 3];
        if (codec == FRAMEKIT_VIDEO_H265) {
            if (((b >> 1) & 0x3F) < 32) return true;  // VCL types 0-31
        } else {
            const int t = b & 0x1F;
            if (t >= 1 && t <= 5) return true;
        }
        // Together with the loop's own increment this goes on just after the NAL header byte.
        i += 3;
    }
    return false;
}

// On failure all pointers are null again and m_codec is 0, so the next Decode call tries to open
// once more.
bool VideoDecoder::Open(int codec) {
    Close();
    const AVCodec* c = avcodec_find_decoder(codec == FRAMEKIT_VIDEO_H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (!c) return false;
    m_ctx = avcodec_alloc_context3(c);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_ctx || !m_frame || !m_packet) {
        Close();
        return false;
    }
    // Live pictures are shown as they come: no frame threading, which would
    // hold pictures back and report errors frames later.
    m_ctx->thread_count = m_threads;
    m_ctx->thread_type = FF_THREAD_SLICE;
    m_ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    m_ctx->max_pixels = static_cast<int64_t>(kMaxPictureSide) * kMaxPictureSide;
    if (avcodec_open2(m_ctx, c, nullptr) < 0) {
        Close();
        return false;
    }
    m_codec = codec;
    return true;
}

// Can be called at any stage, including after a half-finished Open; the free calls also set the
// pointers to null.
void VideoDecoder::Close() {
    if (m_ctx) avcodec_free_context(&m_ctx);
    if (m_frame) av_frame_free(&m_frame);
    if (m_packet) av_packet_free(&m_packet);
    m_codec = 0;
}

void VideoDecoder::Reset() {
    Close();
    m_pending.clear();
}

int VideoDecoder::Decode(const uint8_t* data, int length, uint64_t stampUs,
                         const std::function<void(const AVFrame*)>& onPicture) {
    if (!data || length <= 0 || length > kMaxAccessUnit) return FRAMEKIT_ERR_DECODE;
    if (!m_ctx) {
        // A codec set by SetCodec wins over detection. If neither gives one, the unit is refused
        // and not held.
        int codec = m_wantCodec ? m_wantCodec : DetectCodec(data, length);
        if (!codec) return FRAMEKIT_ERR_DECODE;  // nothing to start from
        if (!Open(codec)) return FRAMEKIT_ERR_DECODE;
    }
    if (!HasPicture(data, length, m_codec)) {
        // Held for the next access unit, bounded: a stream of nothing but
        // parameter sets cannot grow it.
        if (m_pending.size() + static_cast<size_t>(length) > kMaxPending) m_pending.clear();
        m_pending.insert(m_pending.end(), data, data + length);
        return FRAMEKIT_OK;
    }
    // The packet gets its own padded copy: the decoder may read past the end.
    const int held = static_cast<int>(m_pending.size());
    // The limit applies to held bytes and new data together; writing it as a subtraction avoids
    // overflow in the sum.
    if (length > kMaxAccessUnit - held || av_new_packet(m_packet, held + length) < 0) {
        m_pending.clear();
        return FRAMEKIT_ERR_DECODE;
    }
    // Held parameter sets must come first, because the picture behind them refers to them.
    if (held) memcpy(m_packet->data, m_pending.data(), static_cast<size_t>(held));
    memcpy(m_packet->data + held, data, static_cast<size_t>(length));
    m_pending.clear();
    // Clearing the top bit keeps the signed pts from becoming negative.
    m_packet->pts = static_cast<int64_t>(stampUs & 0x7FFFFFFFFFFFFFFFull);
    int r = avcodec_send_packet(m_ctx, m_packet);
    av_packet_unref(m_packet);
    if (r < 0 && r != AVERROR(EAGAIN)) return FRAMEKIT_ERR_DECODE;
    bool failed = false;
    // Takes out all that is ready, which may be no picture or several, so the decoder has room for
    // the next packet.
    for (;;) {
        r = avcodec_receive_frame(m_ctx, m_frame);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) {
            failed = true;
            break;
        }
        // A damaged picture is not passed on, but the loop continues, and good pictures from the
        // same unit are still delivered.
        if (m_frame->decode_error_flags == 0 && m_frame->width > 0 && m_frame->height > 0) onPicture(m_frame);
        else failed = true;
        av_frame_unref(m_frame);
    }
    return failed ? FRAMEKIT_ERR_DECODE : FRAMEKIT_OK;
}

RgbConverter::~RgbConverter() {
    if (m_sws) sws_freeContext(m_sws);
}

// Both failure returns come before out is resized, so the caller's previous picture survives them.
bool RgbConverter::Convert(const AVFrame* f, std::vector<uint8_t>& out) {
    if (!f || f->width <= 0 || f->height <= 0 || f->width > kMaxPictureSide || f->height > kMaxPictureSide) return false;
    // The scaler is rebuilt only when size or pixel format changes. If that fails, m_sws is null
    // and the next call tries again.
    if (!m_sws || f->width != m_w || f->height != m_h || f->format != m_fmt) {
        if (m_sws) sws_freeContext(m_sws);
        m_sws = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                               AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        m_w = f->width;
        m_h = f->height;
        m_fmt = f->format;
        if (!m_sws) return false;
    }
    out.resize(static_cast<size_t>(f->width) * f->height * 4);
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {f->width * 4, 0, 0, 0};
    sws_scale(m_sws, f->data, f->linesize, 0, f->height, dst, dstStride);
    return true;
}

}  // namespace framekit
