/*
 * Plays stored recordings back to a socket client and lets that client steer the stream. Start
 * encodes one clip and gives each connection to Serve, which parses the request, looks the files
 * up through Recording and replies with a status. Serve then sends the heads, merges the frames
 * into one time-ordered list and walks it by an index that control frames move or hold. Settings,
 * cache and logs are shared with the owner's thread under m_mutex, while playback state is local
 * to a session. Settings are copied when a session begins, so set them before the client connects.
 */
#include "sim/media/PlaybackMediaSim.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace sim {

namespace {

uint32_t U32(const char* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// A name that fills its field has no terminator, so strnlen stops at the field's size.
std::string Text(const char* p, size_t size) { return std::string(p, strnlen(p, size)); }

// Empty parts are dropped: "a;;b;" gives a and b.
std::vector<std::string> SplitNames(const std::string& joined) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= joined.size()) {
        const size_t cut = joined.find(';', from);
        const std::string name = joined.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
        if (!name.empty()) out.push_back(name);
        if (cut == std::string::npos) break;
        from = cut + 1;
    }
    return out;
}

// A type-16 frame of one recording frame: {file index, 0, {code, length, stamp}, bytes}.
std::string VodFrame(uint32_t index, uint32_t code, uint64_t stamp, const std::string& bytes) {
    std::string info(16, '\0');
    // Counts the frame's own bytes, without the 16 bytes of info before them.
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    memcpy(&info[0], &code, 4);
    memcpy(&info[4], &length, 4);
    memcpy(&info[8], &stamp, 8);
    return FakeMediaServer::MakeDataFrame(index, 0, info + bytes);
}

using Clock = std::chrono::steady_clock;

struct Item {
    uint32_t file;
    size_t frame;
    uint32_t ms;
    bool key;
};

}  // namespace

PlaybackMediaSim::PlaybackMediaSim(std::shared_ptr<const fleetsim::RecordStore> store,
                                   const PlaybackClipOptions& options)
    : m_store(std::move(store)), m_options(options) {}

// Sessions use the mutex, cache and logs, which are declared after the servers and so destroyed
// before them. Stopping here comes while those members still exist.
PlaybackMediaSim::~PlaybackMediaSim() { Stop(); }

bool PlaybackMediaSim::Start() {
    // The clip has to be in place before a server runs: session threads read m_clip, and this
    // assignment takes no lock.
    m_clip = EncodePlaybackClip(m_options);
    if (m_clip->pictures.empty()) return false;
    m_media.SetSessionHandler([this](MediaConn& c) { Serve(c); });
    if (!m_media.Start() || !m_dir.Start()) {
        Stop();
        return false;
    }
    m_dir.SetHandler(m_media.DirHandler());
    return true;
}

void PlaybackMediaSim::Stop() {
    m_dir.Stop();
    m_media.Stop();
}

void PlaybackMediaSim::SetPace(double speed) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_pace = speed;
}

// An atMs of 0 turns failures off. A session uses up one of the count as soon as its recordings
// are found, whether or not it ever reaches atMs.
void PlaybackMediaSim::FailAt(uint32_t atMs, int sessions, bool errorFrame) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_failAtMs = atMs;
    m_failSessions = sessions;
    m_failErrorFrame = errorFrame;
}

void PlaybackMediaSim::KeepSent(bool on) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_keepSent = on;
}

std::vector<PlaybackMediaSim::Control> PlaybackMediaSim::Controls() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_controls;
}

std::vector<PlaybackMediaSim::Sent> PlaybackMediaSim::SentFrames() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_sent;
}

std::vector<uint32_t> PlaybackMediaSim::Starts() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_starts;
}

// Returns nullptr without a store or a matching file. A recording is built once per device and
// name with the clip m_clip holds then, and later calls share it. Start has to come first, since a
// recording built without a clip has no frames and stays cached.
std::shared_ptr<const PlaybackRecording> PlaybackMediaSim::Recording(const std::string& device,
                                                                     const std::string& name) {
    fleetsim::Recording r;
    if (!m_store || !m_store->FindFile(device, name, &r)) return nullptr;
    std::lock_guard<std::mutex> l(m_mutex);
    auto& slot = m_cache[device + "\n" + name];
    if (!slot) slot = std::make_shared<PlaybackRecording>(r, m_clip);
    return slot;
}

