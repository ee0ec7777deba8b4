/*
 * Converts between 16-bit mono PCM and coded audio frames in G.711, G.726 and IMA ADPCM.
 * libavcodec does the work except for IMA encoding, which is done by hand here. AudioDecoder opens
 * its codec lazily in Decode, from the type given to SetType and the size of the frame at hand.
 * AudioEncoder needs Open first; Feed then gathers PCM bytes and codes one 20 ms frame per call
 * when enough are there. Encoded frames carry the 4-byte head of DeviceAudioHead, which Decode
 * strips again when it finds one. Both objects keep codec state between frames, so frames must
 * pass in order.
 */
#include "framekit/AudioCodec.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "framekit/framekit.h"

namespace framekit {

namespace {

// Both G.726 types share one codec and differ only in bits per sample, see g726Bits.
// AV_CODEC_ID_NONE is what IsKnownAudioType tests for.
AVCodecID codecOf(int type) {
    switch (type) {
        case FRAMEKIT_AUDIO_G711A: return AV_CODEC_ID_PCM_ALAW;
        case FRAMEKIT_AUDIO_G711U: return AV_CODEC_ID_PCM_MULAW;
        case FRAMEKIT_AUDIO_G726_40:
        case FRAMEKIT_AUDIO_G726: return AV_CODEC_ID_ADPCM_G726LE;
        case FRAMEKIT_AUDIO_IMA_ADPCM: return AV_CODEC_ID_ADPCM_IMA_WAV;
        default: return AV_CODEC_ID_NONE;
    }
}

// Bits per G.726 sample: type 1 is 40 kbit/s; type 8 takes the rate its
// 20 ms frame size gives (40, 60, 80 or 100 bytes), else 32 kbit/s.
int g726Bits(int type, int codedBytes) {
    if (type == FRAMEKIT_AUDIO_G726_40) return 5;
    int bits = codedBytes * 8 / kSamplesPerFrame;
    // 60 bytes are 480 bits over 160 samples, so 3 bits. 50 bytes give 400 bits, which do not
    // divide evenly, so 4 is used.
    return (codedBytes * 8 % kSamplesPerFrame == 0 && bits >= 2 && bits <= 5) ? bits : 4;
}

// IMA block of one 20 ms frame: the 4-byte head (first sample, step index)
// and 160 more samples at 4 bits: 161 samples in 84 bytes.
constexpr int kImaBlock = 4 + kSamplesPerFrame / 2;

const int kImaStep[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the 4-bit code. Small differences lower the step index by one, large ones raise it by
// up to 8. The second half repeats the first because bit 3 is only the sign.
const int kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// One IMA ADPCM block (the WAV layout: head, then nibbles low first). libavcodec's
// encoder only makes power-of-two blocks, which do not hold 20 ms.
std::string imaEncodeBlock(const int16_t* s, int& predictor, int& index) {
    std::string out(kImaBlock, '\0');
    // The predictor restarts at a true sample, so a lost block does not shift the ones after it.
    // The step index carries over from the previous block.
    predictor = s[0];
    out[0] = static_cast<char>(predictor & 0xFF);
    out[1] = static_cast<char>((predictor >> 8) & 0xFF);
    out[2] = static_cast<char>(index);
    out[3] = 0;
    // Sample 0 is coded again although the head holds it, which fills the block with 160 nibbles.
    for (int i = 0; i < kSamplesPerFrame; ++i) {
        const int step = kImaStep[index];
        int diff = s[i] - predictor;
        int code = 0;
        if (diff < 0) {
            code = 8;
            diff = -diff;
        }
        // With step 16 and a difference of 20, delta starts at 2. Bit 4 is set (rest 4, delta 18),
        // bit 2 is not since 4 < 8, and bit 1 is (delta 20). Code 5 then raises the index by 4.
        int delta = step >> 3;
        if (diff >= step) { code |= 4; diff -= step; delta += step; }
        if (diff >= step >> 1) { code |= 2; diff -= step >> 1; delta += step >> 1; }
        if (diff >= step >> 2) { code |= 1; delta += step >> 2; }
        // Follows the value a decoder will rebuild, not the input sample, so rounding errors do
        // not add up between the two sides.
        predictor += (code & 8) ? -delta : delta;
        predictor = predictor > 32767 ? 32767 : predictor < -32768 ? -32768 : predictor;
        index += kImaIndex[code];
        index = index < 0 ? 0 : index > 88 ? 88 : index;
        const int at = 4 + i / 2;
        // Even samples take the low nibble and odd ones the high: samples 0 and 1 share byte 4,
        // and sample 159 ends in byte 83.
        out[at] = static_cast<char>(static_cast<uint8_t>(out[at]) | (i & 1 ? code << 4 : code));
    }
    return out;
}

// On false some of the three objects may already be allocated; the caller must release them with
// freeCtx.
bool openCtx(AVCodecContext*& ctx, AVFrame*& frame, AVPacket*& packet, const AVCodec* codec, int bits, int block) {
    ctx = avcodec_alloc_context3(codec);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!ctx || !frame || !packet) return false;
    ctx->sample_rate = kAudioRate;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->bits_per_coded_sample = bits;
    if (block) ctx->block_align = block;
    if (av_codec_is_encoder(codec)) {
        ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        // libavcodec's G.726 encoder derives its code size from this rate: 5 bits at 8000 samples
        // a second are 40000 bit/s.
        ctx->bit_rate = static_cast<int64_t>(bits) * kAudioRate;
        ctx->time_base = AVRational{1, kAudioRate};
    }
    return avcodec_open2(ctx, codec, nullptr) == 0;
}

// The libav free calls also null the pointers, so calling this twice does no harm.
void freeCtx(AVCodecContext*& ctx, AVFrame*& frame, AVPacket*& packet) {
    if (ctx) avcodec_free_context(&ctx);
    if (frame) av_frame_free(&frame);
    if (packet) av_packet_free(&packet);
}

// Appends behind what `pcm` holds. With one channel, packed and planar layouts both have their
// samples in data[0].
void appendSamples(const AVFrame* f, std::vector<int16_t>& pcm) {
    const int n = f->nb_samples;
    if (n <= 0) return;
    const size_t at = pcm.size();
    pcm.resize(at + static_cast<size_t>(n));
    if (f->format == AV_SAMPLE_FMT_S16 || f->format == AV_SAMPLE_FMT_S16P) {
        memcpy(&pcm[at], f->data[0], static_cast<size_t>(n) * 2);
    } else if (f->format == AV_SAMPLE_FMT_FLT || f->format == AV_SAMPLE_FMT_FLTP) {
        const float* s = reinterpret_cast<const float*>(f->data[0]);
        for (int i = 0; i < n; ++i) {
            float v = s[i] * 32767.0f;
            pcm[at + i] = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
        }
    } else {
        // Another sample format adds nothing, so the growth is undone.
        pcm.resize(at);
    }
}

}  // namespace

bool IsKnownAudioType(int type) { return codecOf(type) != AV_CODEC_ID_NONE; }

// The head is 00 01 and a little-endian count of 16-bit words: 00 01 50 00 announces 80 words, or
// 160 bytes. Bytes past that count are dropped. If the count is zero or exceeds the data, the
// input is taken as plain audio and left alone.
void StripDeviceAudioHead(const uint8_t*& d, int& n) {
    if (n < 4 || d[0] != 0x00 || d[1] != 0x01) return;
    const int words = d[2] | (d[3] << 8);
    if (words > 0 && words * 2 <= n - 4) {
        d += 4;
        n = words * 2;
    }
}

// An 84-byte IMA block is 42 words, which gives 00 01 2A 00.
std::string DeviceAudioHead(int length) {
    const int words = length / 2;
    std::string h(4, '\0');
    h[1] = 1;
    h[2] = static_cast<char>(words & 0xFF);
    h[3] = static_cast<char>((words >> 8) & 0xFF);
    return h;
}

AudioDecoder::~AudioDecoder() { Close(); }

// Setting the same type again keeps the open codec and its state.
void AudioDecoder::SetType(int type) {
    if (type == m_type) return;
    Close();
    m_type = type;
}

void AudioDecoder::Close() {
    freeCtx(m_ctx, m_frame, m_packet);
    m_openBytes = 0;
}

// Keeps the type, so the next Decode opens a fresh codec.
void AudioDecoder::Reset() { Close(); }

bool AudioDecoder::Open(int codedBytes) {
    Close();
    const AVCodec* codec = avcodec_find_decoder(codecOf(m_type));
    if (!codec) return false;
    int bits = 8, block = 0;
    if (m_type == FRAMEKIT_AUDIO_G726 || m_type == FRAMEKIT_AUDIO_G726_40) bits = g726Bits(m_type, codedBytes);
    if (m_type == FRAMEKIT_AUDIO_IMA_ADPCM) {
        bits = 4;
        // The IMA decoder needs the block size to know how many samples a packet holds.
        block = codedBytes;
    }
    if (!openCtx(m_ctx, m_frame, m_packet, codec, bits, block)) {
        Close();
        return false;
    }
    m_openBytes = codedBytes;
    return true;
}

// Appends to `pcm` without clearing it. The length limit applies to the frame with its head still
// on.
bool AudioDecoder::Decode(const uint8_t* data, int length, std::vector<int16_t>& pcm) {
    if (!data || length <= 0 || length > kMaxAudioFrame || !IsKnownAudioType(m_type)) return false;
    StripDeviceAudioHead(data, length);
    if (m_type == FRAMEKIT_AUDIO_IMA_ADPCM && length < 5) return false;  // a block head and a sample at least
    // G.726 and IMA depend on the frame size: a new size opens anew.
    const bool sizeMatters = m_type != FRAMEKIT_AUDIO_G711A && m_type != FRAMEKIT_AUDIO_G711U;
    // 40 kbit/s G.726 has a fixed 5 bits per sample, so a new size does not reopen it and its
    // adaptive state survives.
    if (!m_ctx || (sizeMatters && length != m_openBytes && m_type != FRAMEKIT_AUDIO_G726_40)) {
        if (!Open(length)) return false;
    }
    if (av_new_packet(m_packet, length) < 0) return false;
    // The packet's own buffer has the zeroed padding that libavcodec may read past the data; the
    // caller's buffer need not.
    memcpy(m_packet->data, data, static_cast<size_t>(length));
    int r = avcodec_send_packet(m_ctx, m_packet);
    av_packet_unref(m_packet);
    if (r < 0) {
        // After a refused packet the next frame starts with a new codec.
        Close();
        return false;
    }
    bool any = false;
    while (avcodec_receive_frame(m_ctx, m_frame) == 0) {
        appendSamples(m_frame, pcm);
        av_frame_unref(m_frame);
        any = true;
    }
    return any;
}

AudioEncoder::~AudioEncoder() { freeCtx(m_ctx, m_frame, m_packet); }

// Type 0 selects 40 kbit/s G.726. Samples and half samples left from an earlier run are discarded.
bool AudioEncoder::Open(int type) {
    freeCtx(m_ctx, m_frame, m_packet);
    m_type = type == 0 ? FRAMEKIT_AUDIO_G726_40 : type;
    m_pending.clear();
    m_hasOdd = false;
    m_imaPredictor = 0;
    m_imaIndex = 0;
    if (m_type == FRAMEKIT_AUDIO_IMA_ADPCM) {
        // IMA leaves m_ctx null, since EncodeOne uses imaEncodeBlock for it.
        m_frameBytes = kImaBlock;
        return true;
    }
    const AVCodec* codec = avcodec_find_encoder(codecOf(m_type));
    if (!codec) return false;
    int bits = 8;
    if (m_type == FRAMEKIT_AUDIO_G726_40) bits = 5;
    if (m_type == FRAMEKIT_AUDIO_G726) bits = 4;
    if (!openCtx(m_ctx, m_frame, m_packet, codec, bits, 0)) {
        freeCtx(m_ctx, m_frame, m_packet);
        return false;
    }
    // The G.726 encoder codes any number of samples per call but announces
    // a large fixed frame; talkback frames are 20 ms.
    m_ctx->frame_size = kSamplesPerFrame;
    // 160 samples at 5 bits are 100 bytes, at 8 bits 160.
    m_frameBytes = kSamplesPerFrame * bits / 8;
    m_pending.clear();
    m_hasOdd = false;
    return true;
}

std::string AudioEncoder::Head() const {
    std::string h(FRAMEKIT_AUDIO_HEAD_SIZE, '\0');
    const uint32_t magic = FRAMEKIT_AUDIO_HEAD_MAGIC;
    const uint16_t type = static_cast<uint16_t>(m_type);
    // Counts the 4-byte device head too: 104 for 40 kbit/s G.726.
    const uint16_t frame = static_cast<uint16_t>(m_frameBytes + 4);
    memcpy(&h[0], &magic, 4);
    memcpy(&h[4], &type, 2);
    memcpy(&h[6], &frame, 2);
    return h;
}

// `samples` must hold a full 20 ms frame.
std::string AudioEncoder::EncodeOne(const int16_t* samples) {
    if (m_type == FRAMEKIT_AUDIO_IMA_ADPCM) {
        std::string block = imaEncodeBlock(samples, m_imaPredictor, m_imaIndex);
        return DeviceAudioHead(static_cast<int>(block.size())) + block;
    }
    if (!m_ctx) return {};
    // Set on each call because av_frame_unref below resets these fields.
    m_frame->nb_samples = kSamplesPerFrame;
    m_frame->format = m_ctx->sample_fmt;
    av_channel_layout_copy(&m_frame->ch_layout, &m_ctx->ch_layout);
    m_frame->sample_rate = kAudioRate;
    if (av_frame_get_buffer(m_frame, 0) < 0) return {};
    memcpy(m_frame->data[0], samples, static_cast<size_t>(kSamplesPerFrame) * 2);
    std::string out;
    if (avcodec_send_frame(m_ctx, m_frame) == 0) {
        while (avcodec_receive_packet(m_ctx, m_packet) == 0) {
            out.append(reinterpret_cast<const char*>(m_packet->data), static_cast<size_t>(m_packet->size));
            av_packet_unref(m_packet);
        }
    }
    av_frame_unref(m_frame);
    // Avoids returning a head with no audio behind it.
    if (out.empty()) return {};
    return DeviceAudioHead(static_cast<int>(out.size())) + out;
}

// Takes little-endian PCM in pieces of any length and returns one coded frame, or an empty string
// while less than 20 ms is pending.
std::string AudioEncoder::Feed(const uint8_t* pcm, int length) {
    if (!pcm || length <= 0) return {};
    int i = 0;
    if (m_hasOdd) {
        // The byte held from the last call is the low half of this sample, and the first new byte
        // its high half.
        m_pending.push_back(static_cast<int16_t>(m_oddByte | (pcm[0] << 8)));
        m_hasOdd = false;
        i = 1;
    }
    for (; i + 1 < length; i += 2) m_pending.push_back(static_cast<int16_t>(pcm[i] | (pcm[i + 1] << 8)));
    if (i < length) {
        m_oddByte = pcm[i];
        m_hasOdd = true;
    }
    if (m_pending.size() < static_cast<size_t>(kSamplesPerFrame)) return {};
    std::string out = EncodeOne(m_pending.data());
    // Only one frame leaves per call: with 400 samples pending, 240 stay for later calls.
    m_pending.erase(m_pending.begin(), m_pending.begin() + kSamplesPerFrame);
    // Bound the backlog: a caller that feeds more than it takes loses the oldest.
    if (m_pending.size() > static_cast<size_t>(kSamplesPerFrame) * 50)
        m_pending.erase(m_pending.begin(), m_pending.end() - kSamplesPerFrame * 50);
    return out;
}

}  // namespace framekit
