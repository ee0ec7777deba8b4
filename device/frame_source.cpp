/*
 * Makes synthetic video and audio and hands them to callbacks at a fixed frame rate. Start puts a
 * stream into a table and, on first use, starts the one thread that serves them all. Each round of
 * that thread encodes a drawn picture for the video streams and sends an A-law tone, all under the
 * table lock. Stop takes the same lock before it deletes a stream, while RequestKey only leaves a
 * flag for a later round. Further helpers count the pictures in encoded packets and convert A-law
 * samples.
 */
#include "frame_source.h"

#include <chrono>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace fleetdev {

VideoEncoder::VideoEncoder() = default;

VideoEncoder::~VideoEncoder() {
    // The members are untyped, so they are cast back here. The free calls accept null, which
    // covers an encoder whose Open failed.
    AVCodecContext *c = static_cast<AVCodecContext *>(m_ctx);
    AVFrame *f = static_cast<AVFrame *>(m_frame);
    AVPacket *p = static_cast<AVPacket *>(m_pkt);
    avcodec_free_context(&c);
    av_frame_free(&f);
    av_packet_free(&p);
}

// The members are set only after every step has succeeded. A failed Open frees its own objects and
// leaves nothing for the destructor or Encode to use.
bool VideoEncoder::Open(int width, int height, int fps, int gop) {
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) return false;
    AVCodecContext *c = avcodec_alloc_context3(codec);
    if (!c) return false;
    c->width = width;
    c->height = height;
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->gop_size = gop;
    // Without B frames, packets come out in the order the pictures went in.
    c->max_b_frames = 0;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->bit_rate = 400000;
    if (codec->id == AV_CODEC_ID_H264) {
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        // Stops x264 from holding pictures back for lookahead, so a picture's packet is ready in
        // the same Encode call.
        av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    }
    if (avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return false;
    }
    AVFrame *f = av_frame_alloc();
    AVPacket *p = av_packet_alloc();
    if (!f || !p) {
        avcodec_free_context(&c);
        av_frame_free(&f);
        av_packet_free(&p);
        return false;
    }
    f->format = c->pix_fmt;
    f->width = width;
    f->height = height;
    if (av_frame_get_buffer(f, 0) < 0) {
        avcodec_free_context(&c);
        av_frame_free(&f);
        av_packet_free(&p);
        return false;
    }
    m_ctx = c;
    m_frame = f;
    m_pkt = p;
    m_codecId = int(codec->id);
    m_name = codec->name;
    return true;
}

// Appends to out without clearing it. Returns false before a successful Open.
bool VideoEncoder::Encode(bool forceKey, std::vector<EncodedPacket> &out) {
    AVCodecContext *c = static_cast<AVCodecContext *>(m_ctx);
    AVFrame *f = static_cast<AVFrame *>(m_frame);
    AVPacket *p = static_cast<AVPacket *>(m_pkt);
    if (!c) return false;
    // The encoder may still hold a reference to the last picture's buffer; this makes a copy if
    // so, and drawing cannot alter it.
    if (av_frame_make_writable(f) < 0) return false;
    // A moving gradient with a bar: enough change for P frames to carry data.
    int64_t i = m_index;
    // The bar is 8 pixels wide, repeats every 80 and moves 8 to the left per picture: at i = 0 it
    // covers x 0 to 7, at i = 1 x 72 to 79. Rows are addressed through linesize because they may
    // be padded beyond the width.
    for (int y = 0; y < c->height; ++y)
        for (int x = 0; x < c->width; ++x)
            f->data[0][y * f->linesize[0] + x] = uint8_t(x + y + i * 3 + ((x / 8 + i) % 10 == 0 ? 80 : 0));
    // In YUV420P both colour planes have half the width and half the height.
    for (int y = 0; y < c->height / 2; ++y)
        for (int x = 0; x < c->width / 2; ++x) {
            f->data[1][y * f->linesize[1] + x] = uint8_t(128 + y + i * 2);
            f->data[2][y * f->linesize[2] + x] = uint8_t(64 + x + i * 5);
        }
    f->pts = m_index++;
    // The same frame object is used for each picture, so the type must be set back to NONE or
    // every later picture would be forced to a key frame too.
    f->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (forceKey) f->key_frame = 1;
    else f->key_frame = 0;
    if (avcodec_send_frame(c, f) < 0) return false;
    for (;;) {
        int r = avcodec_receive_packet(c, p);
        // EAGAIN means the encoder wants another picture first, which is a normal end and not an
        // error.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) return false;
        EncodedPacket e;
        e.key = (p->flags & AV_PKT_FLAG_KEY) != 0;
        e.bytes.assign(reinterpret_cast<const char *>(p->data), size_t(p->size));
        out.push_back(std::move(e));
        av_packet_unref(p);
    }
    return true;
}

