/*
 * Serves scripted replies over TCP and builds the binary bodies that go into them. An accept
 * thread gives each connection its own thread, which reads one request, logs it and hands it by
 * type to a record search, a recording, a receive link or a send link. Received frames and
 * uploaded bytes collect under m_mutex, while m_threadsMutex guards the connection threads and
 * their descriptors. Call Start before Attach, because the directory handlers copy the port.
 * QueryServer plays a similar script on connections owned by a PlatformServer, and the remaining
 * functions build frames, zip archives, device lists and map tables.
 */
#include "sim/platform/DataServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/core/Tick.h"

namespace fleetsim {

namespace {

// Bounds both the room ServeSend reserves and the end of any piece it stores.
constexpr size_t kMaxAssembled = 512u * 1024u * 1024u;

// Reads one "@@@" frame; false when the peer closed, the framing is broken or
// the server stops.
bool ReadFrame(int fd, Bytes& out, const std::atomic<bool>* stop) {
    out.assign(8, 0);
    if (!ReadExact(fd, out.data(), 8, stop)) return false;
    if (out[0] != '@' || out[1] != '@' || out[2] != '@') return false;
    uint32_t len = GetU16(&out[6]);
    // Bytes 3 and 4 hold the upper half of the length unless they read "dc" or the 0x40 flag is
    // set. A frame of 70000 bytes carries 1 there and 4464 at byte 6: 65536 + 4464.
    if (!(out[3] == 'd' && out[4] == 'c') && !(out[5] & 0x40)) len |= uint32_t(GetU16(&out[3])) << 16;
    // The length includes the 8-byte head, so less than 8 is invalid, and the upper limit is
    // checked before the buffer grows.
    if (len < 8 || len > 16u * 1024u * 1024u) return false;
    out.resize(len);
    return len == 8 || ReadExact(fd, out.data() + 8, len - 8, stop);
}

// Buffered frame reader for send links (uploads arrive as many small frames).
class FrameReader {
public:
    // Reads ahead up to 256 KiB, so one reader must serve the link for as long as it is read:
    // bytes waiting in m_buf would be lost to a direct read of the socket.
    FrameReader(int fd, const std::atomic<bool>* stop) : m_fd(fd), m_stop(stop), m_buf(1 << 18) {}
    bool Next(Bytes& out) {
        uint8_t head[8];
        if (!Take(head, 8)) return false;
        if (head[0] != '@' || head[1] != '@' || head[2] != '@') return false;
        uint32_t len = GetU16(&head[6]);
        if (!(head[3] == 'd' && head[4] == 'c') && !(head[5] & 0x40)) len |= uint32_t(GetU16(&head[3])) << 16;
        if (len < 8 || len > 16u * 1024u * 1024u) return false;
        out.resize(len);
        std::memcpy(out.data(), head, 8);
        return len == 8 || Take(out.data() + 8, len - 8);
    }

private:
    // Copies n bytes from the unread span m_pos to m_end and refills only when that span is empty,
    // so a frame may straddle several receives or exceed the buffer. The stop flag is looked at
    // only before a refill and must not be null.
    bool Take(uint8_t* p, size_t n) {
        while (n) {
            if (m_pos == m_end) {
                if (*m_stop) return false;
                pollfd pfd{m_fd, POLLIN, 0};
                int r = poll(&pfd, 1, 50);
                if (r < 0 && errno != EINTR) return false;
                // A timeout or an interrupted poll goes round again, which rechecks the stop flag
                // about every 50 ms.
                if (r <= 0) continue;
                ssize_t got = recv(m_fd, m_buf.data(), m_buf.size(), 0);
                if (got <= 0) return false;
                m_pos = 0;
                m_end = size_t(got);
            }
            size_t k = std::min(n, m_end - m_pos);
            std::memcpy(p, &m_buf[m_pos], k);
            m_pos += k;
            p += k;
            n -= k;
        }
        return true;
    }
    int m_fd;
    const std::atomic<bool>* m_stop;
    Bytes m_buf;
    size_t m_pos = 0;
    size_t m_end = 0;
};

// Masks off the 0x40 flag, so a short frame of type 16, stored as 0x50, still gives 16. Fewer than
// 6 bytes give -1, which matches no real type.
int FrameType(const Bytes& f) { return f.size() >= 6 ? (f[5] & 0x3F) : -1; }

Bytes Reply(uint8_t mainType, uint16_t subType, uint8_t result, const Bytes& payload = {}) {
    return MakeMessage(mainType, subType, 0, result, "", payload);
}

// The checksum and both sizes precede the data, so the content must be compressed before this is
// called. Fields not set here stay zero.
void PutLocalHeader(Bytes& z, const std::string& name, uint32_t crc, uint32_t csize, uint32_t usize) {
    uint8_t h[30] = {};
    PutU32(h, 0x04034b50);
    PutU16(h + 4, 20);
    PutU16(h + 8, 8);
    PutU32(h + 14, crc);
    PutU32(h + 18, csize);
    PutU32(h + 22, usize);
    PutU16(h + 26, uint16_t(name.size()));
    z.insert(z.end(), h, h + 30);
    z.insert(z.end(), name.begin(), name.end());
}

Bytes Deflate(const Bytes& in) {
    z_stream s{};
    // Negative window bits give a raw deflate stream without the zlib header and trailer, which is
    // what a zip entry holds.
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // Sized from deflateBound so that the single Z_FINISH call below can complete; the buffer is
    // then cut to the bytes written.
    Bytes out(deflateBound(&s, uLong(in.size())) + 16);
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = uInt(in.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Lays out local header, data, central entry and end record, in that order. The uncompressed size
// is written as given in both headers and never compared with the data, which ZipBomb relies on.
Bytes ZipWith(const std::string& name, const Bytes& deflated, uint32_t crc, uint32_t usize) {
    Bytes z;
    PutLocalHeader(z, name, crc, uint32_t(deflated.size()), usize);
    z.insert(z.end(), deflated.begin(), deflated.end());
    // The end record must point here: with the name "Device" and 100 compressed bytes this is 30 +
    // 6 + 100 = 136, and the central entry takes 46 + 6 = 52 bytes.
    size_t central = z.size();
    uint8_t c[46] = {};
    PutU32(c, 0x02014b50);
    PutU16(c + 4, 20);
    PutU16(c + 6, 20);
    PutU16(c + 10, 8);
    PutU32(c + 16, crc);
    PutU32(c + 20, uint32_t(deflated.size()));
    PutU32(c + 24, usize);
    PutU16(c + 28, uint16_t(name.size()));
    z.insert(z.end(), c, c + 46);
    z.insert(z.end(), name.begin(), name.end());
    uint8_t e[22] = {};
    PutU32(e, 0x06054b50);
    PutU16(e + 8, 1);
    PutU16(e + 10, 1);
    PutU32(e + 12, uint32_t(46 + name.size()));
    PutU32(e + 16, uint32_t(central));
    z.insert(z.end(), e, e + 22);
    return z;
}

void Named(uint8_t* record, size_t offset, const std::string& text) { PutText(record + offset, 32, text); }

}  // namespace

Bytes Frame(int type, const Bytes& body) {
    uint32_t len = uint32_t(8 + body.size());
    Bytes f(8);
    f[0] = f[1] = f[2] = '@';
    // The limit counts the head too: a body of 65527 bytes still takes the short form, while 65528
    // makes 65536, stored as upper half 1 and lower half 0.
    if (len < 65536) {
        f[3] = 'd';
        f[4] = 'c';
        f[5] = uint8_t(type | 0x40);
    } else {
        PutU16(&f[3], uint16_t(len >> 16));
        f[5] = uint8_t(type & 0x3F);
    }
    PutU16(&f[6], uint16_t(len & 0xFFFF));
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

// The parameters are named after their place in the finished frame: the 8-byte head moves body
// bytes 0 and 4 to 8 and 12. ServeSend reads an upload's offset from the same byte 8.
Bytes DataFrame(uint32_t kind12, uint32_t value8, const Bytes& data) {
    Bytes body(8);
    PutU32(&body[0], value8);
    PutU32(&body[4], kind12);
    body.insert(body.end(), data.begin(), data.end());
    return Frame(16, body);
}

bool ReadStreamFrame(int fd, Bytes& out, const std::atomic<bool>* stop) { return ReadFrame(fd, out, stop); }

Bytes ErrorFrame(uint32_t code) {
    Bytes body(4);
    PutU32(body.data(), code);
    return Frame(15, body);
}

// ---------------------------------------------------------------------------

DataServer::DataServer(std::string address) : m_address(std::move(address)) {}
DataServer::~DataServer() { Stop(); }

bool DataServer::Start() {
    // Port 0 lets the system choose a free port, which LocalPort then reads back.
    m_listen = OpenTcpListener(m_address, 0);
    if (m_listen < 0) return false;
    m_port = LocalPort(m_listen);
    // Cleared before the accept thread exists, so a server that was stopped can start again.
    m_stop = false;
    m_accept = std::thread([this] { AcceptLoop(); });
    return true;
}

void DataServer::Stop() {
    if (m_listen < 0) return;
    m_stop = true;
    shutdown(m_listen, SHUT_RDWR);
    // Once the accept thread has ended no connection can be added, so the lists taken below are
    // complete.
    if (m_accept.joinable()) m_accept.join();
    close(m_listen);
    m_listen = -1;
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> l(m_threadsMutex);
        // Wakes threads blocked on their sockets. A listed descriptor is still open, because a
        // connection thread removes it and closes it under this same lock.
        for (int fd : m_fds) shutdown(fd, SHUT_RDWR);
        threads.swap(m_threads);
    }
    // Joined without the lock, since each thread takes m_threadsMutex on its way out and would
    // otherwise deadlock with this one.
    for (auto& t : threads) t.join();
}

void DataServer::Attach(PlatformServer& directory, uint32_t serverId) {
    // The handlers stay with the directory after this server is gone (the
    // directory's thread may be running one then), so they hold copies and
    // the shared lookup result, never this object.
    auto answer = [serverId, address = m_address, port = m_port, lookup = m_lookupResult](uint16_t replySub) {
        return [serverId, address, port, lookup, replySub](const Received& r) {
            Bytes rec(204, 0);
            PutU32(rec.data(), serverId);
            PutText(&rec[4], 64, "");
            PutText(&rec[132], 32, address);
            PutU16(&rec[198], port);
            return std::vector<Bytes>{MakeMessage(3, replySub, r.head.sequence, lookup->load(), "", rec)};
        };
    };
    // The two lookup requests share one answer and differ only in the reply's sub type: 1 is
    // answered with 2, and 18 with 19.
    directory.SetUdpHandler(3, 1, answer(2));
    directory.SetUdpHandler(3, 18, answer(19));
}

// Writes through the shared pointer, so handlers attached earlier use the new result from their
// next answer.
void DataServer::SetLookupResult(uint8_t result) { *m_lookupResult = result; }

void DataServer::SetRecvLinks(std::vector<RecvLink> links) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_recv = std::move(links);
    m_recvNext = 0;
}

void DataServer::SetSendLinks(std::vector<SendLink> links) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_send = std::move(links);
    m_sendNext = 0;
}

std::vector<StreamFrame> DataServer::Frames() const {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_frames;
}

size_t DataServer::CountFrames(int type) const {
    std::lock_guard<std::mutex> l(m_mutex);
    return size_t(std::count_if(m_frames.begin(), m_frames.end(), [&](const StreamFrame& f) { return f.type == type; }));
}

// Counts all frames held, including those from before the call, so a wait for new ones must add
// the earlier count to n.
bool DataServer::WaitFrames(int type, size_t n, int realMs) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (CountFrames(type) < n) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

Bytes DataServer::Assembled() const {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_assembled;
}

std::vector<uint32_t> DataServer::DataOffsets() const {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_offsets;
}

void DataServer::AddFrame(int id, const Bytes& f) {
    StreamFrame s;
    s.connection = id;
    s.type = FrameType(f);
    // Data frames keep only their 16-byte head (uploads can be large).
    s.bytes.assign(f.begin(), f.begin() + std::min<size_t>(f.size(), s.type == 16 ? 16 : f.size()));
    s.tick = platform::GetTickCount();
    std::lock_guard<std::mutex> l(m_mutex);
    m_frames.push_back(std::move(s));
}

void DataServer::AcceptLoop() {
    int next = 1;
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        int fd = accept(m_listen, nullptr, nullptr);
        if (fd < 0) continue;
        int id = next++;
        // Held until both the descriptor and the thread are listed. A connection that ends at once
        // waits here before its cleanup, so it cannot remove its descriptor before it was added.
        std::lock_guard<std::mutex> l(m_threadsMutex);
        m_fds.push_back(fd);
        m_threads.emplace_back([this, fd, id] {
            Serve(fd, id);
            std::lock_guard<std::mutex> g(m_threadsMutex);
            m_fds.erase(std::remove(m_fds.begin(), m_fds.end(), fd), m_fds.end());
            close(fd);
        });
    }
}

