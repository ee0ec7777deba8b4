/*
 * Answers an RTSP client from preset values and streams prepared chunks after PLAY; helpers cut
 * encoded pictures into RTP packets. Handler gives an RTSP connection to Run, which separates
 * requests from interleaved client packets and passes the requests to Reply. An accepted PLAY
 * starts a thread that writes the chunks. m_mutex guards settings and logs, with m_cond waking the
 * Wait methods, while m_writeLock keeps replies, chunks and SendNow from mixing their bytes. Run
 * waits for the stream thread before it returns, because that thread writes through Run's
 * connection.
 */
#include "sim/media/RtspScript.h"

#include <strings.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace sim {

namespace {

// The condition runs with m held and is tested before the first wait, so one that already holds
// returns at once. False means the time ran out.
bool WaitUntil(std::mutex& m, std::condition_variable& cv, uint32_t realMs, const std::function<bool()>& ok) {
    std::unique_lock<std::mutex> lk(m);
    return cv.wait_for(lk, std::chrono::milliseconds(realMs), ok);
}

}  // namespace

std::string MakeRtpPacket(uint8_t payloadType, bool marker, uint16_t seq, uint64_t stamp, const std::string& payload) {
    std::string p(12, '\0');
    p[0] = static_cast<char>(0x80);
    p[1] = static_cast<char>((marker ? 0x80 : 0) | (payloadType & 0x7F));
    p[2] = static_cast<char>(seq >> 8);
    p[3] = static_cast<char>(seq & 0xFF);
    // The stamp goes in low byte first and takes the eight bytes that standard RTP gives to
    // timestamp and SSRC; the sequence number above is high byte first.
    for (int i = 0; i < 8; ++i) p[4 + i] = static_cast<char>((stamp >> (8 * i)) & 0xFF);
    return p + payload;
}

// The length field has 16 bits, so a packet must stay below 65536 bytes. 300 bytes are written as
// 1, 44.
std::string Interleave(int channel, const std::string& packet) {
    std::string h(4, '\0');
    h[0] = '$';
    h[1] = static_cast<char>(channel);
    h[2] = static_cast<char>((packet.size() >> 8) & 0xFF);
    h[3] = static_cast<char>(packet.size() & 0xFF);
    return h + packet;
}

// Splits at 00 00 01 and ignores what comes before the first one. Zeros ahead of a start code are
// trimmed, which also removes the extra zero of a four-byte code: 00 00 00 01 67 AA 00 00 00 01 68
// gives 67 AA and 68. Adjacent start codes give an empty entry, so callers check sizes.
std::vector<std::string> NalPayloads(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0, start = std::string::npos;
    while (i + 3 <= s.size()) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            if (start != std::string::npos) {
                size_t end = i;
                while (end > start && s[end - 1] == 0) --end;
                out.push_back(s.substr(start, end - start));
            }
            i += 3;
            start = i;
            continue;
        }
        ++i;
    }
    if (start != std::string::npos && start < s.size()) out.push_back(s.substr(start));
    return out;
}

