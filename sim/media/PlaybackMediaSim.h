// The media server's side of remote playback, for tests, benchmarks and the
// host program: a directory server that names a media server, and that media
// server playing back the recordings of a fleetsim::RecordStore (the same
// recordings the data server's searches list) as PlaybackRecording streams.
// It takes the single-file request (624 bytes) and the extended multi-file
// request (sub type 36, names joined by ';'), sends each file's recording
// head and then its frames from the asked start, and obeys the client's
// control frames by what it sends next: pause stops the stream, a seek moves
// it to the first key frame at or after the position (past the end: end of
// data), a forward rate speeds it up, key-frame and backward modes send key
// frames only (backward: in backward order). It can fail in the middle: an
// error frame (type 15) or a dropped link at a position, for the first
// sessions only.
//
// Pacing: unpaced by default (as fast as the link takes it); SetPace(s)
// keeps the stream at most a second ahead of s times real time x the rate.
//
// Threads: Start, Stop and the setters on the owner's thread; each session
// runs on a thread of the media server.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/media/FakeDirServer.h"
#include "sim/media/FakeMediaServer.h"
#include "sim/media/PlaybackRecording.h"

namespace sim {

class PlaybackMediaSim {
public:
    struct Control {
        int type;       // 21 control, 27 buffer report
        uint32_t a;     // control kind / seconds
        uint32_t b;     // value
    };
    struct Sent {
        uint32_t index;
        uint32_t code;
        uint64_t stamp;
        std::string bytes;
    };

    explicit PlaybackMediaSim(std::shared_ptr<const fleetsim::RecordStore> store,
                              const PlaybackClipOptions& options = {});
    ~PlaybackMediaSim();
    PlaybackMediaSim(const PlaybackMediaSim&) = delete;
    PlaybackMediaSim& operator=(const PlaybackMediaSim&) = delete;

    // Encodes the clip and starts both servers; false when libx264 or a port
    // is not available.
    bool Start();
    void Stop();
    uint16_t DirPort() const { return m_dir.Port(); }
    FakeMediaServer& Media() { return m_media; }
    FakeDirServer& Dir() { return m_dir; }

    void SetPace(double speed);
    // The first `sessions` sessions fail once they reach `atMs`: with an
    // error frame, or by dropping the link.
    void FailAt(uint32_t atMs, int sessions = 1, bool errorFrame = true);
    // Keeps what the sessions sent (for comparisons; off by default).
    void KeepSent(bool on);

    // The recording the store holds under a device and name, as played back.
    std::shared_ptr<const PlaybackRecording> Recording(const std::string& device, const std::string& name);
    std::shared_ptr<const PlaybackClip> Clip() const { return m_clip; }

    // Requests (48-byte header and payload) of every session, in order.
    std::vector<std::string> Requests() { return m_media.Requests(); }
    std::vector<Control> Controls();
    std::vector<Sent> SentFrames();
    int Sessions() const { return m_media.Accepted(); }
    // Starts (ms) that sessions were asked for, in order.
    std::vector<uint32_t> Starts();

private:
    void Serve(MediaConn& c);

    std::shared_ptr<const fleetsim::RecordStore> m_store;
    PlaybackClipOptions m_options;
    std::shared_ptr<const PlaybackClip> m_clip;
    FakeDirServer m_dir;
    FakeMediaServer m_media;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<const PlaybackRecording>> m_cache;
    double m_pace = 0;
    uint32_t m_failAtMs = 0;
    int m_failSessions = 0;
    bool m_failErrorFrame = true;
    bool m_keepSent = false;
    std::vector<Control> m_controls;
    std::vector<Sent> m_sent;
    std::vector<uint32_t> m_starts;
};

}  // namespace sim