// Returns the number of pictures decoded, or -1 if no decoder can be opened. A packet the decoder
// refuses is skipped, so damage shows as a lower count.
int DecodeVideo(int codecId, const std::vector<std::string> &packets) {
    const AVCodec *codec = avcodec_find_decoder(AVCodecID(codecId));
    if (!codec) return -1;
    AVCodecContext *c = avcodec_alloc_context3(codec);
    if (!c || avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return -1;
    }
    AVPacket *p = av_packet_alloc();
    AVFrame *f = av_frame_alloc();
    int pictures = 0;
    auto drain = [&] {
        while (avcodec_receive_frame(c, f) == 0) {
            ++pictures;
            av_frame_unref(f);
        }
    };
    for (const std::string &b : packets) {
        // The packet gets its own buffer because FFmpeg needs zeroed padding after the data, which
        // a string does not promise.
        if (av_new_packet(p, int(b.size())) < 0) break;
        memcpy(p->data, b.data(), b.size());
        if (avcodec_send_packet(c, p) == 0) drain();
        av_packet_unref(p);
    }
    // A null packet tells the decoder that the input has ended, so it gives out pictures it still
    // holds.
    avcodec_send_packet(c, nullptr);
    drain();
    av_frame_free(&f);
    av_packet_free(&p);
    avcodec_free_context(&c);
    return pictures;
}

