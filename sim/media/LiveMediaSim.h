// Live video of one simulated vehicle for the host program: a directory
// server that names a media server, and that media server speaking RTSP
// (RtspScript) with a real libx264 clip looped for a given time, 25 pictures
// a second. Everything on 127.0.0.1 with ephemeral ports.
//
// Threads: Start and Stop on the owner's thread; the servers run their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "sim/media/FakeDirServer.h"
#include "sim/media/FakeMediaServer.h"
#include "sim/media/RtspScript.h"

namespace sim {

class LiveMediaSim {
public:
    LiveMediaSim();
    ~LiveMediaSim();
    LiveMediaSim(const LiveMediaSim&) = delete;
    LiveMediaSim& operator=(const LiveMediaSim&) = delete;

    // Encodes the clip and starts both servers; false when the encoder or a
    // port is not available.
    bool Start(double seconds, int width = 352, int height = 288);
    void Stop();
    // The directory server the live handle's address request goes to.
    uint16_t DirPort() const { return m_dir.Port(); }
    int PicturesPlanned() const { return m_pictures; }
    int KeyPicturesPlanned() const { return m_keys; }
    int Sessions() const { return m_media.Accepted(); }

private:
    FakeDirServer m_dir;
    FakeMediaServer m_media;
    RtspScript m_script;
    int m_pictures = 0;
    int m_keys = 0;
};

}  // namespace sim
