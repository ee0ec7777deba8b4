/*
 * Accepts device connections on loopback, checks that each opens with a session login, and records
 * the frames that follow. One thread accepts and starts a reader thread per connection; readers
 * append to shared lists of logins and frames, which tests read as copies under m_mutex. Outgoing
 * bytes go through a separate send mutex, so a slow write does not hold up recording. Options and
 * the clock may be changed by tests, while pausing and stopping are flags the loops poll. Start
 * must succeed before there is a port to connect to.
 */
#include "media_sim.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace devsim {

namespace {
constexpr uint32_t kMaxFrame = 32u << 20;   // the simulator refuses larger frames
}

// The header is eight bytes: marker, type and payload length, both low byte first. Type 0x6001
// with payload "ab" gives 40 40 01 60 02 00 00 00 61 62 in hex.
std::string MediaFrameBytes(uint16_t type, const std::string &payload) {
    std::string s = "@@";
    s += char(type & 0xFF);
    s += char(type >> 8);
    uint32_t n = uint32_t(payload.size());
    for (int i = 0; i < 4; ++i) s += char((n >> (8 * i)) & 0xFF);
    return s + payload;
}

// Gives 0 when fewer than four bytes remain at the position. Bytes 08 01 00 00 give 264; the cast
// to uint8_t keeps bytes above 0x7F from being sign-extended.
uint32_t LE32(const std::string &s, size_t at) {
    if (at + 4 > s.size()) return 0;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(s[at + size_t(i)]);
    return v;
}

MediaServerSim::MediaServerSim() { m_clock = SteadyMs; }

MediaServerSim::~MediaServerSim() { Stop(); }

void MediaServerSim::SetOptions(const Options &o) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_opt = o;
}

void MediaServerSim::SetClock(std::function<int64_t()> clock) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_clock = std::move(clock);
}

int64_t MediaServerSim::Now() { return m_clock(); }

bool MediaServerSim::Start() {
    // A small receive window, so that a paused reader backs the device up soon.
    int fd = OpenLoopbackListener(0, 32, 16384, m_port);
    if (fd < 0) return false;
    m_listen = fd;
    // Must be set before the thread starts, since AcceptLoop ends as soon as it finds it false.
    m_running = true;
    m_accept = std::thread([this] { AcceptLoop(); });
    return true;
}

void MediaServerSim::Stop() {
    // The exchange lets one call do the shutdown, so the destructor can follow an explicit Stop.
    // Clearing the flag first lets the loops leave at their next check.
    if (!m_running.exchange(false)) return;
    ShutDownServer(m_accept, m_mutex, m_listen, m_conns);
}

void MediaServerSim::AcceptLoop() {
    while (m_running) {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        // The lock is held until the reader thread is stored, so others never find a half-built
        // connection in the list.
        std::lock_guard<std::mutex> g(m_mutex);
        Conn *c = new Conn();
        c->fd = fd;
        c->id = m_next++;
        m_conns.push_back(c);
        c->reader = std::thread([this, c] { ReadLoop(c); });
        m_cv.notify_all();
    }
}

bool MediaServerSim::WriteAll(int fd, const std::string &bytes) {
    std::lock_guard<std::mutex> g(m_sendMutex);
    return WriteAllFd(fd, bytes);
}

