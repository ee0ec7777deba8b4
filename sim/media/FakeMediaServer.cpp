/*
 * Accepts TCP clients on a loopback port and gives each its own thread, which reads four bytes to
 * tell an HTTP-style line, an RTSP request and a binary 48-byte header apart. That thread records
 * the request, runs the session handler or the default answer, then reads "@@@" frames until the
 * peer closes or the server stops. One mutex guards the handlers, the scripted data and the
 * recorded traffic; sessions copy what they need under it and send after releasing it. Reads wake
 * every 20 ms to check the stop flag, which lets Stop join the threads. The remaining functions
 * build the replies, frames, JT/T 1078 packets and live streams that are sent.
 */
#include "sim/media/FakeMediaServer.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/net/Socket.h"

namespace sim {

namespace {

// Copies in host byte order, so the field is little-endian on a little-endian host. The string
// must already hold at + 4 bytes.
void putU32(std::string& s, size_t at, uint32_t v) { memcpy(&s[at], &v, 4); }

// A null text leaves the field untouched. Otherwise strncpy fills all max bytes, padding with
// zeros, so at + max must lie inside the string. Callers pass one less than the field size to keep
// a final zero.
void putText(std::string& s, size_t at, const char* t, size_t max) {
    if (t) strncpy(&s[at], t, max);
}

// Reads exactly n bytes; false when the peer closed or the server stops.
bool readN(int fd, char* out, size_t n, const std::atomic<bool>& stop) {
    size_t got = 0;
    while (got < n) {
        if (stop) return false;
        pollfd p{fd, POLLIN, 0};
        // The short timeout brings the loop back to the stop check even when the peer stays
        // silent.
        int r = poll(&p, 1, 20);
        if (r < 0) return false;
        if (r == 0) continue;
        // recv may deliver less than asked for, so the loop continues from got; 0 means the peer
        // closed.
        ssize_t k = recv(fd, out + got, n - got, 0);
        if (k <= 0) return false;
        got += static_cast<size_t>(k);
    }
    return true;
}

}  // namespace

bool MediaConn::Read(char* out, size_t n) { return server && readN(fd, out, n, server->m_stop); }

bool MediaConn::Send(const std::string& bytes, size_t piece, int gapUs) {
    size_t off = 0;
    while (off < bytes.size()) {
        // With piece 1000, 2500 bytes go out as 1000, 1000 and 500. If send takes less than n, the
        // next piece starts where it left off.
        size_t n = piece ? std::min(piece, bytes.size() - off) : bytes.size() - off;
        // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE and end the whole
        // process.
        ssize_t k = send(fd, bytes.data() + off, n, MSG_NOSIGNAL);
        if (k <= 0) return false;
        off += static_cast<size_t>(k);
        if (gapUs && off < bytes.size()) std::this_thread::sleep_for(std::chrono::microseconds(gapUs));
        if (server && server->m_stop) return false;
    }
    return true;
}

uint32_t MediaConn::RequestKind() const {
    // The word sits right behind the 48-byte header, so 52 bytes are the least that hold it.
    if (http || request.size() < 52) return 0;
    uint32_t k;
    memcpy(&k, request.data() + 48, 4);
    return k;
}

FakeMediaServer::FakeMediaServer() = default;
FakeMediaServer::~FakeMediaServer() { Stop(); }

bool FakeMediaServer::Start() {
    platform::net::SocketOptions o;
    o.nonBlocking = false;
    // Port 0 lets the system pick a free port, which LocalPort then reads back.
    m_listen = platform::net::ListenTcp(platform::net::Loopback(0), 1024, o);
    if (m_listen < 0) return false;
    m_port = platform::net::LocalPort(m_listen);
    // Cleared before the thread starts; after an earlier Stop the accept loop would otherwise end
    // at once.
    m_stop = false;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void FakeMediaServer::Stop() {
    m_stop = true;
    // The accept thread goes first, so that no session thread can be added once the list is taken
    // below.
    if (m_acceptThread.joinable()) m_acceptThread.join();
    std::list<std::thread> threads;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        // Taken out under the lock but joined outside it: a session thread locks m_mutex to
        // deregister its socket, and joining with the lock held would deadlock. A session handler
        // that loops must watch Stopping(), or the join never returns.
        threads.swap(m_threads);
    }
    for (auto& t : threads)
        if (t.joinable()) t.join();
    if (m_listen >= 0) close(m_listen);
    m_listen = -1;
}

// Serve copies the handler once a request is read, so a session already past that point keeps the
// one it has.
void FakeMediaServer::SetSessionHandler(SessionHandler h) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_session = std::move(h);
}

