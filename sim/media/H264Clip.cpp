// Small video clips made on the spot with libx264 or libx265 (through
// libavcodec): a moving gradient, no B frames, one access unit per picture.
#include <cstring>
#include <string>
#include <vector>

#include "sim/media/FakeMediaServer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace sim {

std::string EncodeH264Clip(int width, int height, int frames) {
    std::string out;
    // A key interval one longer than the clip means that no second key frame falls due.
    for (const auto& au : EncodeVideoClip("libx264", width, height, frames, frames + 1)) out += au;
    return out;
}

std::vector<std::string> EncodeVideoClip(const char* encoder, int width, int height, int frames, int gop) {
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec) return {};
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) return {};
    c->width = width;
    c->height = height;
    // Ticks of 1/25 second, so the picture index can serve directly as the timestamp.
    c->time_base = AVRational{1, 25};
    c->framerate = AVRational{25, 1};
    c->gop_size = gop;
    // Without B frames packets come out in picture order, so out[i] belongs to picture i.
    c->max_b_frames = 0;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->bit_rate = 1000000;
    c->thread_count = 1;
    av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    // Parameter sets in front of every key frame, as devices send them.
    if (strcmp(encoder, "libx265") == 0) av_opt_set(c->priv_data, "x265-params", "log-level=none:repeat-headers=1:pools=1:frame-threads=1", 0);
    else av_opt_set(c->priv_data, "x264-params", "repeat-headers=1", 0);
    std::vector<std::string> out;
    AVFrame* f = av_frame_alloc();
    AVPacket* p = av_packet_alloc();
    // The free functions accept null contents, so one exit covers each failure.
    if (avcodec_open2(c, codec, nullptr) < 0 || !f || !p) {
        avcodec_free_context(&c);
        av_frame_free(&f);
        av_packet_free(&p);
        return {};
    }
    f->format = c->pix_fmt;
    f->width = width;
    f->height = height;
    av_frame_get_buffer(f, 0);
    auto drain = [&] {
        while (avcodec_receive_packet(c, p) == 0) {
            // The bytes are copied first, because unref releases the packet's buffer.
            out.emplace_back(reinterpret_cast<const char*>(p->data), static_cast<size_t>(p->size));
            av_packet_unref(p);
        }
    };
    for (int i = 0; i < frames; ++i) {
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame its own copy before it is overwritten.
        av_frame_make_writable(f);
        // Rows are linesize apart, which may exceed the width because of padding. The cast wraps
        // the gradient at 256, and 3 * i shifts it with each picture.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(x + y + 3 * i);
        // 4:2:0 chroma planes have half the width and half the height.
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x) {
                f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(128 + y + i);
                f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(64 + x + 2 * i);
            }
        f->pts = i;
        if (avcodec_send_frame(c, f) == 0) drain();
    }
    // A null frame starts the flush, so that pictures the encoder still holds come out; it takes
    // no further frames after this.
    avcodec_send_frame(c, nullptr);
    drain();
    avcodec_free_context(&c);
    av_frame_free(&f);
    av_packet_free(&p);
    return out;
}

}  // namespace sim
