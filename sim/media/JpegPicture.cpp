// A JPEG picture made on the spot with libavcodec's MJPEG encoder: a
// gradient with a few bars, so that its bytes differ from piece to piece.
#include <string>

#include "sim/media/FakeMediaServer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace sim {

std::string MakeJpegPicture(int width, int height) {
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    // Checked before anything is allocated, so this exit has nothing to free.
    if (!codec || width <= 0 || height <= 0) return {};
    AVCodecContext* c = avcodec_alloc_context3(codec);
    AVFrame* f = av_frame_alloc();
    AVPacket* p = av_packet_alloc();
    std::string out;
    if (c && f && p) {
        c->width = width;
        c->height = height;
        c->time_base = AVRational{1, 25};
        // The full-range 4:2:0 format, the usual input of the MJPEG encoder.
        c->pix_fmt = AV_PIX_FMT_YUVJ420P;
        // Makes the encoder hold the quality set in global_quality instead of aiming at a bit
        // rate.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 2;  // fine quality: a picture of some size
        if (avcodec_open2(c, codec, nullptr) == 0) {
            f->format = c->pix_fmt;
            f->width = width;
            f->height = height;
            if (av_frame_get_buffer(f, 0) == 0) {
                // Squares of 16 pixels alternate between base 40 and 200, and a ripple of 0 to 49
                // is added. The highest value is 249, so nothing wraps.
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        f->data[0][y * f->linesize[0] + x] =
                            static_cast<uint8_t>(((x / 16 + y / 16) % 2 ? 200 : 40) + (x * 7 + y * 3) % 50);
                // Both chroma planes run from 96 to 159 and repeat every 64 samples, one across
                // and the other down.
                for (int y = 0; y < height / 2; ++y)
                    for (int x = 0; x < width / 2; ++x) {
                        f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(128 + (x % 64) - 32);
                        f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(128 + (y % 64) - 32);
                    }
                f->pts = 0;
                // A single picture is one packet, so no flush is needed. A failure at any step
                // leaves out empty.
                if (avcodec_send_frame(c, f) == 0 && avcodec_receive_packet(c, p) == 0)
                    out.assign(reinterpret_cast<const char*>(p->data), static_cast<size_t>(p->size));
            }
        }
    }
    // Reached on success and failure alike; these calls accept pointers that are still null.
    avcodec_free_context(&c);
    av_frame_free(&f);
    av_packet_free(&p);
    return out;
}

}  // namespace sim
