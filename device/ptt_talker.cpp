/*
 * Takes turns on a push-to-talk link: a worker thread waits out each cycle, asks for the floor,
 * sends a generated tone as AAC frames in step with their playing time, then gives the floor back.
 * Incoming audio arrives through a callback and is decoded only to count its samples. The encoder
 * lives inside the thread, while the decoder belongs to the object and is used under a mutex.
 * Start launches the thread; Stop, also run on destruction, joins it.
 */
#include "ptt_talker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <chrono>
#include <cmath>
#include <cstdio>

namespace fleetdev {

namespace {
constexpr int kRate = 8000;
constexpr int kRateIndex = 11;   // 8000 Hz in the ADTS table

// The frame length counts the 7 header bytes too and is split over h[3] to h[5]: for 200 raw bytes
// full is 207, giving 0x40, 0x19 and 0xFF.
std::string Adts(const uint8_t *raw, int len) {
    int full = len + 7;
    uint8_t h[7];
    h[0] = 0xFF;
    h[1] = 0xF1;   // MPEG-4, no CRC
    h[2] = uint8_t((1 << 6) | (kRateIndex << 2));   // AAC LC
    h[3] = uint8_t((1 << 6) | ((full >> 11) & 0x03));   // one channel
    h[4] = uint8_t((full >> 3) & 0xFF);
    h[5] = uint8_t(((full & 7) << 5) | 0x1F);
    h[6] = 0xFC;
    return std::string(reinterpret_cast<char *>(h), 7) + std::string(reinterpret_cast<const char *>(raw), size_t(len));
}
// 100 ms at scale 10 sleeps 10 real ms; scale must not be 0, which Start ensures.
void SleepKit(int ms, int scale) { std::this_thread::sleep_for(std::chrono::microseconds(int64_t(ms) * 1000 / scale)); }
}  // namespace

AacToneEncoder::AacToneEncoder() {
    const AVCodec *c = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!c) return;
    AVCodecContext *ctx = avcodec_alloc_context3(c);
    ctx->sample_rate = kRate;
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->bit_rate = 16000;
    ctx->profile = FF_PROFILE_AAC_LOW;
    if (avcodec_open2(ctx, c, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return;
    }
    // Set only once the codec is open, so a non-null m_ctx means ready to encode.
    m_ctx = ctx;
    m_frame = av_frame_alloc();
    m_frame->nb_samples = ctx->frame_size;
    m_frame->format = ctx->sample_fmt;
    av_channel_layout_copy(&m_frame->ch_layout, &ctx->ch_layout);
    av_frame_get_buffer(m_frame, 0);
    m_pkt = av_packet_alloc();
}

AacToneEncoder::~AacToneEncoder() {
    av_packet_free(&m_pkt);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_ctx);
}

std::string AacToneEncoder::Next() {
    if (!m_ctx) return std::string();
    // The encoder may still hold a reference to the last buffer, which must not be overwritten.
    av_frame_make_writable(m_frame);
    float *s = reinterpret_cast<float *>(m_frame->data[0]);
    for (int i = 0; i < m_frame->nb_samples; ++i)
        s[i] = 0.3f * float(std::sin(2.0 * M_PI * 440.0 * double(m_samples + i) / kRate));
    m_frame->pts = m_samples;
    m_samples += m_frame->nb_samples;
    if (avcodec_send_frame(m_ctx, m_frame) < 0) return std::string();
    if (avcodec_receive_packet(m_ctx, m_pkt) < 0) return std::string();
    std::string out = Adts(m_pkt->data, m_pkt->size);
    av_packet_unref(m_pkt);
    return out;
}

PttTalker::PttTalker() {
    if (const AVCodec *c = avcodec_find_decoder(AV_CODEC_ID_AAC)) {
        m_dec = avcodec_alloc_context3(c);
        if (avcodec_open2(m_dec, c, nullptr) < 0) avcodec_free_context(&m_dec);
    }
    m_decPkt = av_packet_alloc();
    m_decFrame = av_frame_alloc();
}

PttTalker::~PttTalker() {
    Stop();
    av_frame_free(&m_decFrame);
    av_packet_free(&m_decPkt);
    avcodec_free_context(&m_dec);
}

void PttTalker::Start(int cycleSeconds, int talkSeconds, int scale) {
    m_cycle = cycleSeconds > 0 ? cycleSeconds : 30;
    m_talk = talkSeconds > 0 ? talkSeconds : 3;
    m_scale = scale > 0 ? scale : 1;
    // Cleared before the thread starts, or an earlier Stop would end Loop at once. Starting again
    // needs a Stop first, as assigning over a joinable thread terminates the program.
    m_stop = false;
    m_thread = std::thread([this] { Loop(); });
}

void PttTalker::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

void PttTalker::Loop() {
    AacToneEncoder enc;
    if (!enc.Ok()) {
        fprintf(stderr, "fleetdevice: no AAC encoder\n");
        return;
    }
    while (!m_stop) {
        for (int waited = 0; waited < m_cycle * 1000 && !m_stop; waited += 100) SleepKit(100, m_scale);
        if (m_stop || KVOPTT_IsLoginSuc() != 0) continue;
        int r = KVOPTT_RequestTalk(true);
        if (r != 0) {
            printf("fleetdevice: talk request refused (%d)\n", r);
            fflush(stdout);
            continue;
        }
        m_granted++;
        uint64_t ts = 0;
        // Three seconds give 3000 / 128 = 23 frames, 2944 ms of sound.
        for (int i = 0; i < m_talk * 1000 / 128 && !m_stop; ++i) {
            std::string f = enc.Next();
            if (!f.empty() && KVOPTT_SendAudio(f.data(), int(f.size()), unsigned(ts & 0xFFFFFFFF), unsigned(ts >> 32)) == 0)
                m_sent++;
            // Microseconds: 1024 samples at 8000 Hz last 128 ms. It advances for unsent frames
            // too, so later ones keep their place in time.
            ts += 128000;
            SleepKit(128, m_scale);
        }
        // Also reached when Stop cuts the talk short.
        KVOPTT_RequestTalk(false);
    }
}

void PttTalker::DoLogin(bool ok, int group, int terminal, int error) {
    printf("fleetdevice: talk link %s (group %d, terminal %d, error %d)\n", ok ? "logged in" : "lost", group, terminal,
           error);
    fflush(stdout);
}

void PttTalker::DoTalk(int group, int terminal, bool talking) {
    printf("fleetdevice: terminal %d of group %d %s\n", terminal, group, talking ? "talks" : "ends talking");
    fflush(stdout);
}

void PttTalker::DoRecvAudio(int, int, int, const char *data, int len, kvo_uint64_t) {
    m_played++;
    // One decoder, packet and frame serve all calls, so they run one at a time.
    std::lock_guard<std::mutex> g(m_decMutex);
    if (!m_dec || len <= 0) return;
    m_decPkt->data = reinterpret_cast<uint8_t *>(const_cast<char *>(data));
    m_decPkt->size = len;
    if (avcodec_send_packet(m_dec, m_decPkt) < 0) return;
    while (avcodec_receive_frame(m_dec, m_decFrame) == 0) {
        m_samples += uint64_t(m_decFrame->nb_samples);   // the null sink
        av_frame_unref(m_decFrame);
    }
}

}  // namespace fleetdev
