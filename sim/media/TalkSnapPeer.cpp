/*
 * Plays both servers a client meets when it talks, broadcasts or asks for a snapshot. The
 * directory handler answers with the media server's port; the client's connection there then
 * reaches OnSession, which sends the opening reply and any snapshot, and OnFrame, which records
 * later frames and answers them. The recorded lists and the picture are shared between the server
 * threads and the getters under m_mutex, while the mode, piece size, echo and codec are atomics
 * read as each request is served.
 */
#include "sim/media/TalkSnapPeer.h"

#include <cstring>

namespace sim {

namespace {

// Reads the two bytes at offset 6 in host byte order. A request shorter than 8 bytes gives 0,
// which OnSession never takes for a snapshot.
uint16_t SubTypeOf(const std::string& request) {
    uint16_t sub = 0;
    if (request.size() >= 8) memcpy(&sub, request.data() + 6, 2);
    return sub;
}

}  // namespace

TalkSnapPeer::TalkSnapPeer() = default;
TalkSnapPeer::~TalkSnapPeer() { Stop(); }

// The picture and the media handlers are in place before either server runs, so the first
// connection already finds them. If one server fails to start, Stop takes down the other.
bool TalkSnapPeer::Start() {
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_picture.empty()) m_picture = MakeJpegPicture(640, 480);
        if (m_picture.empty()) return false;
    }
    m_media.SetSessionHandler([this](MediaConn& c) { OnSession(c); });
    m_media.SetFrameHandler([this](MediaConn& c, const std::string& f) { OnFrame(c, f); });
    if (!m_media.Start() || !m_dir.Start()) {
        Stop();
        return false;
    }
    // The port is known only once the media server has started, so the directory handler is set
    // last and keeps its own copy.
    const uint16_t port = m_media.Port();
    m_dir.SetHandler([this, port](const DirDatagram& d) {
        DirReply r;
        r.bytes = FakeMediaServer::MakeAddrReply(FakeDirServer::SequenceOf(d.bytes), "127.0.0.1", "", "", "", port);
        // The audio codec follows the 204-byte record.
        const uint32_t codec = m_codec.load();
        // Writes bytes 252 to 255, past the 48-byte header and the record, so the address reply
        // must be at least 256 bytes long.
        memcpy(&r.bytes[48 + 204], &codec, 4);
        return std::vector<DirReply>{r};
    });
    return true;
}

// The directory goes first, so it stops naming a media server that is about to close.
void TalkSnapPeer::Stop() {
    m_dir.Stop();
    m_media.Stop();
}

void TalkSnapPeer::SetPicture(std::string jpeg) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_picture = std::move(jpeg);
}

std::vector<std::string> TalkSnapPeer::TalkFrames() {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_talk;
}

std::vector<std::string> TalkSnapPeer::BroadcastFrames() {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_broadcast;
}

std::vector<std::vector<BroadcastEntry>> TalkSnapPeer::DeviceLists() {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_lists;
}

std::vector<std::string> TalkSnapPeer::SnapshotRequests() {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_snapRequests;
}

// Five pieces give 3, 1, 0, 2, 4. Testing before the decrement lets the unsigned index finish at 0
// without wrapping.
std::vector<size_t> TalkSnapPeer::PieceOrder(size_t pieces) {
    std::vector<size_t> order;
    for (size_t i = pieces; i-- > 0;)
        if (i % 2) order.push_back(i);
    for (size_t i = 0; i < pieces; i += 2) order.push_back(i);
    return order;
}

void TalkSnapPeer::OnSession(MediaConn& c) {
    c.Send(FakeMediaServer::MakeMediaReply(c.request, 0));
    if (SubTypeOf(c.request) == 5 && c.RequestKind() == 1) SendSnapshot(c);
}

void TalkSnapPeer::SendSnapshot(MediaConn& c) {
    std::string pic;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_snapRequests.push_back(c.request);
        pic = m_picture;
    }
    const SnapMode mode = m_mode.load();
    if (mode == SnapMode::ServerError) {
        c.Send(FakeMediaServer::MakeFrame(15, ""));
        return;
    }
    const size_t piece = m_piece.load();
    // Rounds up: 2500 bytes in pieces of 1000 make 3, and substr cuts the last to 500. The setter
    // turns a piece size of 0 into 1, so the division holds.
    const size_t pieces = (pic.size() + piece - 1) / piece;
    std::string out;
    for (size_t i : PieceOrder(pieces)) {
        // A piece of another data kind first: the client must skip it.
        if (i == 0) out += FakeMediaServer::MakeDataFrame(0, 7, "not picture data");
        out += FakeMediaServer::MakeDataFrame(static_cast<uint32_t>(i * piece), 3, pic.substr(i * piece, piece));
    }
    // 0xFFFFFF00 plus 512 is 0x100000100, so an end computed in 32 bits would wrap round to 256.
    if (mode == SnapMode::Overrun)  // a piece whose end lies beyond 4 GB
        out += FakeMediaServer::MakeDataFrame(0xFFFFFF00u, 3, std::string(512, 'x'));
    if (mode != SnapMode::NeverEnds) out += FakeMediaServer::MakeFrame(14, "");
    c.Send(out);
    ++m_snapsSent;
}

void TalkSnapPeer::OnFrame(MediaConn& c, const std::string& f) {
    const int type = FakeMediaServer::FrameType(f);
    const uint32_t kind = c.RequestKind();
    if (kind == 3) {
        if (type != 12 && type != 4) return;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_talk.push_back(f);
        }
        if (m_echo.load()) c.Send(f);
    } else if (kind == 4) {
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_broadcast.push_back(f);
        }
        if (type != 22 || f.size() < 12) return;
        uint32_t n;
        memcpy(&n, f.data() + 8, 4);
        std::vector<BroadcastEntry> list;
        std::string status;
        // Both the stated count and the frame's real length bound the loop: a 100-byte frame
        // yields at most two entries (12 + 2 * 44), whatever count it claims.
        for (uint32_t i = 0; i < n && 12 + (i + 1) * 44 <= f.size(); ++i) {
            const char* e = f.data() + 12 + i * 44;
            BroadcastEntry b;
            // A name may fill all 32 bytes with no terminator, hence strnlen.
            b.device.assign(e, strnlen(e, 32));
            memcpy(&b.channel, e + 32, 4);
            list.push_back(b);
            std::string entry(e, 44);
            const uint32_t one = 1;
            memcpy(&entry[36], &one, 4);
            status += FakeMediaServer::MakeFrame(23, entry);
        }
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_lists.push_back(std::move(list));
        }
        c.Send(status);
    }
}

}  // namespace sim
