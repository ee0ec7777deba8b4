// Push-to-talk for the device program: every cycle the device takes the
// floor, speaks a few seconds of a generated tone encoded with FFmpeg's AAC
// encoder (ADTS frames, 8 kHz mono, 128 ms per frame), and releases it.
// Audio from the platform is decoded and dropped (a null sink), counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ptt/kvoptt.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace fleetdev {

// Encodes a tone into ADTS AAC frames of 1024 samples at 8 kHz.
class AacToneEncoder {
public:
    AacToneEncoder();
    ~AacToneEncoder();
    bool Ok() const { return m_ctx != nullptr; }
    // The next frame (ADTS header and raw AAC), empty while the encoder primes.
    std::string Next();

private:
    AVCodecContext *m_ctx = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_pkt = nullptr;
    int64_t m_samples = 0;
};

class PttTalker : public CKVOPttWork {
public:
    PttTalker();
    ~PttTalker() override;
    // Talk for `talkSeconds` every `cycleSeconds` of kit time; `scale` is the kit's clock scale.
    void Start(int cycleSeconds, int talkSeconds, int scale);
    void Stop();
    uint64_t FramesSent() const { return m_sent; }
    uint64_t FramesPlayed() const { return m_played; }
    uint64_t SamplesPlayed() const { return m_samples; }
    uint64_t TalksGranted() const { return m_granted; }

    void DoLogin(bool ok, int group, int terminal, int error) override;
    void DoTalk(int group, int terminal, bool talking) override;
    void DoRecvAudio(int group, int terminal, int frame, const char *data, int len, kvo_uint64_t ts) override;

private:
    void Loop();
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    int m_cycle = 30, m_talk = 3, m_scale = 1;
    std::atomic<uint64_t> m_sent{0}, m_played{0}, m_samples{0}, m_granted{0};
    std::mutex m_decMutex;
    AVCodecContext *m_dec = nullptr;
    AVPacket *m_decPkt = nullptr;
    AVFrame *m_decFrame = nullptr;
};

}  // namespace fleetdev