// Finds the segment from the highest set bit and keeps the four bits below it. For 1000 the top
// bit is 0x200, so exponent is 2 and mantissa (1000 >> 5) & 15 = 15; with the sign bit that is
// 0xAF, and 0xFA after the XOR.
uint8_t LinearToAlaw(int16_t pcm) {
    int sign = (~pcm >> 8) & 0x80;
    int v = pcm;
    if (!sign) v = -v - 1;
    if (v > 32635) v = 32635;
    int exponent = 7;
    for (int mask = 0x4000; (v & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
    int mantissa = (v >> (exponent == 0 ? 4 : exponent + 3)) & 0x0F;
    return uint8_t(((exponent << 4) | mantissa | sign) ^ 0x55);
}

// Undoes LinearToAlaw to the middle of the step: 0xFA becomes 0xAF, segment 2, and (240 + 264) <<
// 1 = 1008 for the original 1000.
int16_t AlawToLinear(uint8_t a) {
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    int seg = (a & 0x70) >> 4;
    if (seg == 0) t += 8;
    else if (seg == 1) t += 0x108;
    else t = (t + 0x108) << (seg - 1);
    return int16_t((a & 0x80) ? t : -t);
}

std::string AlawFrame(int64_t index) {
    std::string s(320, '\0');
    for (int k = 0; k < 320; ++k) {
        // Time runs on from the frame index, so the 440 Hz wave continues without a jump between
        // frames. A frame is 320 samples at 8000 Hz, or 40 ms, which is one tick at 25 fps.
        double t = double(index * 320 + k) / 8000.0;
        s[size_t(k)] = char(LinearToAlaw(int16_t(8000.0 * std::sin(2 * M_PI * 440.0 * t))));
    }
    return s;
}

// ---------------------------------------------------------------- frame source

FrameSource::FrameSource(int fps) : m_fps(fps > 0 ? fps : 25) {}

FrameSource::~FrameSource() {
    m_run = false;
    // The loop sees m_run after its current sleep and round. The streams can be deleted only once
    // it has ended.
    if (m_thread.joinable()) m_thread.join();
    for (auto &kv : m_streams) delete kv.second;
}

bool FrameSource::Start(int type, int chn, int stream, KVO_AV_CALLBACK cb, void *user, void **handle) {
    Stream *s = new Stream();
    s->type = type;
    s->chn = chn;
    s->stream = stream;
    s->cb = cb;
    s->user = user;
    if (type == 0) {
        int w = stream == 0 ? 320 : 176, h = stream == 0 ? 240 : 144;
        // Opened before the lock is taken, so a slow encoder start does not hold up the running
        // streams. The key frame distance is two seconds: 50 pictures at 25 fps.
        if (!s->enc.Open(w, h, m_fps, m_fps * 2)) {
            delete s;
            return false;
        }
    }
    std::lock_guard<std::mutex> g(m_mutex);
    int key = m_nextKey++;
    m_streams[key] = s;
    // The handle is a table key and not a pointer, so Stop can look up an old one and simply not
    // find it.
    if (handle) *handle = reinterpret_cast<void *>(intptr_t(key));
    // The exchange returns false just the first time, so later streams join the thread already
    // running.
    if (!m_run.exchange(true)) m_thread = std::thread([this] { Loop(); });
    return true;
}

// Only the handle picks the stream. After a true return the callback and its user pointer are no
// longer used for it.
bool FrameSource::Stop(int, int, int, void *handle) {
    Stream *s = nullptr;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        auto it = m_streams.find(int(intptr_t(handle)));
        if (it == m_streams.end()) return false;
        s = it->second;
        s->open = false;
        m_streams.erase(it);
    }
    // The loop holds the table lock for a whole round, so once the stream
    // left the table no callback runs into it.
    delete s;
    return true;
}

bool FrameSource::StartTalk(int chn, KVO_AV_CALLBACK cb, void *user, void **handle) {
    return Start(2, chn, 0, cb, user, handle);
}

bool FrameSource::StopTalk(int chn, void *handle) { return Stop(2, chn, 0, handle); }

void FrameSource::RequestKey(int chn, int stream) {
    std::lock_guard<std::mutex> g(m_mutex);
    for (auto &kv : m_streams)
        if (kv.second->type == 0 && kv.second->chn == chn && kv.second->stream == stream) kv.second->wantKey = true;
}

void FrameSource::Play(int, int len, const char *data) {
    if (len <= 0 || !data) return;
    // Decode to PCM and drop it: the null sink.
    int64_t sum = 0;
    for (int i = 0; i < len; ++i) sum += AlawToLinear(uint8_t(data[i]));
    (void)sum;
    // A-law has one byte per sample, so this counts samples as well.
    m_played += uint64_t(len);
}

void FrameSource::Loop() {
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    int64_t tick = 0;
    while (m_run) {
        ++tick;
        // Each wake-up is computed from the start time, so delays do not add up, and a late round
        // is followed by shorter sleeps. At 30 fps the third tick is due at exactly 100000
        // microseconds.
        std::this_thread::sleep_until(start + std::chrono::microseconds(tick * 1000000 / m_fps));
        // Milliseconds since the thread began, not clock time; every stream served in the round
        // gets the same value.
        uint64_t ts = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count());
        // The table lock is held for the round, so Stop waits until no
        // callback runs into a stream it removes.  The kit never calls back
        // into this adapter from inside a frame callback.
        std::lock_guard<std::mutex> g(m_mutex);
        for (auto &kv : m_streams) {
            Stream *s = kv.second;
            if (s->type == 0) {
                std::vector<EncodedPacket> pk;
                // Reads and clears the request in one step, so one that arrives during encoding is
                // kept for the next round.
                bool key = s->wantKey.exchange(false);
                if (!s->enc.Encode(key, pk)) continue;
                for (const EncodedPacket &e : pk) {
                    // The first value tells the callback what it gets: 0 for a key picture, 1 for
                    // another picture, 2 for audio.
                    int r = s->cb(e.key ? 0 : 1, int(e.bytes.size()), ts, e.bytes.data(), s->user);
                    // Later pictures refer to ones now gone, so the next one must be a key frame.
                    if (r == -5) s->wantKey = true;   // the session emptied its ring
                    ++m_pushed;
                }
                std::string a = AlawFrame(s->frames);
                s->cb(2, int(a.size()), ts, a.data(), s->user);
            } else {
                std::string a = AlawFrame(s->frames);
                s->cb(2, int(a.size()), ts, a.data(), s->user);
            }
            ++s->frames;
        }
    }
}

}  // namespace fleetdev
