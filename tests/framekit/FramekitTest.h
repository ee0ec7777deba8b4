// Helpers of the framekit tests: clips from the simulator's encoders, a
// reference decode of the same access units straight through libavcodec,
// and the Qt application of the widget tests (offscreen platform).
#pragma once

#include <QApplication>

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "sim/media/FakeMediaServer.h"

namespace framekit_test {

inline QApplication* App() {
    static int argc = 1;
    static char name[] = "framekit-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);  // lives to the end of the process
    return app;
}

// FNV-1a over bytes.
inline uint64_t Checksum(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// The RGB32 checksum of every picture libavcodec decodes from the access
// units, converted as framekit converts (bilinear, BGRA in memory).
inline std::vector<uint64_t> ReferenceChecksums(const std::vector<std::string>& aus, AVCodecID id, int* w, int* h) {
    std::vector<uint64_t> out;
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->thread_count = 1;
    c->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(c, codec, nullptr);
    AVPacket* p = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    SwsContext* sws = nullptr;
    std::vector<uint8_t> rgb;
    for (const auto& au : aus) {
        av_new_packet(p, static_cast<int>(au.size()));
        memcpy(p->data, au.data(), au.size());
        avcodec_send_packet(c, p);
        av_packet_unref(p);
        while (avcodec_receive_frame(c, f) == 0) {
            *w = f->width;
            *h = f->height;
            if (!sws)
                sws = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                     AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            rgb.resize(static_cast<size_t>(f->width) * f->height * 4);
            uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
            int stride[4] = {f->width * 4, 0, 0, 0};
            sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
            out.push_back(Checksum(rgb.data(), rgb.size()));
            av_frame_unref(f);
        }
    }
    sws_freeContext(sws);
    av_frame_free(&f);
    av_packet_free(&p);
    avcodec_free_context(&c);
    return out;
}

}  // namespace framekit_test
