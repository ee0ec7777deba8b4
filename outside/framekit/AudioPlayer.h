// An audio player handle: takes the audio head (the audio type) and coded
// frames, decodes them to PCM and hands it to an output device with the
// player's volume and gain and framekit's global gain. Calls come from the
// media library's socket threads and the host's thread; one lock guards all.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "framekit/AudioCodec.h"
#include "framekit/AudioDevice.h"
#include "framekit/framekit.h"

namespace framekit {

class AudioPlayer {
public:
    int InputHead(const char* head, int length);
    int InputData(const char* data, int length);
    int Reset();
    int Play(bool on);
    int SetVolume(uint16_t volume);
    int SetGain(double gain);
    void GetStats(FRAMEKIT_AUDIO_STATS* out);

    static void SetGlobalGain(double gain);

private:
    std::mutex m_lock;
    AudioDecoder m_decoder;
    std::unique_ptr<AudioOutput> m_output;
    std::vector<int16_t> m_pcm;
    bool m_play = true;
    uint16_t m_volume = 0xFFFF;
    double m_gain = 1.0;
    FRAMEKIT_AUDIO_STATS m_stats{};
};

}  // namespace framekit
