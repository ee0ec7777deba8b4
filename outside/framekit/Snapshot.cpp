/*
 * Turns a 32-bit picture into a BMP or JPEG file. Both writers check the picture with usable,
 * build the complete file in memory and pass it to WriteFileAtomic, which puts it in place with a
 * rename. A failure at any step returns false and leaves an existing target file as it was.
 */
#include "framekit/Snapshot.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace framekit {

namespace {

// Appends the bytes in host order; BMP fields are little-endian, so this relies on a little-endian
// host.
void put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
void put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// The side limit also keeps the BMP size within 32 bits: 49152 bytes per row times 16384 rows is
// 805306368.
bool usable(const std::vector<uint8_t>& rgb, int w, int h) {
    return w > 0 && h > 0 && w <= 16384 && h <= 16384 && rgb.size() >= static_cast<size_t>(w) * h * 4;
}

}  // namespace

bool WriteFileAtomic(const std::string& path, const std::string& bytes) {
    if (path.empty()) return false;
    // The temporary file sits in the target's directory because rename cannot cross file systems;
    // the process id keeps two processes from sharing one name.
    std::string tmp = path + ".part" + std::to_string(getpid());
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs even after a short write, and its result counts because buffered bytes may reach
    // the disk only here.
    ok = (fclose(f) == 0) && ok;
    if (ok && rename(tmp.c_str(), path.c_str()) == 0) return true;
    unlink(tmp.c_str());
    return false;
}

bool WriteBmp(const std::string& path, const std::vector<uint8_t>& rgb, int w, int h) {
    if (!usable(rgb, w, h)) return false;
    // BMP rows are padded to a multiple of 4 bytes: for w = 5, 15 bytes of pixels become a row of
    // 16.
    const uint32_t row = static_cast<uint32_t>((w * 3 + 3) & ~3);
    const uint32_t image = row * static_cast<uint32_t>(h);
    std::string s;
    s.reserve(54 + image);
    s += "BM";
    put32(s, 54 + image);
    put32(s, 0);
    put32(s, 54);
    put32(s, 40);  // BITMAPINFOHEADER
    put32(s, static_cast<uint32_t>(w));
    put32(s, static_cast<uint32_t>(h));  // positive: bottom-up rows
    put16(s, 1);
    put16(s, 24);
    put32(s, 0);
    put32(s, image);
    put32(s, 2835);  // 72 dpi
    put32(s, 2835);
    put32(s, 0);
    put32(s, 0);
    // Reused for each row; the padding bytes at its end stay zero.
    std::string line(row, '\0');
    for (int y = h - 1; y >= 0; --y) {
        const uint8_t* src = rgb.data() + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            // Memory order of a 0xffRRGGBB word is B, G, R, A: BMP wants B, G, R.
            line[x * 3] = static_cast<char>(src[x * 4]);
            line[x * 3 + 1] = static_cast<char>(src[x * 4 + 1]);
            line[x * 3 + 2] = static_cast<char>(src[x * 4 + 2]);
        }
        s += line;
    }
    return WriteFileAtomic(path, s);
}

bool WriteJpeg(const std::string& path, const std::vector<uint8_t>& rgb, int w, int h, int quality) {
    if (!usable(rgb, w, h)) return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) return false;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    AVFrame* f = av_frame_alloc();
    AVPacket* p = av_packet_alloc();
    SwsContext* sws = nullptr;
    bool ok = false;
    if (c && f && p) {
        c->width = w;
        c->height = h;
        c->pix_fmt = AV_PIX_FMT_YUVJ420P;
        c->time_base = AVRational{1, 25};
        c->flags |= AV_CODEC_FLAG_QSCALE;
        // Quality 1..100 onto the encoder's scale 2 (best) .. 31.
        int q = quality < 1 ? 1 : quality > 100 ? 100 : quality;
        // Integer arithmetic: quality 100 gives 2, 85 gives 2 + 435 / 99 = 6, and 1 gives 31.
        c->global_quality = FF_QP2LAMBDA * (2 + (100 - q) * 29 / 99);
        f->format = c->pix_fmt;
        f->width = w;
        f->height = h;
        f->quality = c->global_quality;
        if (avcodec_open2(c, codec, nullptr) == 0 && av_frame_get_buffer(f, 0) == 0) {
            sws = sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUVJ420P, SWS_BICUBIC, nullptr, nullptr,
                                 nullptr);
            if (sws) {
                const uint8_t* src[4] = {rgb.data(), nullptr, nullptr, nullptr};
                int srcStride[4] = {w * 4, 0, 0, 0};
                sws_scale(sws, src, srcStride, 0, h, f->data, f->linesize);
                // MJPEG codes each picture by itself, so one frame in gives one packet out.
                if (avcodec_send_frame(c, f) == 0 && avcodec_receive_packet(c, p) == 0) {
                    ok = WriteFileAtomic(path, std::string(reinterpret_cast<const char*>(p->data),
                                                           static_cast<size_t>(p->size)));
                }
            }
        }
    }
    // Reached on success and failure alike; the libav free calls accept pointers that are still
    // null.
    if (sws) sws_freeContext(sws);
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return ok;
}

}  // namespace framekit