void DataServer::Serve(int fd, int id) {
    Bytes msg(kHeadSize);
    if (!ReadExact(fd, msg.data(), kHeadSize, &m_stop)) return;
    Head h;
    // The total covers head and payload, so it can't be below kHeadSize; the upper bound limits
    // what one request can allocate.
    if (!ParseHead(msg.data(), msg.size(), &h) || h.total < kHeadSize || h.total > 65536) return;
    msg.resize(h.total);
    if (h.total > kHeadSize && !ReadExact(fd, msg.data() + kHeadSize, h.total - kHeadSize, &m_stop)) return;
    Received r;
    r.transport = Transport::Tcp;
    r.head = h;
    r.bytes = msg;
    r.tick = platform::GetTickCount();
    r.connection = id;
    r.server = m_address;
    // Logged before any answer goes out, so a client that has its reply finds the request in the
    // log.
    m_log.Add(r);
    ++m_links;
    std::shared_ptr<const RecordStore> store;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        // The copied pointer keeps the store alive for this connection even if another one is set
        // meanwhile.
        store = m_store;
    }
    if (store && h.mainType == 4) {
        AnswerDirSearch(*store, r, fd, &m_stop);
        return;
    }
    if (store && h.mainType == 3 && h.subType == 5 && r.payloadSize() >= 4) {
        uint32_t kind = GetU32(r.payload());
        // Only these kinds play from the store. Other kinds, and every kind when no store is set,
        // fall through to the scripted links below.
        if (kind == 2 || kind == 3 || kind == 7 || kind == 8) {
            ServeRecording(fd, id, r, store);
            return;
        }
    }
    if (h.mainType == 3 && h.subType == 5) ServeRecv(fd, id, r);
    else if (h.mainType == 3 && h.subType == 7) ServeSend(fd, id, r);
}

