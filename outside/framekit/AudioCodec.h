// The device audio codecs of the audio type table (framekit.h), over
// libavcodec: a decoder to 16-bit 8 kHz mono PCM and the talkback encoder
// that makes 20 ms frames led by the 4-byte device audio head. Each object
// belongs to one player or encoder handle and is called under its lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace framekit {

constexpr int kAudioRate = 8000;
constexpr int kSamplesPerFrame = 160;  // 20 ms
// Largest audio frame taken (bytes of one coded frame).
constexpr int kMaxAudioFrame = 16384;

// True for the audio types the table names.
bool IsKnownAudioType(int type);
// Strips the 4-byte device audio head (00 01, then the body length in 16-bit
// words) when the frame carries one whose length fits.
void StripDeviceAudioHead(const uint8_t*& data, int& length);
// The 4-byte device audio head for a body of `length` bytes.
std::string DeviceAudioHead(int length);

class AudioDecoder {
public:
    AudioDecoder() = default;
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    void SetType(int type);
    int Type() const { return m_type; }
    // Appends the frame's samples to pcm; false when the frame was refused.
    bool Decode(const uint8_t* data, int length, std::vector<int16_t>& pcm);
    void Reset();

private:
    bool Open(int codedBytes);
    void Close();

    int m_type = 0;
    int m_openBytes = 0;  // the frame size the decoder was opened for (G.726 rate, IMA block)
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
};

class AudioEncoder {
public:
    AudioEncoder() = default;
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;

    bool Open(int type);
    int Type() const { return m_type; }
    // The 512-byte audio head of the stream.
    std::string Head() const;
    // Takes PCM bytes; returns one coded frame with the device audio head
    // when 160 samples are in, else an empty string.
    std::string Feed(const uint8_t* pcm, int length);
    int FrameBytes() const { return m_frameBytes; }

private:
    std::string EncodeOne(const int16_t* samples);

    int m_type = 0;
    int m_frameBytes = 0;  // coded bytes of one frame, without the device head
    std::vector<int16_t> m_pending;
    uint8_t m_oddByte = 0;
    bool m_hasOdd = false;
    int m_imaPredictor = 0;
    int m_imaIndex = 0;
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
};

}  // namespace framekit