// Runs in two stages on one buffer: first the login, then frames until the connection ends. Bytes
// of an unfinished login or frame stay in the buffer for the next read.
void MediaServerSim::ReadLoop(Conn *c) {
    std::string buf;
    char tmp[65536];
    bool loggedIn = false;
    while (m_running && c->open) {
        // While paused nothing is read, so the receive window fills and the device's sends back
        // up. A close by the device is not noticed until reading resumes.
        if (m_paused) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        ssize_t n = RecvWait(c->fd, tmp, sizeof(tmp), 20);
        if (n == 0) continue;
        if (n < 0) break;
        buf.append(tmp, size_t(n));
        m_bytes += uint64_t(n);
        if (!loggedIn) {
            if (buf.size() < 2) continue;
            if (buf.compare(0, 2, "@@") != 0) break;   // not a session login
            // "@@", then one text packet; frames may follow in the same read.
            if (buf.size() < 2 + 9) continue;
            size_t L = 0;
            for (size_t k = 0; k < 4; ++k) {
                char d = buf[2 + 4 + k];
                if (d < '0' || d > '9') break;
                L = L * 10 + size_t(d - '0');
            }
            // The 2 is the leading "@@" and the 9 is packet marker, digits and "#". A text of 28
            // characters makes a login of 39 bytes.
            if (buf.size() < 2 + 9 + L) continue;
            std::string one = buf.substr(2, 9 + L);
            std::vector<Packet> ps = ExtractPackets(one);
            if (ps.empty()) break;   // not a login packet
            MediaLogin lg;
            lg.conn = c->id;
            lg.packet = ps[0];
            lg.raw = ps[0].raw;
            lg.at = Now();
            buf.erase(0, 2 + 9 + L);
            Options o;
            {
                std::lock_guard<std::mutex> g(m_mutex);
                m_logins.push_back(lg);
                o = m_opt;
                m_cv.notify_all();
            }
            loggedIn = true;
            if (!o.answerLogin) continue;
            std::string reply = "@@";
            reply += char(0x01);
            reply += char(0x60);
            auto put = [&](uint32_t v) {
                for (int i = 0; i < 4; ++i) reply += char((v >> (8 * i)) & 0xFF);
            };
            // The full answer is 16 bytes: a header announcing 8, then the result and a zero word.
            put(8);
            put(o.loginResult);
            put(0);
            // Cuts after the result, while the header still announces 8 payload bytes. This comes
            // before the split so that both options can be combined.
            if (o.shortReply) reply.resize(12);
            if (o.splitReply) {
                // Five bytes end inside the length field, so the device has to join two reads even
                // to get the header.
                WriteAll(c->fd, reply.substr(0, 5));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                WriteAll(c->fd, reply.substr(5));
            } else {
                WriteAll(c->fd, reply);
            }
        }
        bool keep;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            // Read once per pass, so a changed option applies from the next data on, not in the
            // middle of a buffer.
            keep = m_opt.keepFrames;
        }
        // Everything before pos is finished with and is erased after the loop. Setting it to the
        // marker of an incomplete frame keeps that frame whole for the next read.
        size_t pos = 0;
        for (;;) {
            size_t m = buf.find("@@", pos);
            if (m == std::string::npos) {
                // Keep a last "@" that may begin the next marker, but never
                // bytes of a frame already taken.
                if (buf.size() > pos && buf.back() == '@') pos = buf.size() - 1;
                else pos = buf.size();
                break;
            }
            if (buf.size() < m + 8) {
                pos = m;
                break;
            }
            uint16_t type = uint16_t(uint8_t(buf[m + 2]) | (uint8_t(buf[m + 3]) << 8));
            uint32_t len = LE32(buf, m + 4);
            if (len > kMaxFrame) {
                // A length this large is taken as a chance "@@" in other data: only the marker is
                // skipped and the search goes on right behind it.
                pos = m + 2;
                continue;
            }
            if (buf.size() < m + 8 + len) {
                pos = m;
                break;
            }
            // Counted before the keep test, so FramesCounted works in both modes.
            ++m_counted;
            if (!keep) {
                pos = m + 8 + len;
                continue;
            }
            MediaFrame f;
            f.type = type;
            f.payload = buf.substr(m + 8, len);
            f.at = Now();
            f.conn = c->id;
            {
                std::lock_guard<std::mutex> g(m_mutex);
                m_frames.push_back(std::move(f));
                m_cv.notify_all();
            }
            pos = m + 8 + len;
        }
        buf.erase(0, pos);
    }
    std::lock_guard<std::mutex> g(m_mutex);
    c->open = false;
    m_cv.notify_all();
}

// Only shuts the sockets down; each reader then sees the end and marks its own connection closed.
// A paused reader does so after resuming.
void MediaServerSim::CloseAll() {
    std::lock_guard<std::mutex> g(m_mutex);
    for (Conn *c : m_conns)
        if (c->fd >= 0) shutdown(c->fd, SHUT_RDWR);
}

// With conn 0 the loop runs on to the last open entry, which is the newest connection. The write
// happens after m_mutex is released.
bool MediaServerSim::SendRaw(int conn, const std::string &bytes) {
    int fd = -1;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        for (Conn *c : m_conns)
            if ((conn == 0 || c->id == conn) && c->open) fd = c->fd;
    }
    return fd >= 0 && WriteAll(fd, bytes);
}

bool MediaServerSim::SendFrame(int conn, uint16_t type, const std::string &payload) {
    return SendRaw(conn, MediaFrameBytes(type, payload));
}

std::vector<MediaLogin> MediaServerSim::Logins() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_logins;
}

std::vector<MediaFrame> MediaServerSim::Frames(int conn) {
    std::lock_guard<std::mutex> g(m_mutex);
    if (conn == 0) return m_frames;
    std::vector<MediaFrame> out;
    for (const MediaFrame &f : m_frames)
        if (f.conn == conn) out.push_back(f);
    return out;
}

size_t MediaServerSim::CountOf(uint16_t type, int conn) {
    std::lock_guard<std::mutex> g(m_mutex);
    size_t n = 0;
    for (const MediaFrame &f : m_frames)
        if (f.type == type && (conn == 0 || f.conn == conn)) ++n;
    return n;
}

int MediaServerSim::OpenConnections() {
    std::lock_guard<std::mutex> g(m_mutex);
    int n = 0;
    for (Conn *c : m_conns)
        if (c->open) ++n;
    return n;
}

// Counts ended connections too, since readers only mark them closed and leave them in the list.
int MediaServerSim::Connections() {
    std::lock_guard<std::mutex> g(m_mutex);
    return int(m_conns.size());
}

// The byte and frame counters keep running; only the recorded lists are emptied.
void MediaServerSim::Clear() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_frames.clear();
    m_logins.clear();
}

// Polls without holding m_mutex, so the predicate may call Logins, CountOf and the like, which
// lock it. The last check after the deadline means even a zero time-out asks once.
bool MediaServerSim::WaitFor(const std::function<bool()> &pred, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

}  // namespace devsim
