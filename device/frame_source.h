// The device program's media: a generated video encoded with libavcodec
// (H.264 through libx264, or MPEG-4 Part 2 where that encoder is missing),
// G.711 A-law audio from a generated tone, and a frame source that pushes
// both through the kit's encoder callbacks.  Talkback audio is decoded and
// played to a null sink (counted, not heard).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "unitlink.h"

namespace fleetdev {

struct EncodedPacket {
    bool key = false;
    std::string bytes;
};

class VideoEncoder {
public:
    VideoEncoder();
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder &) = delete;
    VideoEncoder &operator=(const VideoEncoder &) = delete;
    // width x height at fps, a key frame every gop frames.
    bool Open(int width, int height, int fps, int gop);
    // Encodes the next generated picture; a forced key frame when asked.
    bool Encode(bool forceKey, std::vector<EncodedPacket> &out);
    // The codec id of libavcodec in use (AVCodecID), 0 before Open.
    int CodecId() const { return m_codecId; }
    std::string CodecName() const { return m_name; }

private:
    void *m_ctx = nullptr;     // AVCodecContext
    void *m_frame = nullptr;   // AVFrame
    void *m_pkt = nullptr;     // AVPacket
    int64_t m_index = 0;
    int m_codecId = 0;
    std::string m_name;
};

// Decodes packets of a codec; returns the pictures produced (tests, checks).
int DecodeVideo(int codecId, const std::vector<std::string> &packets);

// 8 kHz G.711 A-law, 40 ms frames of a 440 Hz tone.
std::string AlawFrame(int64_t index);
uint8_t LinearToAlaw(int16_t pcm);
int16_t AlawToLinear(uint8_t a);

// Pushes frames into the encoder callbacks the kit registers.
class FrameSource {
public:
    explicit FrameSource(int fps = 25);
    ~FrameSource();
    bool Start(int type, int chn, int stream, KVO_AV_CALLBACK cb, void *user, void **handle);
    bool Stop(int type, int chn, int stream, void *handle);
    void RequestKey(int chn, int stream);
    bool StartTalk(int chn, KVO_AV_CALLBACK cb, void *user, void **handle);
    bool StopTalk(int chn, void *handle);
    // Talkback audio from the platform: decoded and dropped into the null sink.
    void Play(int chn, int len, const char *data);
    uint64_t PlayedSamples() const { return m_played.load(); }
    uint64_t VideoFramesPushed() const { return m_pushed.load(); }

private:
    struct Stream {
        int type = 0, chn = 0, stream = 0;
        KVO_AV_CALLBACK cb = nullptr;
        void *user = nullptr;
        VideoEncoder enc;
        bool open = false;
        std::atomic<bool> wantKey{true};
        int64_t frames = 0;
    };
    void Loop();
    int m_fps;
    std::mutex m_mutex;          // the stream table; never held while calling the kit
    std::map<int, Stream *> m_streams;
    std::thread m_thread;
    std::atomic<bool> m_run{false};
    std::atomic<uint64_t> m_played{0};
    std::atomic<uint64_t> m_pushed{0};
    int m_nextKey = 1;
};

// An adapter that serves media from a FrameSource; a device program derives
// its own adapter from it.
class MediaAdapter : public CKVONetWork {
public:
    bool StartAVEnc(int type, int chn, int stream, KVO_AV_CALLBACK cb, void *user, void **handle) override {
        return m_source.Start(type, chn, stream, cb, user, handle);
    }
    bool StopAVEnc(int type, int chn, int stream, void *handle) override {
        return m_source.Stop(type, chn, stream, handle);
    }
    bool AVEncIFrame(int chn, int stream) override {
        m_source.RequestKey(chn, stream);
        return true;
    }
    bool StartTalkback(int chn, KVO_AV_CALLBACK cb, void *user, void **handle) override {
        return m_source.StartTalk(chn, cb, user, handle);
    }
    bool StopTalkback(int chn, void *handle) override { return m_source.StopTalk(chn, handle); }
    void TalkDecoder(int chn, int len, kvo_uint64_t, const char *data, void *) override {
        m_source.Play(chn, len, data);
    }
    bool GetVideoParam(int, int, int &value) override {
        value = 1;   // H.264 or MPEG-4 elementary stream
        return true;
    }
    FrameSource &Source() { return m_source; }

private:
    FrameSource m_source;
};

}  // namespace fleetdev