void DataServer::ServeRecv(int fd, int id, const Received&) {
    RecvLink link;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        // Each connection takes the next link and the last one repeats: with two links, three
        // connections get 0, 1, 1. An empty list leaves the default link.
        if (!m_recv.empty()) link = m_recv[std::min(m_recvNext++, m_recv.size() - 1)];
    }
    Bytes head = Reply(3, 6, link.result);
    // Sends the reply in two parts with a pause between them, so a client must cope with a head
    // that arrives incomplete.
    if (link.splitHead) {
        if (!WriteAll(fd, head.data(), 20)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!WriteAll(fd, head.data() + 20, head.size() - 20) || link.result != 0) return;
    } else if (!WriteAll(fd, head.data(), head.size()) || link.result != 0) {
        return;
    }
    for (const Bytes& f : link.frames)
        if (!WriteAll(fd, f.data(), f.size())) return;
    if (link.closeAfter) return;
    ReadClientFrames(fd, id);
}

void DataServer::ReadClientFrames(int fd, int id) {
    Bytes f;
    while (ReadFrame(fd, f, &m_stop)) {
        AddFrame(id, f);
        // Type 8 ends the link, but only after it has been recorded, so a test can still wait for
        // it.
        if (FrameType(f) == 8) return;
    }
}

void DataServer::ServeSend(int fd, int id, const Received& r) {
    SendLink link;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        // Kind 6 names the file size: room for the whole file up front.
        if (r.payloadSize() >= 172 && GetU32(r.payload()) == 6)
            m_assembled.reserve(std::min<size_t>(GetU32(r.payload() + 168), kMaxAssembled));
        if (!m_send.empty()) link = m_send[std::min(m_sendNext++, m_send.size() - 1)];
    }
    Bytes payload(4);
    PutU32(payload.data(), link.offset);
    Bytes head = Reply(3, 8, link.result, payload);
    if (!WriteAll(fd, head.data(), head.size()) || (link.result != 0)) return;
    for (const Bytes& f : link.atOpen)
        if (!WriteAll(fd, f.data(), f.size())) return;
    uint64_t received = 0;
    Bytes f;
    FrameReader reader(fd, &m_stop);
    while (reader.Next(f)) {
        int type = FrameType(f);
        if (type != 16) AddFrame(id, f);  // data frames are kept as offsets and bytes
        if (type == 16 && f.size() >= 16) {
            uint32_t offset = GetU32(&f[8]);
            size_t n = f.size() - 16;
            {
                std::lock_guard<std::mutex> l(m_mutex);
                m_offsets.push_back(offset);
                // Added in 64 bits so a large offset can't wrap below the limit. A piece beyond it
                // is left out of the assembled bytes, though its offset is already recorded.
                if (uint64_t(offset) + n <= kMaxAssembled) {
                    // The buffer only grows: a piece of 500 bytes at 1000 makes it 1500 long, and
                    // one at 0 afterwards fills the zeros in front.
                    if (m_assembled.size() < offset + n) m_assembled.resize(offset + n);
                    std::memcpy(&m_assembled[offset], &f[16], n);
                }
            }
            received += n;
            // Checked after a whole piece is stored, so the cut falls between frames: a limit of
            // 2500 with pieces of 1000 ends the link at 3000. Zero turns it off.
            if (link.dropAfterBytes && received >= link.dropAfterBytes) return;
        } else if (type == 14) {
            // The type 14 frame was recorded above, before this answer leaves. The loop then goes
            // on, so the client may keep sending.
            for (const Bytes& a : link.answer)
                if (!WriteAll(fd, a.data(), a.size())) return;
        }
    }
}