void PlaybackMediaSim::Serve(MediaConn& c) {
    const std::string& q = c.request;
    if (q.size() < 48) return;
    uint16_t sub;
    memcpy(&sub, &q[6], 2);
    const char* p = q.data() + 48;
    const size_t plen = q.size() - 48;
    std::vector<std::string> names;
    uint32_t start = 0, end = 0;
    bool iframeOnly = false;
    // The size checks cover the furthest byte read: the names end at 68 + 1280 = 1348 here and at
    // 64 + 256 = 320 in the single-file form. A payload under 624 bytes leaves names empty and is
    // refused below.
    if (sub == 36 && plen >= 1364) {
        start = U32(p + 44);
        end = U32(p + 48);
        names = SplitNames(Text(p + 68, 1280));
    } else if (plen >= 624) {
        start = U32(p + 52);
        end = U32(p + 56);
        iframeOnly = U32(p + 60) != 0;
        names.push_back(Text(p + 64, 256));
    }
    const std::string device = plen >= 36 ? Text(p + 4, 32) : std::string();
    std::vector<std::shared_ptr<const PlaybackRecording>> recs;
    for (const std::string& n : names) {
        auto r = Recording(device, n);
        // Leaves recs shorter than names, so one unknown file refuses the whole request.
        if (!r) break;
        recs.push_back(r);
    }
    if (recs.empty() || recs.size() != names.size()) {
        c.Send(FakeMediaServer::MakeMediaReply(q, 3));
        return;
    }
    double pace;
    uint32_t failAt = 0;
    bool errorFrame, keep;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_starts.push_back(start);
        pace = m_pace;
        if (m_failSessions > 0 && m_failAtMs) {
            --m_failSessions;
            failAt = m_failAtMs;
        }
        errorFrame = m_failErrorFrame;
        keep = m_keepSent;
    }
    if (!c.Send(FakeMediaServer::MakeMediaReply(q, 0))) return;

    const FakeMediaServer& server = *c.server;
    // Sends everything or returns false. Writes don't block, and a full socket buffer is waited on
    // for 20 ms at a time, so a client that stops reading can't keep the session from seeing
    // Stopping(). MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
    auto send = [&](const std::string& bytes) {
        size_t off = 0;
        while (off < bytes.size()) {
            if (server.Stopping()) return false;
            const ssize_t k = ::send(c.fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (k > 0) {
                off += size_t(k);
                continue;
            }
            if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
            pollfd pf{c.fd, POLLOUT, 0};
            poll(&pf, 1, 20);
        }
        return true;
    };
    auto record = [&](uint32_t index, uint32_t code, uint64_t stamp, const std::string& bytes) {
        if (!keep) return;
        std::lock_guard<std::mutex> l(m_mutex);
        m_sent.push_back({index, code, stamp, bytes});
    };

    for (size_t i = 0; i < recs.size(); ++i) {
        if (!send(VodFrame(uint32_t(i), 2, 0, recs[i]->Head()))) return;
        record(uint32_t(i), 2, 0, recs[i]->Head());
    }
    std::vector<Item> items;
    for (size_t i = 0; i < recs.size(); ++i)
        for (size_t k = 0; k < recs[i]->Frames().size(); ++k) {
            const auto& f = recs[i]->Frames()[k];
            items.push_back({uint32_t(i), k, PlaybackRecording::OffsetMs(f), f.code == kPbKeyFrame});
        }
    // Files are interleaved by the offset from their own start, not played one after another. The
    // stable sort keeps a key frame ahead of the GPS block with the same offset, as the recording
    // lists them.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.ms < b.ms; });
    auto keyAtOrAfter = [&](uint32_t ms) {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].key && items[i].ms >= ms) return i;
        return items.size();
    };

    // A start (or resume) begins at the key frame at or before it; a seek at
    // the key frame at or after it.
    size_t pos = 0;
    // With key frames at 0, 2000 and 4000 ms, a start of 3500 leaves pos on the one at 2000. A
    // start past the end leaves it on the last key frame.
    for (size_t i = 0; i < items.size() && items[i].ms <= start; ++i)
        if (items[i].key) pos = i;
    bool paused = false, backward = false;
    uint32_t rate = 1;
    // Pacing measures from this pair, the real time and stream position where the current run
    // began. Both are renewed together after a control; otherwise time spent paused would count as
    // elapsed and release a burst.
    auto anchorReal = Clock::now();
    uint32_t anchorMs = pos < items.size() ? items[pos].ms : 0;
    auto reanchor = [&] {
        anchorReal = Clock::now();
        anchorMs = pos < items.size() ? items[pos].ms : 0;
    };
    std::string in;
    bool endSent = false;
    // Changes session state only; the send loop acts on it at its next pass. Each kind but pause
    // clears endSent, so a control after the end of data gets another end frame if there is still
    // nothing to send. A seek leaves a pause in force, while the other kinds lift it.
    auto apply = [&](uint32_t kind, uint32_t value) {
        if (kind != 3) endSent = false;
        switch (kind) {
            case 3: paused = true; return;
            case 2: pos = keyAtOrAfter(value); break;
            case 1: iframeOnly = true; backward = false; paused = false; break;
            // A rate of 0 becomes 1, because 0 would hold elapsed at 0 and stall a paced stream
            // about a second after the anchor.
            case 4: rate = std::max<uint32_t>(1, value); backward = iframeOnly = false; paused = false; break;
            case 5:
                // Backward play starts on a key frame. At the end of data pos is items.size(), so
                // the walk first steps back into the list.
                backward = true;
                rate = std::max<uint32_t>(1, value);
                paused = false;
                while (pos > 0 && (pos >= items.size() || !items[pos].key)) --pos;
                break;
            default: rate = 1; backward = iframeOnly = paused = false; break;
        }
        reanchor();
    };
    // Reads what the client sent; false when it left.
    auto readControls = [&](int waitMs) {
        pollfd pf{c.fd, POLLIN, 0};
        if (poll(&pf, 1, waitMs) <= 0) return true;
        char buf[4096];
        const ssize_t k = recv(c.fd, buf, sizeof(buf), MSG_DONTWAIT);
        if (k == 0) return false;
        if (k < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        // The buffer outlives the call, so a frame split over several reads is completed by a
        // later one.
        in.append(buf, size_t(k));
        while (in.size() >= 8) {
            if (in.compare(0, 3, "@@@") != 0) {
                in.erase(0, 1);
                continue;
            }
            uint16_t low;
            memcpy(&low, &in[6], 2);
            uint32_t len = low;
            // The length includes the 8-byte header. Bytes 3 and 4 supply its upper half only when
            // the top two bits of byte 5 are clear. With bytes 3 to 7 as 0, 0, 0x15, 16, 0 the
            // frame is type 21 and 16 bytes long.
            if (!(uint8_t(in[5]) & 0xC0)) len |= uint32_t(uint8_t(in[3]) | uint8_t(in[4]) << 8) << 16;
            if (len < 8 || len > 65536) {
                // Drops only the marker, so the search for the next frame resumes right behind it.
                in.erase(0, 3);
                continue;
            }
            if (in.size() < len) break;
            const int type = uint8_t(in[5]) & 0x3F;
            if (type == 8) return false;  // the client ends the session
            if ((type == 21 && len >= 16) || (type == 27 && len >= 12)) {
                const uint32_t a = U32(&in[8]), b = type == 21 ? U32(&in[12]) : 0;
                {
                    std::lock_guard<std::mutex> l(m_mutex);
                    m_controls.push_back({type, a, b});
                }
                if (type == 21) apply(a, b);
            }
            in.erase(0, len);
        }
        return true;
    };

    while (!server.Stopping()) {
        if (!readControls(0)) return;
        if (paused) {
            // The wait also serves as the sleep of a paused session: it ends early when the client
            // sends something.
            if (!readControls(10)) return;
            continue;
        }
        // An end at or before start sets no upper limit. A frame exactly at end is still sent.
        if (pos >= items.size() || (end > start && items[pos].ms > end)) {
            // End of data; the session stays for a seek back until the client leaves.
            if (!endSent && !send(FakeMediaServer::MakeFrame(14, ""))) return;
            endSent = true;
            if (!readControls(10)) return;
            continue;
        }
        const Item& it = items[pos];
        // The frame that reaches the position isn't sent. errorFrame only decides whether a
        // type-15 frame goes first; the link is shut down either way.
        if (failAt && it.ms >= failAt) {
            if (errorFrame) send(FakeMediaServer::MakeFrame(15, ""));
            shutdown(c.fd, SHUT_RDWR);
            return;
        }
        // With pace 1 and rate 2, elapsed is 1000 half a second after the anchor, so frames up to
        // 2000 ms away from it may go. The distance has no sign, which lets the same test serve
        // backward play.
        if (pace > 0) {
            const double elapsed =
                std::chrono::duration<double, std::milli>(Clock::now() - anchorReal).count() * pace * rate;
            const double ahead = double(it.ms > anchorMs ? it.ms - anchorMs : anchorMs - it.ms);
            if (ahead > elapsed + 1000) {
                if (!readControls(5)) return;
                continue;
            }
        }
        const auto& rec = *recs[it.file];
        const auto& f = rec.Frames()[it.frame];
        const std::string bytes = rec.Bytes(f);
        if (!send(VodFrame(it.file, f.code, f.stamp, bytes))) return;
        record(it.file, f.code, f.stamp, bytes);
        // Steps to the previous key frame. When there is none, pos becomes items.size() and the
        // next pass reports the end of data.
        if (backward) {
            size_t k = pos;
            while (k > 0 && !items[--k].key) {
            }
            if (k == pos || !items[k].key) pos = items.size();  // the start was reached
            else pos = k;
        } else if (iframeOnly) {
            size_t k = pos + 1;
            while (k < items.size() && !items[k].key) ++k;
            pos = k;
        } else {
            ++pos;
        }
    }
}

}  // namespace sim