void FakeMediaServer::SetFrameHandler(FrameHandler h) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_frame = std::move(h);
}

void FakeMediaServer::SetStream(std::string bytes, size_t piece, int gapUs) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_stream = std::move(bytes);
    m_streamPiece = piece;
    m_streamGapUs = gapUs;
}

void FakeMediaServer::SetLiveFrames(std::vector<std::string> frames, int gapUs) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_live = std::move(frames);
    m_liveGapUs = gapUs;
}

void FakeMediaServer::DropConnections() {
    std::lock_guard<std::mutex> lk(m_mutex);
    // Only shuts the sockets down. The owning thread then sees the end of the stream and closes
    // the descriptor itself, so each has one closer.
    for (int fd : m_fds) shutdown(fd, SHUT_RDWR);
}

void FakeMediaServer::SetQueryReply(std::string data) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_queryReply = std::move(data);
}

std::vector<std::string> FakeMediaServer::Requests() {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_requests;
}

bool FakeMediaServer::WaitRequests(size_t n, uint32_t realMs) {
    std::unique_lock<std::mutex> lk(m_mutex);
    // Counts all recorded requests, not just new ones. A request is recorded before its answer is
    // sent, so a true result does not mean the client was answered.
    return m_cond.wait_for(lk, std::chrono::milliseconds(realMs), [&] { return m_requests.size() >= n; });
}

std::vector<std::string> FakeMediaServer::Frames() {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_frames;
}

bool FakeMediaServer::WaitFrames(size_t n, uint32_t realMs) {
    std::unique_lock<std::mutex> lk(m_mutex);
    return m_cond.wait_for(lk, std::chrono::milliseconds(realMs), [&] { return m_frames.size() >= n; });
}

void FakeMediaServer::AcceptLoop() {
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        // Turns off Nagle's algorithm, so small pieces leave without waiting for earlier ones to
        // be acknowledged.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        ++m_accepted;
        auto c = std::make_shared<MediaConn>();
        c->fd = fd;
        c->server = this;
        std::lock_guard<std::mutex> lk(m_mutex);
        // The lambda holds its own shared_ptr, which keeps the connection object alive as long as
        // the thread. Finished threads stay in the list until Stop joins them.
        m_threads.emplace_back([this, c] { Serve(c); });
    }
}

void FakeMediaServer::Serve(std::shared_ptr<MediaConn> c) {
    ++m_open;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_fds.push_back(c->fd);
    }
    char first[4];
    bool ok = readN(c->fd, first, 4, m_stop);
    const bool rtsp = ok && (memcmp(first, "OPTI", 4) == 0 || memcmp(first, "DESC", 4) == 0);
    if (ok && (memcmp(first, "GET ", 4) == 0 || rtsp)) {
        c->http = !rtsp;
        c->rtsp = rtsp;
        c->request.assign(first, 4);
        char ch;
        // Reads one byte at a time so that nothing behind the blank line is consumed. A request
        // that reaches 4096 bytes without one is accepted as it stands; a peer that closes earlier
        // makes ok false.
        while (c->request.size() < 4096 && c->request.find("\r\n\r\n") == std::string::npos &&
               (ok = readN(c->fd, &ch, 1, m_stop)))
            c->request += ch;
    } else if (ok) {
        std::string head(first, 4);
        head.resize(48);
        ok = readN(c->fd, &head[4], 44, m_stop);
        uint32_t total = 0;
        if (ok) memcpy(&total, &head[8], 4);
        // The length at offset 8 includes the header: 52 means 4 more payload bytes, 48 means
        // none. The range is checked before the resize, so a bad length cannot cause a huge
        // allocation.
        if (ok && total >= 48 && total <= 65536) {
            c->request = head;
            c->request.resize(total);
            ok = readN(c->fd, &c->request[48], total - 48, m_stop);
        } else {
            ok = false;
        }
    }
    SessionHandler sh;
    FrameHandler fh;
    if (ok) {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_requests.push_back(c->request);
        // Copied so that the handlers run without the lock; one that calls Requests() or a setter
        // would otherwise deadlock on this non-recursive mutex.
        sh = m_session;
        fh = m_frame;
    }
    m_cond.notify_all();
    if (ok) {
        if (sh)
            sh(*c);
        else
            DefaultSession(*c);
    }
    // Frames from the client until it closes.
    while (ok && !m_stop) {
        char h[8];
        if (!readN(c->fd, h, 8, m_stop)) break;
        // A mismatch drops all eight bytes and tries the next eight.
        if (memcmp(h, "@@@", 3) != 0) continue;  // not in step: skip
        uint16_t low;
        memcpy(&low, h + 6, 2);
        uint32_t len = low;
        // Bytes 6-7 hold the low half of the length. If the top two bits of byte 5 are clear,
        // bytes 3-4 hold the high half: byte 3 = 1 with low 0x1170 gives 70000. Otherwise bytes
        // 3-4 are filler and must be ignored.
        if (!(static_cast<uint8_t>(h[5]) & 0xC0)) len |= uint32_t(uint8_t(h[3]) | uint8_t(h[4]) << 8) << 16;
        // The length counts the 8 header bytes. Anything below that or above 1 MiB ends the
        // connection.
        if (len < 8 || len > (1u << 20)) break;
        std::string f(h, 8);
        f.resize(len);
        if (len > 8 && !readN(c->fd, &f[8], len - 8, m_stop)) break;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_frames.push_back(f);
        }
        m_cond.notify_all();
        if (fh)
            fh(*c, f);
        else
            DefaultFrame(*c, f);
    }
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        // Removed before close: the system may reuse the number at once, and DropConnections would
        // then shut down a stranger's socket.
        m_fds.erase(std::remove(m_fds.begin(), m_fds.end(), c->fd), m_fds.end());
    }
    close(c->fd);
    --m_open;
}

