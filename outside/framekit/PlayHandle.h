// One play handle: a video decoder, the current picture (the frame sink),
// the display in a host window, audio of the stream, the host's callbacks,
// and for file playback (stream mode 1) a bounded frame queue played by a
// playback thread of its own, paced by the frames' stamps.
//
// Threads: Input runs on the caller's thread; in stream mode 0 it decodes
// there, in mode 1 the playback thread decodes. Every decode and every
// callback runs under the handle's recursive lock m_lock, so a callback may
// call the handle's getters. Close stops the playback thread first.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framekit/AudioCodec.h"
#include "framekit/AudioDevice.h"
#include "framekit/FrameWriter.h"
#include "framekit/VideoDecoder.h"
#include "framekit/VideoView.h"
#include "framekit/framekit.h"

namespace framekit {

class PlayHandle {
public:
    PlayHandle();
    ~PlayHandle();
    PlayHandle(const PlayHandle&) = delete;
    PlayHandle& operator=(const PlayHandle&) = delete;

    void SetDecoderThreads(int n) { m_decoder.SetThreads(n); }
    int OpenStream(int bufferSize);
    int CloseStream();
    int SetWindow(void* window, int cell = 0, int cells = 1);
    void SetDisplayCallBack(void* user, FRAMEKIT_DisplayCallBack cb);
    void SetDecCallBack(void* user, FRAMEKIT_DecCallBack cb);
    void SetUsrDataCallBack(void* object, FRAMEKIT_UsrDataCallBack cb);
    int SetStreamMode(int mode);
    int Input(const char* data, int length, int type, uint64_t stampUs);
    int Reset();
    void SetDelay(int minMs, int maxMs);
    void AdjustWindow();
    int PlaySound(bool on);
    void SetVolume(uint16_t volume);
    int CaptureBmp(const char* path);
    int CaptureJpeg(const char* path);
    int Flash();
    int ShowOsd(int x, int y, const char* text, uint32_t rgb, int pointSize);
    int GetImage(uint8_t* buf, int size, int* width, int* height);
    void GetStats(FRAMEKIT_PLAY_STATS* out);

    // File playback.
    int Pause(bool pause);
    int SetRate(int rate);
    int SetIFrameOnly(bool on);
    int SeekIFrame(uint64_t stampUs);
    uint64_t PlayStamp();
    uint64_t QueuedVideoFrames();
    uint64_t MaxQueuedStamp();
    int StepOne();
    int StartRecord(const char* path);
    int StopRecord();
    bool IsRecording();

    VideoSurface& Surface() { return m_surface; }

private:
    struct QueuedFrame {
        int type;
        uint64_t stamp;
        std::string bytes;
    };
    int Process(const uint8_t* data, int length, int type, uint64_t stampUs);
    int ProcessVideo(const uint8_t* data, int length, int type, uint64_t stampUs);
    void ProcessAudio(const uint8_t* data, int length);
    void OnPicture(const struct AVFrame* f, uint64_t stampUs);
    void StartPlayer();
    void StopPlayer();
    void PlayerLoop();

    std::recursive_mutex m_lock;
    bool m_open = false;
    int m_bufferSize = 2 * 1024 * 1024;
    int m_mode = 0;
    VideoDecoder m_decoder;
    RgbConverter m_rgb;
    std::vector<uint8_t> m_image;
    int m_width = 0, m_height = 0;
    bool m_keyWait = true;
    uint64_t m_shownStamp = 0;
    VideoSurface m_surface;
    void* m_dispUser = nullptr;
    FRAMEKIT_DisplayCallBack m_dispCB = nullptr;
    void* m_decUser = nullptr;
    FRAMEKIT_DecCallBack m_decCB = nullptr;
    void* m_dataObject = nullptr;
    FRAMEKIT_UsrDataCallBack m_dataCB = nullptr;
    int m_delayMin = 0, m_delayMax = 0;
    AudioDecoder m_audio;
    std::unique_ptr<AudioOutput> m_output;
    std::vector<int16_t> m_pcm;
    bool m_sound = false;
    uint16_t m_volume = 0xFFFF;
    FRAMEKIT_PLAY_STATS m_stats{};
    FrameWriter m_record;

    // File playback, under m_queueMutex (never held together with m_lock).
    std::mutex m_queueMutex;
    std::condition_variable m_queueCond;
    std::deque<QueuedFrame> m_queue;
    size_t m_queuedBytes = 0;
    uint64_t m_queuedVideo = 0;
    bool m_paused = false;
    int m_step = 0;
    int m_rate = 1;
    bool m_iframeOnly = false;
    bool m_stopPlayer = false;
    bool m_rebase = true;
    std::thread m_player;
};

}  // namespace framekit
