// Live video of one channel of one vehicle, opened through the media
// library's exports alone and decoded through framekit without a window:
// the host's frame callback counts the frames and feeds a framekit play
// handle, which counts pictures and refused frames and knows the picture
// size. With a directory port the live handle's address request goes to
// that server (the built-in media simulator); without it to the one the
// login gave the media library.
//
// Threads: Start, Stop and Result on the host's thread; the callbacks on
// the media library's socket-pool thread (counters are atomics, the framekit
// handle is fed from that thread alone).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "framekit/framekit.h"
#include "streamio/StreamioApi.h"

namespace fleethost {

struct LiveResult {
    bool opened = false;
    int message = 1;              // first message of the live handle (0 connected; 1 none came)
    uint64_t frames = 0;          // video frames received (key and predicted)
    uint64_t keyFrames = 0;
    uint64_t decoded = 0;         // pictures out of the decoder
    uint64_t decodeErrors = 0;    // frames the decoder refused
    int width = 0;                // size of the first decoded picture
    int height = 0;
};

class LiveView {
public:
    LiveView();
    ~LiveView();
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    // false when the handle cannot be opened or started.
    bool Start(const std::string& devIdno, int channel, uint16_t dirPort);
    void Stop();
    LiveResult Result() const;

private:
    static int OnFrame(const char* frame, int length, int code, uint32_t lo, uint32_t hi, void* user);
    static int OnMessage(int code, void* user);

    STREAMIO_HANDLE m_handle = nullptr;
    FRAMEKIT_HANDLE m_play = nullptr;
    bool m_keyWait = true;
    std::atomic<int> m_message{1};
    std::atomic<bool> m_gotMessage{false};
    std::atomic<uint64_t> m_frames{0};
    std::atomic<uint64_t> m_keys{0};
    std::atomic<int> m_width{0};
    std::atomic<int> m_height{0};
    LiveResult m_final;
    bool m_stopped = false;
};

}  // namespace fleethost