// The marker bit goes on the packet that ends the access unit. seq is a member and runs on from
// one call to the next, so one packer should serve one stream.
std::vector<std::string> RtpPacker::Pack(const std::string& au, uint64_t stamp) {
    std::vector<std::string> out;
    const auto nals = NalPayloads(au);
    const size_t headLen = h265 ? 2 : 1;
    auto isParam = [&](const std::string& n) {
        const int t = h265 ? (static_cast<uint8_t>(n[0]) >> 1) & 0x3F : n[0] & 0x1F;
        return h265 ? (t == 32 || t == 33 || t == 34) : (t == 7 || t == 8);
    };
    size_t i = 0;
    // Joins the leading parameter sets into one packet, each behind a 16-bit length: type 24
    // (STAP-A) for H.264, 48 for H.265. Parameter sets further back are sent like other units.
    if (aggregateParams) {
        std::string agg;
        if (h265) {
            agg.push_back(static_cast<char>(48 << 1));
            agg.push_back(1);
        } else {
            agg.push_back(24);
        }
        size_t count = 0;
        while (i < nals.size() && nals[i].size() >= headLen && isParam(nals[i])) {
            agg.push_back(static_cast<char>(nals[i].size() >> 8));
            agg.push_back(static_cast<char>(nals[i].size() & 0xFF));
            agg += nals[i++];
            ++count;
        }
        if (count) out.push_back(MakeRtpPacket(96, i == nals.size(), seq++, stamp, agg));
    }
    for (; i < nals.size(); ++i) {
        const std::string& n = nals[i];
        if (n.size() < headLen) continue;
        const bool last = i + 1 == nals.size();
        if (n.size() <= maxPayload) {
            out.push_back(MakeRtpPacket(96, last, seq++, stamp, n));
            continue;
        }
        const int type = h265 ? (static_cast<uint8_t>(n[0]) >> 1) & 0x3F : n[0] & 0x1F;
        std::string ind;
        if (h265) {
            // Keeps the bits around the type and puts the fragment type in its place, 49 for H.265
            // and 28 (FU-A) for H.264. The real type travels in the byte after it.
            ind.push_back(static_cast<char>((n[0] & 0x81) | (49 << 1)));
            ind.push_back(n[1]);
        } else {
            ind.push_back(static_cast<char>((n[0] & 0xE0) | 28));
        }
        // maxPayload must exceed the fragment headers, or the loop below couldn't advance
        // properly. With 1000 and an H.264 unit of 2500 bytes the chunk is 998, and the 2499 bytes
        // after the unit's header go out as 998, 998 and 503.
        const size_t chunk = maxPayload - ind.size() - 1;
        for (size_t at = headLen; at < n.size(); at += chunk) {
            const bool first = at == headLen, end = at + chunk >= n.size();
            std::string pl = ind;
            pl.push_back(static_cast<char>((first ? 0x80 : 0) | (end ? 0x40 : 0) | type));
            pl += n.substr(at, chunk);
            out.push_back(MakeRtpPacket(96, last && end, seq++, stamp, pl));
        }
    }
    return out;
}

RtspScript::RtspScript() : m_sdp(DefaultSdp()) {}
RtspScript::~RtspScript() = default;

std::string RtspScript::DefaultSdp() {
    // Payload type 96 is the one RtpPacker writes into its packets.
    return "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=live\r\nt=0 0\r\n"
           "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=framerate:25\r\n"
           "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 G726-40/8000\r\n";
}

void RtspScript::SetStream(std::vector<std::string> chunks, int gapUs) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_chunks = std::move(chunks);
    m_gapUs = gapUs;
}
void RtspScript::SetSession(std::string value) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_session = std::move(value);
}
void RtspScript::SetPlayStatus(int status) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_playStatus = status;
}
void RtspScript::SetCSeqOffset(int offset) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_cseqOffset = offset;
}
void RtspScript::SetDescribeBody(std::string sdp, bool withLength) {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_sdp = std::move(sdp);
    m_sdpLength = withLength;
}

std::string RtspScript::Header(const std::string& request, const char* name) {
    const size_t nl = strlen(name);
    size_t at = 0;
    while (at < request.size()) {
        size_t end = request.find("\r\n", at);
        if (end == std::string::npos) end = request.size();
        // Matches a whole name at the start of a line, in either case; the length test makes sure
        // there is a character left for the colon.
        if (end - at > nl && strncasecmp(request.c_str() + at, name, nl) == 0 && request[at + nl] == ':') {
            size_t v = at + nl + 1;
            while (v < end && request[v] == ' ') ++v;
            return request.substr(v, end - v);
        }
        at = end + 2;
    }
    return "";
}

bool RtspScript::Write(MediaConn& c, const std::string& bytes) {
    std::lock_guard<std::mutex> lk(m_writeLock);
    return c.Send(bytes);
}

// Returns false while no RTSP session is running. The lock covers m_conn as well, so Run can't
// clear it in the middle of a send.
bool RtspScript::SendNow(const std::string& bytes) {
    std::lock_guard<std::mutex> lk(m_writeLock);
    return m_conn && m_conn->Send(bytes);
}

FakeMediaServer::SessionHandler RtspScript::Handler() {
    return [this](MediaConn& c) {
        if (c.rtsp) Run(c);
    };
}