void FakeMediaServer::DefaultSession(MediaConn& c) {
    if (c.http) {
        std::string s;
        size_t piece;
        int gap;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            s = m_stream;
            piece = m_streamPiece;
            gap = m_streamGapUs;
        }
        // The return value is not needed: if the peer is gone, the read loop in Serve finds out
        // next.
        c.Send(s, piece, gap);
        return;
    }
    // The acceptance goes out ahead of any live or query frames.
    c.Send(MakeMediaReply(c.request, 0));
    if (c.RequestKind() == 1 || c.RequestKind() == 2) {
        std::vector<std::string> live;
        int gap;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            live = m_live;
            gap = m_liveGapUs;
        }
        for (const auto& f : live) {
            if (!c.Send(f)) break;
            if (gap) std::this_thread::sleep_for(std::chrono::microseconds(gap));
        }
    }
    if (c.RequestKind() == 6) {
        std::string reply;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            reply = m_queryReply;
        }
        // Joined into one buffer, so the end-of-data frame directly follows the data.
        c.Send(MakeDataFrame(0, 23, reply) + MakeFrame(14, ""));
    }
}

void FakeMediaServer::DefaultFrame(MediaConn& c, const std::string& f) {
    // Serial data comes back as it went: type 29 {port, 0, data} -> type 16 {port, 33, data}.
    if (FrameType(f) == 29 && f.size() >= 16) {
        uint32_t port;
        memcpy(&port, f.data() + 8, 4);
        // Data starts at 16, behind the 8-byte frame header and two words. A frame of exactly 16
        // bytes is echoed with empty data.
        c.Send(MakeDataFrame(port, 33, f.substr(16)));
    }
}

FakeDirServer::Handler FakeMediaServer::DirHandler(bool jt1078, const char* path1, int number, const char* path2) {
    // Everything is captured by value, so the handler does not depend on the caller's texts. The
    // port is read here, so call this after Start; before it the replies would name port 0.
    const uint16_t port = m_port;
    std::string p1 = path1 ? path1 : "", p2 = path2 ? path2 : "";
    return [=](const DirDatagram& d) {
        DirReply r;
        r.bytes = MakeAddrReply(FakeDirServer::SequenceOf(d.bytes), "127.0.0.1", "", "", "", port, jt1078, p1.c_str(),
                                number, p2.c_str(), jt1078);
        return std::vector<DirReply>{r};
    };
}

