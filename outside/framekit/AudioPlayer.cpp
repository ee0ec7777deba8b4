/*
 * Turns coded audio into sound: the head sets the decoder's type, then each frame is decoded,
 * counted, scaled and passed to an output made on first need. Calls on one player are serialized
 * by its lock, while the global gain is an atomic shared by all players.
 */
#include "framekit/AudioPlayer.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace framekit {

namespace {
std::atomic<double> g_gain{1.0};

// NaN and infinity become 1.0; other values are held to 0..16, so -2 gives 0 and 20 gives 16.
double clampGain(double g) { return std::isfinite(g) ? (g < 0 ? 0 : g > 16 ? 16 : g) : 1.0; }
}  // namespace

void AudioPlayer::SetGlobalGain(double gain) { g_gain = clampGain(gain); }

int AudioPlayer::InputHead(const char* head, int length) {
    if (!head || length < 8) return FRAMEKIT_ERR;
    uint32_t magic;
    memcpy(&magic, head, 4);
    int type;
    if (magic == FRAMEKIT_AUDIO_HEAD_MAGIC) {
        uint16_t t;
        memcpy(&t, head + 4, 2);
        type = t;
    } else if (magic == FRAMEKIT_MEDIA_HEAD_MAGIC && length >= 12) {
        uint32_t t;
        memcpy(&t, head + 8, 4);
        type = static_cast<int>(t);
    } else {
        return FRAMEKIT_ERR;
    }
    // Refused before the decoder is touched, so an earlier type stays in force.
    if (!IsKnownAudioType(type)) return FRAMEKIT_ERR;
    std::lock_guard<std::mutex> lk(m_lock);
    m_decoder.SetType(type);
    m_stats.nAudioType = type;
    return FRAMEKIT_OK;
}

int AudioPlayer::InputData(const char* data, int length) {
    // A live-audio record (u32 body length, stamp low, stamp high, body) is
    // unwrapped; a plain frame goes as it is.
    if (data && length >= 12) {
        uint32_t n;
        memcpy(&n, data, 4);
        // A 172-byte input that starts with the number 160 is such a record, and its first 12
        // bytes are skipped.
        if (n == static_cast<uint32_t>(length - 12) && n > 0) {
            data += 12;
            length -= 12;
        }
    }
    std::lock_guard<std::mutex> lk(m_lock);
    m_pcm.clear();
    if (!m_decoder.Decode(reinterpret_cast<const uint8_t*>(data), length, m_pcm)) {
        ++m_stats.u64Dropped;
        return FRAMEKIT_ERR;
    }
    ++m_stats.u64Frames;
    m_stats.u64Samples += m_pcm.size();
    // A stopped player still decodes and counts, so the decoder keeps up with the stream.
    if (!m_play) return FRAMEKIT_OK;
    // Full volume, 65535, is a factor of 1. With a total factor of 2 a sample of 30000 would be
    // 60000 and is held at 32767 below.
    const double k = m_gain * g_gain.load() * m_volume / 65535.0;
    if (k != 1.0)
        for (auto& s : m_pcm) {
            double v = s * k;
            s = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
        }
    if (!m_output) m_output = MakeAudioOutput();
    m_output->Write(m_pcm.data(), static_cast<int>(m_pcm.size()));
    m_stats.u64Played += m_pcm.size();
    return FRAMEKIT_OK;
}

int AudioPlayer::Reset() {
    std::lock_guard<std::mutex> lk(m_lock);
    m_decoder.Reset();
    return FRAMEKIT_OK;
}

int AudioPlayer::Play(bool on) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_play = on;
    // Releases the device; after Play(true) the next decoded frame makes a new one from the
    // settings of that moment.
    if (!on) m_output.reset();
    return FRAMEKIT_OK;
}

int AudioPlayer::SetVolume(uint16_t volume) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_volume = volume;
    return FRAMEKIT_OK;
}

int AudioPlayer::SetGain(double gain) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_gain = clampGain(gain);
    return FRAMEKIT_OK;
}

void AudioPlayer::GetStats(FRAMEKIT_AUDIO_STATS* out) {
    std::lock_guard<std::mutex> lk(m_lock);
    *out = m_stats;
}

}  // namespace framekit