// Logs the request and wakes the waiters before answering, so WaitRequests can return before the
// reply is on the wire. The settings are copied under the lock and the write happens outside it.
// Returns false only when the reply couldn't be written.
bool RtspScript::Reply(MediaConn& c, const std::string& req) {
    const std::string method = req.substr(0, req.find(' '));
    std::string session, sdp;
    int playStatus, offset;
    bool sdpLength;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_requests.push_back(req);
        session = m_session;
        playStatus = m_playStatus;
        offset = m_cseqOffset;
        sdp = m_sdp;
        sdpLength = m_sdpLength;
    }
    m_cond.notify_all();
    // A request without CSeq counts as 0 before the offset is added.
    const int cseq = atoi(Header(req, "CSeq").c_str()) + offset;
    const int status = method == "PLAY" ? playStatus : 200;
    std::string r = "RTSP/1.0 " + std::to_string(status) + (status == 200 ? " OK" : " Refused") +
                    "\r\nCSeq: " + std::to_string(cseq) + "\r\n";
    if (method == "SETUP" && !session.empty()) r += "Session: " + session + "\r\n";
    if (method == "DESCRIBE") {
        r += "Content-Type: application/sdp\r\n";
        if (sdpLength) r += "Content-Length: " + std::to_string(sdp.size()) + "\r\n";
        // Without the length header the body is left out as well.
        r += "\r\n" + (sdpLength ? sdp : std::string());
    } else {
        r += "\r\n";
    }
    if (!Write(c, r)) return false;
    if (method == "PLAY" && status == 200) {
        std::vector<std::string> chunks;
        int gap;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            chunks = m_chunks;
            gap = m_gapUs;
            // Cleared before the thread exists, so a waiter can't take an earlier stream's flag
            // for this one.
            m_streamed = false;
            m_streamStarted = true;
        }
        // A thread of its own lets Run keep reading requests during the stream. It owns a copy of
        // the chunks, so SetStream affects the next PLAY only. A failed write ends the loop but
        // still sets the flag, which spares Run the full wait.
        std::thread([this, &c, chunks = std::move(chunks), gap] {
            for (const auto& ch : chunks) {
                if (!Write(c, ch)) break;
                if (gap) std::this_thread::sleep_for(std::chrono::microseconds(gap));
            }
            // Notified under the lock: the waiter in Run may let the script be
            // destroyed as soon as it sees the flag.
            std::lock_guard<std::mutex> lk(m_mutex);
            m_streamed = true;
            m_cond.notify_all();
        }).detach();
    }
    return true;
}

void RtspScript::Run(MediaConn& c) {
    {
        std::lock_guard<std::mutex> lk(m_writeLock);
        m_conn = &c;
    }
    bool ok = Reply(c, c.request);
    std::string req;
    while (ok) {
        char ch;
        if (!c.Read(&ch, 1)) break;
        // A '$' counts as a packet only between requests; inside one it is ordinary text. The
        // packet is stored whole, with its 4-byte prefix.
        if (req.empty() && ch == '$') {
            char h[3];
            if (!c.Read(h, 3)) break;
            const size_t n = static_cast<uint8_t>(h[1]) << 8 | static_cast<uint8_t>(h[2]);
            std::string pkt(4 + n, '\0');
            pkt[0] = '$';
            memcpy(&pkt[1], h, 3);
            if (n && !c.Read(&pkt[4], n)) break;
            {
                std::lock_guard<std::mutex> lk(m_mutex);
                m_clientPackets.push_back(pkt);
            }
            m_cond.notify_all();
            continue;
        }
        if (req.empty() && !(ch >= 'A' && ch <= 'Z')) continue;  // keep-alive frames and other bytes
        req += ch;
        if (req.size() > 4 && req.compare(req.size() - 4, 4, "\r\n\r\n") == 0) {
            ok = Reply(c, req);
            req.clear();
        } else if (req.size() > 8192) {
            req.clear();
        }
    }
    // Wait for the stream thread: it writes through `c`.
    bool started;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        started = m_streamStarted;
        m_streamStarted = false;
    }
    // Must come before m_writeLock is taken, since the stream thread needs that lock for each
    // chunk it writes.
    if (started) WaitStreamed(5000);
    std::lock_guard<std::mutex> lk(m_writeLock);
    m_conn = nullptr;
}

std::vector<std::string> RtspScript::Requests() {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_requests;
}
bool RtspScript::WaitRequests(size_t n, uint32_t realMs) {
    return WaitUntil(m_mutex, m_cond, realMs, [&] { return m_requests.size() >= n; });
}
std::vector<std::string> RtspScript::ClientPackets() {
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_clientPackets;
}
bool RtspScript::WaitClientPackets(size_t n, uint32_t realMs) {
    return WaitUntil(m_mutex, m_cond, realMs, [&] { return m_clientPackets.size() >= n; });
}
bool RtspScript::WaitStreamed(uint32_t realMs) {
    return WaitUntil(m_mutex, m_cond, realMs, [&] { return m_streamed; });
}

}  // namespace sim