std::string FakeMediaServer::MakeAddrReply(uint16_t seq, const char* text132, const char* text164, const char* lan,
                                           const char* lan2, uint16_t port, bool extended, const char* path1,
                                           int number, const char* path2, bool jt1078) {
    // With the header the reply is 256 or 480 bytes, which is also the length written at offset 8.
    const size_t payloadLen = extended ? 432 : 208;
    std::string out(48 + payloadLen, '\0');
    out[0] = 0x23;
    out[1] = 0x08;
    memcpy(&out[2], &seq, 2);
    out[5] = 3;
    uint16_t sub = 2;
    memcpy(&out[6], &sub, 2);
    putU32(out, 8, static_cast<uint32_t>(out.size()));
    const size_t p = 48;
    putText(out, p + 4, lan, 63);
    // The second text shares the 64-byte LAN field, right behind the first one's terminator. An
    // 11-character lan puts lan2 at payload offset 16 with room for 51 characters, ending before
    // the final zero at 67. With lan2 given, lan may have at most 62 characters.
    if (lan && lan2 && *lan2) putText(out, p + 4 + strlen(lan) + 1, lan2, 62 - strlen(lan));
    putText(out, p + 132, text132, 31);
    putText(out, p + 164, text164, 31);
    memcpy(&out[p + 198], &port, 2);
    if (extended) {
        putText(out, p + 368, path1, 31);
        // The extended fields adjoin: 128 bytes from 240, 32 from 368, then the two flag bytes at
        // 400.
        putText(out, p + 240, path2, 127);
        out[p + 400] = static_cast<char>(number);
        out[p + 401] = jt1078 ? 1 : 0;
    }
    return out;
}

std::string FakeMediaServer::MakeMediaReply(const std::string& request, uint8_t result) {
    std::string out(48, '\0');
    // Starting from the request's own header returns its other fields, such as the sequence,
    // unchanged. A request shorter than 48 bytes gets a zeroed header.
    if (request.size() >= 48) out.assign(request.data(), 48);
    out[4] = static_cast<char>(result);
    uint16_t sub = 0;
    memcpy(&sub, &out[6], 2);
    // The answer's code is the request's code plus one.
    sub = static_cast<uint16_t>(sub + 1);
    memcpy(&out[6], &sub, 2);
    putU32(out, 8, 48);
    return out;
}

std::string FakeMediaServer::MakeFrame(int type, const std::string& content) {
    std::string f(8, '\0');
    const uint32_t total = static_cast<uint32_t>(8 + content.size());
    f[0] = f[1] = f[2] = '@';
    // The 0x40 bit marks the short form, whose length fits bytes 6-7. From 65536 on the bit stays
    // clear and bytes 3-4 carry the upper half, as Serve decodes it.
    if (total < 65536) {
        f[3] = 'd';
        f[4] = 'c';
        f[5] = static_cast<char>((type & 0x3F) | 0x40);
    } else {
        f[3] = static_cast<char>(total >> 16);
        f[4] = static_cast<char>(total >> 24);
        f[5] = static_cast<char>(type & 0x3F);
    }
    uint16_t low = static_cast<uint16_t>(total);
    memcpy(&f[6], &low, 2);
    return f + content;
}

std::string FakeMediaServer::MakeDataFrame(uint32_t word0, uint32_t word1, const std::string& data) {
    std::string c(8, '\0');
    putU32(c, 0, word0);
    putU32(c, 4, word1);
    return MakeFrame(16, c + data);
}

int FakeMediaServer::FrameType(const std::string& frame) {
    // The mask removes the form bits, so short and long frames report the same type; -1 means too
    // short to tell.
    return frame.size() >= 6 ? (static_cast<uint8_t>(frame[5]) & 0x3F) : -1;
}

std::string MakeLiveFrame(int type, int channel, uint64_t stamp, const std::string& bytes) {
    std::string head(16, '\0');
    putU32(head, 0, static_cast<uint32_t>(channel));
    // The stamp is split into two 32-bit words, low first; the word at 4 stays zero.
    putU32(head, 8, static_cast<uint32_t>(stamp));
    putU32(head, 12, static_cast<uint32_t>(stamp >> 32));
    return FakeMediaServer::MakeFrame(type, head + bytes);
}

std::string MakeMediaHead(uint32_t videoCodec, uint32_t audioType, uint8_t resolution) {
    std::string h(284, '\0');
    putU32(h, 0, 0x40000001);
    putU32(h, 4, videoCodec);
    putU32(h, 8, audioType);
    h[100] = static_cast<char>(resolution);
    return h;
}

