// The media server's side of talkback, broadcast and snapshots, for the
// media library's tests, its benchmark and the host program: a directory
// server that names a media server, and that media server answering
//   - talkback (request kind 3): records every frame it receives and sends
//     the audio back (the head and each audio frame as they came);
//   - broadcast (kind 4): records each device list (type 22) and answers
//     every listed device with a status frame (type 23, status 1);
//   - snapshots (sub type 5, kind 1): the picture (by default a real JPEG
//     made with libavcodec) in type-16 pieces {offset, 3, bytes}, sent out
//     of order, then type 14; or, as set, a server error (type 15), a
//     picture that never ends, or a piece that overruns the picture.
// Everything on 127.0.0.1 with ephemeral ports.
//
// Threads: Start, Stop and the setters on the owner's thread; the servers
// answer on their own threads; the getters from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim/media/FakeDirServer.h"
#include "sim/media/FakeMediaServer.h"

namespace sim {

struct BroadcastEntry {
    std::string device;
    uint32_t channel = 0;
    bool operator==(const BroadcastEntry& o) const { return device == o.device && channel == o.channel; }
};

class TalkSnapPeer {
public:
    enum class SnapMode { Complete, ServerError, NeverEnds, Overrun };

    TalkSnapPeer();
    ~TalkSnapPeer();
    TalkSnapPeer(const TalkSnapPeer&) = delete;
    TalkSnapPeer& operator=(const TalkSnapPeer&) = delete;

    // Makes the picture (when none was set) and starts both servers.
    bool Start();
    void Stop();
    uint16_t DirPort() const { return m_dir.Port(); }
    FakeMediaServer& Media() { return m_media; }
    FakeDirServer& Dir() { return m_dir; }

    void SetPicture(std::string jpeg);
    const std::string& Picture() const { return m_picture; }
    void SetSnapMode(SnapMode m) { m_mode = m; }
    // Bytes per picture piece (default 1000).
    void SetPieceSize(size_t n) { m_piece = n ? n : 1; }
    // Sends the talkback audio back (default on).
    void SetEcho(bool on) { m_echo = on; }
    // The audio codec the address reply names (0: none, the client takes 1).
    void SetAudioCodec(uint32_t codec) { m_codec = codec; }

    // Talkback frames received (types 12 and 4), in order.
    std::vector<std::string> TalkFrames();
    // Every frame received on broadcast sessions, in order.
    std::vector<std::string> BroadcastFrames();
    // Device lists received, in order.
    std::vector<std::vector<BroadcastEntry>> DeviceLists();
    // Media requests (48-byte header and record) of snapshot sessions.
    std::vector<std::string> SnapshotRequests();
    int SnapshotsSent() const { return m_snapsSent.load(); }

    // The order the pieces of a picture of `pieces` pieces are sent in: the
    // odd ones from the last down, then the even ones upwards.
    static std::vector<size_t> PieceOrder(size_t pieces);

private:
    void OnSession(MediaConn& c);
    void OnFrame(MediaConn& c, const std::string& frame);
    void SendSnapshot(MediaConn& c);

    FakeDirServer m_dir;
    FakeMediaServer m_media;
    std::mutex m_mutex;
    std::string m_picture;
    std::atomic<SnapMode> m_mode{SnapMode::Complete};
    std::atomic<size_t> m_piece{1000};
    std::atomic<bool> m_echo{true};
    std::atomic<uint32_t> m_codec{0};
    std::vector<std::string> m_talk;
    std::vector<std::string> m_broadcast;
    std::vector<std::vector<BroadcastEntry>> m_lists;
    std::vector<std::string> m_snapRequests;
    std::atomic<int> m_snapsSent{0};
};

}  // namespace sim