// ---------------------------------------------------------------------------

void QueryServer::Install(PlatformServer& server, uint8_t mainType, uint16_t subType) {
    // The handler captures this object, unlike those made by DataServer::Attach, so the
    // QueryServer must outlive its use by the server.
    server.SetTcpStreamHandler(mainType, subType, [this, mainType](const Received& r, int fd, const std::atomic<bool>* stop) {
        ++m_requests;
        QueryScript s;
        {
            std::lock_guard<std::mutex> l(m_mutex);
            // Works on a copy, so SetScript during a request affects only later ones and no lock
            // is held while writing.
            s = m_script;
        }
        // A replySub of 0 means the usual pairing, the request's sub type plus one: 5 is answered
        // with 6.
        uint16_t replySub = s.replySub ? s.replySub : uint16_t(r.head.subType + 1);
        Bytes head = Reply(mainType, replySub, s.result);
        if (!WriteAll(fd, head.data(), head.size()) || s.result != 0) return;
        // Joins the frames into one write so that several can reach the client in a single read,
        // which tests how it splits them.
        if (s.oneWrite) {
            Bytes all;
            for (const Bytes& f : s.frames) all.insert(all.end(), f.begin(), f.end());
            if (!WriteAll(fd, all.data(), all.size())) return;
        } else {
            for (const Bytes& f : s.frames)
                if (!WriteAll(fd, f.data(), f.size())) return;
        }
        if (s.closeAfter) return;
        Bytes f;
        while (ReadFrame(fd, f, stop)) {
            StreamFrame sf;
            sf.type = FrameType(f);
            sf.bytes = f;
            sf.tick = platform::GetTickCount();
            std::lock_guard<std::mutex> l(m_mutex);
            m_frames.push_back(std::move(sf));
        }
    });
}