bool IsKeyAccessUnit(const std::string& au) {
    const auto nals = SplitNalUnits(au);
    for (const auto& n : nals) {
        if (n.size() < 5) continue;
        // Index 4 is the first byte after the 4-byte start code that SplitNalUnits puts in front
        // of each unit.
        const uint8_t b = static_cast<uint8_t>(n[4]);
        if ((b & 0x1F) == 5) return true;                             // H.264 IDR
        const int t = (b >> 1) & 0x3F;
        // H.265 keeps the type in bits 1-6: 0x26 gives 19, a key picture. The 0x81 test needs the
        // outer bits clear, which rules out an H.264 slice byte such as 0x21 that would otherwise
        // read as type 16.
        if ((b & 0x81) == 0 && t >= 16 && t <= 21) return true;       // H.265 IRAP
    }
    return false;
}

std::vector<std::string> MakeLiveStream(const std::vector<std::string>& aus, int channel, uint32_t videoCodec) {
    std::vector<std::string> out;
    out.push_back(MakeLiveFrame(0, channel, 0, MakeMediaHead(videoCodec, 10, 2)));
    uint64_t stamp = 1000000;
    for (const auto& au : aus) {
        out.push_back(MakeLiveFrame(IsKeyAccessUnit(au) ? 1 : 2, channel, stamp, au));
        stamp += 40000;
    }
    return out;
}

std::string MakeJTPacket(const JTPacket& p, const std::string& body) {
    std::string s = "01cd";
    s += static_cast<char>(p.version << 6);
    s += static_cast<char>(p.payloadType & 0x7F);
    s += static_cast<char>(p.sequence >> 8);
    s += static_cast<char>(p.sequence);
    const uint8_t sim[6] = {0x01, 0x38, 0x00, 0x13, 0x80, 0x00};
    s.append(reinterpret_cast<const char*>(sim), 6);
    s += static_cast<char>(p.channel);
    // Data type goes in the high nibble, position in the low one: the middle packet of a P frame
    // gives 0x13.
    s += static_cast<char>(p.dataType << 4 | (p.subPacket & 0x0F));
    // The header length depends on the data type: 30 bytes for video, 26 for audio, which has no
    // intervals, and 18 for data, which has no stamp either.
    if (p.dataType <= 3)
        for (int i = 7; i >= 0; --i) s += static_cast<char>(p.stampMs >> (8 * i));
    if (p.dataType <= 2) s.append("\x00\x28\x00\x28", 4);  // both intervals
    // The length field has 16 bits, so a body must stay below 65536 bytes.
    const uint16_t n = static_cast<uint16_t>(body.size());
    s += static_cast<char>(n >> 8);
    s += static_cast<char>(n);
    return s + body;
}

std::string MakeJTFrame(JTPacket p, const std::string& frame, size_t maxBody) {
    if (frame.size() <= maxBody) {
        p.subPacket = 0;
        return MakeJTPacket(p, frame);
    }
    std::string out;
    // With maxBody 950, 2000 bytes become bodies of 950, 950 and 100, marked 1, 3 and 2. maxBody
    // must be above zero or the offset would not advance.
    for (size_t off = 0; off < frame.size(); off += maxBody) {
        const bool first = off == 0, last = off + maxBody >= frame.size();
        p.subPacket = first ? 1 : last ? 2 : 3;
        out += MakeJTPacket(p, frame.substr(off, maxBody));
        // p is a copy, so the caller's sequence does not move; before the next frame the caller
        // must add the number of packets itself.
        ++p.sequence;
    }
    return out;
}

std::vector<std::string> SplitNalUnits(const std::string& s) {
    std::vector<std::string> out;
    std::vector<std::pair<size_t, size_t>> starts;  // (start code position, payload position)
    for (size_t i = 0; i + 3 <= s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            // A zero before the 3-byte code belongs to a 4-byte start code, not to the previous
            // unit. In 00 00 00 01 67 00 00 01 68 the codes start at 0 and 5 and the payloads at 4
            // and 8.
            size_t sc = (i > 0 && s[i - 1] == 0) ? i - 1 : i;
            starts.push_back({sc, i + 3});
            i += 2;
        }
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        // A unit ends where the next start code begins, the last one at the end of the input.
        // Bytes before the first code are dropped.
        size_t end = k + 1 < starts.size() ? starts[k + 1].first : s.size();
        out.push_back(std::string("\x00\x00\x00\x01", 4) + s.substr(starts[k].second, end - starts[k].second));
    }
    return out;
}

}  // namespace sim