void QueryServer::SetScript(const QueryScript& s) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_script = s;
}

std::vector<StreamFrame> QueryServer::Frames() const {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_frames;
}

size_t QueryServer::CountFrames(int type) const {
    std::lock_guard<std::mutex> l(m_mutex);
    return size_t(std::count_if(m_frames.begin(), m_frames.end(), [&](const StreamFrame& f) { return f.type == type; }));
}

// ---------------------------------------------------------------------------

Bytes ZipOne(const std::string& entryName, const Bytes& content) {
    // The checksum covers the content before compression, as zip readers verify it after
    // inflating.
    uint32_t crc = uint32_t(crc32(0, content.data(), uInt(content.size())));
    return ZipWith(entryName, Deflate(content), crc, uint32_t(content.size()));
}

// The entry inflates to `actual` zero bytes while its headers state `declared`, capped at what 32
// bits hold, so a reader's size checks can be tested with a small archive. The zeros are built in
// memory first, so `actual` costs that much here.
Bytes ZipBomb(const std::string& entryName, uint64_t declared, uint64_t actual) {
    Bytes zeros(size_t(actual), 0);
    uint32_t crc = uint32_t(crc32(0, zeros.data(), uInt(zeros.size())));
    return ZipWith(entryName, Deflate(zeros), crc, uint32_t(std::min<uint64_t>(declared, 0xFFFFFFFFu)));
}

namespace {
// The three groups follow one another without gaps, and off carries on from one loop to the next.
// With counts 2, 1 and 1 the block is 208 + 856 + 960 = 2024 bytes: C1 is written at 108, V0 at
// 212, R0 at 1064 and D0 at 1100. All other bytes stay zero.
Bytes DevRecords(uint32_t c, uint32_t v, uint32_t r) {
    Bytes b(size_t(c) * 104 + size_t(v) * 856 + size_t(r) * 960, 0);
    size_t off = 0;
    for (uint32_t i = 0; i < c; ++i, off += 104) Named(&b[off], 4, "C" + std::to_string(i));
    for (uint32_t i = 0; i < v; ++i, off += 856) Named(&b[off], 4, "V" + std::to_string(i));
    for (uint32_t i = 0; i < r; ++i, off += 960) {
        Named(&b[off], 0, "R" + std::to_string(i));
        Named(&b[off + 36], 0, "D" + std::to_string(i));
    }
    return b;
}
}  // namespace

Bytes DevListPlain(uint32_t c, uint32_t v, uint32_t r) {
    Bytes b(12);
    PutU32(&b[0], c);
    PutU32(&b[4], v);
    PutU32(&b[8], r);
    Bytes rec = DevRecords(c, v, r);
    b.insert(b.end(), rec.begin(), rec.end());
    return b;
}

Bytes DevListZipped(uint32_t c, uint32_t v, uint32_t r, uint16_t h) {
    // h counts from byte 12 up to the archive, and the three counts end at byte 28, so less than
    // 16 would leave no room for them. With h = 24 the archive starts at byte 36.
    if (h < 16) h = 16;
    Bytes b(12 + size_t(h), 0);
    PutU16(&b[12], h);
    PutU32(&b[16], c);
    PutU32(&b[20], v);
    PutU32(&b[24], r);
    b.resize(12 + size_t(h));
    Bytes zip = ZipOne("Device", DevRecords(c, v, r));
    b.insert(b.end(), zip.begin(), zip.end());
    return b;
}

Bytes DevListEx(uint32_t g, uint32_t v) {
    Bytes b(8);
    PutU32(&b[0], g);
    PutU32(&b[4], v);
    // Records are all zero, with no names: counts of 1 and 2 give 8 + 104 + 1712 = 1824 bytes in
    // total.
    Bytes rec(size_t(g) * 104 + size_t(v) * 856, 0);
    b.insert(b.end(), rec.begin(), rec.end());
    return b;
}

namespace {
// Numbers the first group from 1, so record 0 holds 1 and the one at byte 672 holds 2. The second
// group stays zero and adds 220672 bytes for each record.
Bytes MapRecords(uint32_t m, uint32_t l) {
    Bytes b(size_t(m) * 672 + size_t(l) * 220672, 0);
    for (uint32_t i = 0; i < m; ++i) PutU32(&b[size_t(i) * 672], i + 1);
    return b;
}
}  // namespace

Bytes MapTabPlain(uint32_t m, uint32_t l) {
    Bytes b(12, 0);
    PutU32(&b[0], m);
    PutU32(&b[4], l);
    Bytes rec = MapRecords(m, l);
    b.insert(b.end(), rec.begin(), rec.end());
    return b;
}

Bytes MapTabZipped(uint32_t m, uint32_t l) {
    Bytes b(12, 0);
    PutU32(&b[0], m);
    PutU32(&b[4], l);
    // Byte 8 is 0 in the plain form, and for equal counts it is all that tells the two 12-byte
    // heads apart.
    b[8] = 1;
    Bytes zip = ZipOne("Marker", MapRecords(m, l));
    b.insert(b.end(), zip.begin(), zip.end());
    return b;
}

}  // namespace fleetsim
